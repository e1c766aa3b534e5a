// The import slot of GetTickCount64 in every 32-bit module, filled with our
// own function: the thread library of the C++ run-time calls it through this
// slot, which the linker then does not take from kernel32 (absent on XP).
#include "SysCompat.h"

namespace {
ULONGLONG WINAPI TickCount64Slot() { return TickCount64(); }
} // namespace

extern "C" ULONGLONG(WINAPI* const tickCount64Import)() __asm__("__imp__GetTickCount64@0") = TickCount64Slot;
