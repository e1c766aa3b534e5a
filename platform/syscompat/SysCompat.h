#pragma once
// System functions newer than Windows XP, looked up at run time. A direct
// call would import them and keep the module from loading on XP; each one
// here has the XP fallback beside it.
#include <windows.h>
#include <objidl.h>
#include <atomic>
#include <string>

// Milliseconds since a fixed point, never wrapping (GetTickCount64). On XP it
// is widened from GetTickCount, which needs a reading at least every 24 days.
ULONGLONG TickCount64();

// A memory stream over a copy of the bytes (SHCreateMemStream; XP exports it
// from shlwapi by ordinal only); null when out of memory.
IStream* CreateMemStream(const BYTE* data, UINT size);

// Where an existing file or folder really is, links resolved; empty when it
// does not exist. XP has no file links and its junctions are reparse points,
// which callers refuse anyway: there the full path name stands in.
std::wstring FinalPathName(const std::wstring& path);

// The full path of a process's program (QueryFullProcessImageNameW, Vista on;
// on XP psapi's GetModuleFileNameExW). The handle needs query and read
// access; empty on failure.
std::wstring ProcessImagePath(HANDLE process);

// CreateProcessW with inheritance on, where only `inherited` reaches the child
// when the system supports handle lists (Vista on). Elsewhere the child gets
// every inheritable handle: the caller must keep others from being
// inheritable meanwhile (for example, by making its own handles inheritable
// only inside one lock).
BOOL CreateProcessInheriting(HANDLE inherited, wchar_t* commandLine, DWORD flags, STARTUPINFOW& startup,
                             PROCESS_INFORMATION& process);

// Lets processes of a lower integrity level (a program that is not elevated)
// post `message` to `window` of an elevated one (ChangeWindowMessageFilterEx,
// Windows 7 on; the process-wide ChangeWindowMessageFilter on Vista). XP has
// no such barrier: true there.
bool AllowMessageFromLowerLevels(HWND window, UINT message);

// True on Windows major.minor and later (6.0 Vista, 6.2 Windows 8).
bool IsWindowsAtLeast(DWORD major, DWORD minor);

// Tests: behave as on XP (take every fallback) while on.
void UseXpFallbacks(bool on);

// A 64-bit count from 32-bit readings that wrap every 49.7 days. A reading
// older than the last one given (another thread's, late) does not move it
// back.
class TickWidener {
public:
    explicit TickWidener(DWORD first) : last_(first) {}
    ULONGLONG Widen(DWORD now);

private:
    std::atomic<ULONGLONG> last_;
};
