// The program needs the wide-character interface of the system: without it
// (the Windows 9x family) it says so and ends before any window exists.
#include <windows.h>

namespace {

struct UnicodeCheck {
    UnicodeCheck() {
        if (::GetWindowsDirectoryW(nullptr, 0) != 0) return;
        char caption[128] = {};
        ::GetModuleFileNameA(nullptr, caption, sizeof caption - 1);
        ::MessageBoxA(::GetActiveWindow(), "This application requires an OS that supports Unicode.", caption, MB_OK);
        ::ExitProcess(0);
    }
};

const UnicodeCheck unicodeCheck;

} // namespace
