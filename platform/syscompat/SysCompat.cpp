// The newer functions are declared for their types only: each is looked up at
// run time, never imported.
#undef _WIN32_WINNT
// Vista as the target makes the newer functions' declarations visible for decltype; they are still
// looked up, never called directly.
#define _WIN32_WINNT 0x0600
#include "SysCompat.h"
#include "LibrarySearch.h"
#define PSAPI_VERSION 1   // GetModuleFileNameExW from psapi.dll, as on XP
#include <psapi.h>
#include <memory>

namespace {

// When set through UseXpFallbacks, every function below except AllowMessageFromLowerLevels and
// IsWindowsAtLeast takes its XP path, even where the newer export exists.
std::atomic<bool> g_xpFallbacks{false};

// The named export of a system DLL; null when it is missing (XP).
template <typename Fn>
Fn Lookup(const wchar_t* dll, const char* name) {
    // A module already loaded is used first; one loaded here is never freed, so the pointer
    // returned stays valid.
    HMODULE module = GetModuleHandleW(dll);
    if (!module) module = LoadLibraryW(dll);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

// Example: last is 0x1FFFFFFF0 and now is 0x10. step = 0x10 - 0xFFFFFFF0 = 0x20 modulo 2^32, so
// the result is 0x200000010. A now slightly behind last gives a step near 2^32, above 0x7FFFFFFF,
// so last comes back unchanged.
ULONGLONG TickWidener::Widen(DWORD now) {
    ULONGLONG last = last_.load();
    for (;;) {
        DWORD step = now - static_cast<DWORD>(last);   // modulo 2^32: covers the wrap
        if (step > 0x7FFFFFFFu) return last;            // older than the last reading
        // On failure, compare_exchange_weak loads the current value into last (another thread may
        // have moved it), and the loop recomputes step from it.
        if (last_.compare_exchange_weak(last, last + step)) return last + step;
    }
}

ULONGLONG TickCount64() {
    static const auto real = Lookup<decltype(&::GetTickCount64)>(L"kernel32.dll", "GetTickCount64");
    if (real && !g_xpFallbacks) return real();
    // The widener is created on the first fallback call and shared by every later one. It starts
    // from that call's 32-bit reading.
    static TickWidener widener(GetTickCount());
    return widener.Widen(GetTickCount());
}

IStream* CreateMemStream(const BYTE* data, UINT size) {
    using Fn = IStream*(WINAPI*)(const BYTE*, UINT);
    static const Fn byName = Lookup<Fn>(L"shlwapi.dll", "SHCreateMemStream");
    // The ordinal form is looked up once, even when the name lookup succeeds, so it is ready if
    // fallbacks are switched on later.
    static const Fn byOrdinal = [] {
        HMODULE shlwapi = LoadLibraryW(L"shlwapi.dll");
        return shlwapi ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shlwapi, MAKEINTRESOURCEA(12))))
                       : nullptr;
    }();
    // The named export is preferred; the ordinal form serves when the name is missing or fallbacks
    // are on.
    Fn create = byName && !g_xpFallbacks ? byName : byOrdinal;
    return create ? create(data, size) : nullptr;
}

std::wstring ProcessImagePath(HANDLE process) {
    static const auto real =
        Lookup<decltype(&::QueryFullProcessImageNameW)>(L"kernel32.dll", "QueryFullProcessImageNameW");
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD n = ARRAYSIZE(buffer);
    // When the newer call fails, the result is empty; there is no retry through psapi. On success
    // n is the length written, without the terminator.
    if (real && !g_xpFallbacks) return real(process, 0, buffer, &n) ? std::wstring(buffer, n) : std::wstring();
    // GetModuleFileNameExW returns 0 on failure, which gives an empty string.
    n = GetModuleFileNameExW(process, nullptr, buffer, ARRAYSIZE(buffer));
    return std::wstring(buffer, n);
}

std::wstring FinalPathName(const std::wstring& path) {
    static const auto real =
        Lookup<decltype(&::GetFinalPathNameByHandleW)>(L"kernel32.dll", "GetFinalPathNameByHandleW");
    std::wstring result;
    if (real && !g_xpFallbacks) {
        // Access 0 with backup semantics opens folders as well as files. Sharing everything keeps
        // other openers from being blocked.
        HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return result;
        result.resize(MAX_PATH);
        DWORD n = real(file, result.data(), static_cast<DWORD>(result.size()), FILE_NAME_NORMALIZED);
        // Example: for a 300-character path the first call returns 301 (with the terminator),
        // which is above 260. The buffer grows to 301, and the repeated call returns 300.
        if (n >= result.size()) {   // too small: n is the size it needs
            result.resize(n);
            n = real(file, result.data(), static_cast<DWORD>(result.size()), FILE_NAME_NORMALIZED);
        }
        CloseHandle(file);
        // A zero, or an n that is still too large, leaves the result empty.
        result.resize(n < result.size() ? n : 0);
        return result;
    }
    // Existence is checked first, because GetFullPathNameW only builds a name and never looks at
    // the disk.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return result;
    // Without a buffer the call returns the size needed, terminator included; the second call
    // returns the length without it.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    result.resize(n);
    n = GetFullPathNameW(path.c_str(), n, result.data(), nullptr);
    result.resize(n < result.size() ? n : 0);
    // As the system's answer: no separator at the end, but for a drive's root.
    while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
    return result;
}

BOOL CreateProcessInheriting(HANDLE inherited, wchar_t* commandLine, DWORD flags, STARTUPINFOW& startup,
                             PROCESS_INFORMATION& process) {
    static const auto initialize = Lookup<decltype(&::InitializeProcThreadAttributeList)>(
        L"kernel32.dll", "InitializeProcThreadAttributeList");
    static const auto update =
        Lookup<decltype(&::UpdateProcThreadAttribute)>(L"kernel32.dll", "UpdateProcThreadAttribute");
    static const auto remove =
        Lookup<decltype(&::DeleteProcThreadAttributeList)>(L"kernel32.dll", "DeleteProcThreadAttributeList");
    if (initialize && update && remove && !g_xpFallbacks) {
        STARTUPINFOEXW extended = {};
        extended.StartupInfo = startup;
        // cb set to the extended size, together with EXTENDED_STARTUPINFO_PRESENT, tells
        // CreateProcessW to read lpAttributeList.
        extended.StartupInfo.cb = sizeof(extended);
        SIZE_T size = 0;
        // This first call only reports the size needed for a list of one attribute.
        initialize(nullptr, 1, 0, &size);
        std::unique_ptr<char[]> storage(new char[size]);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
        if (initialize(list, 1, 0, &size)) {
            // The handle list holds only `inherited`, so that is the one inheritable handle the
            // child receives.
            BOOL ok = update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited, sizeof(HANDLE), nullptr, nullptr);
            if (ok) {
                extended.lpAttributeList = list;
                ok = CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                                    nullptr, nullptr, &extended.StartupInfo, &process);
            }
            // The list is deleted whether or not the child started; storage frees its memory at
            // the end of the scope.
            remove(list);
            if (ok) return TRUE;
        }
        // A system that refuses the list still starts the child the plain way below.
    }
    STARTUPINFOW plain = startup;
    plain.cb = sizeof(plain);
    return CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, flags, nullptr, nullptr, &plain, &process);
}

void UseXpFallbacks(bool on) { g_xpFallbacks = on; }

bool AllowMessageFromLowerLevels(HWND window, UINT message) {
    using PerWindow = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    using PerProcess = BOOL(WINAPI*)(UINT, DWORD);
    static const auto perWindow = Lookup<PerWindow>(L"user32.dll", "ChangeWindowMessageFilterEx");
    static const auto perProcess = Lookup<PerProcess>(L"user32.dll", "ChangeWindowMessageFilter");
    constexpr DWORD kAllow = 1;   // MSGFLT_ALLOW, and MSGFLT_ADD for the process-wide form
    // Neither lookup here depends on the fallback switch: the per-window form wins whenever it
    // exists.
    if (perWindow) return perWindow(window, message, kAllow, nullptr) != FALSE;
    if (perProcess) return perProcess(message, kAllow) != FALSE;
    return true;
}

bool RestrictLibrarySearch() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    static const auto setDefault = Lookup<SetDefault>(L"kernel32.dll", "SetDefaultDllDirectories");
    constexpr DWORD kSystemFolderOnly = 0x00000800;   // LOAD_LIBRARY_SEARCH_SYSTEM32
    // The system-folder-only default counts only when the call succeeds; otherwise
    // SetDllDirectoryW runs and the result is false.
    if (setDefault && !g_xpFallbacks && setDefault(kSystemFolderOnly)) return true;
    SetDllDirectoryW(L"");
    return false;
}

bool IsWindowsAtLeast(DWORD major, DWORD minor) {
    // The braces set only dwOSVersionInfoSize; every other field starts at zero.
    OSVERSIONINFOEXW version = {sizeof version};
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    // With major and minor both under VER_GREATER_EQUAL, the comparison is hierarchical. Asking
    // for 6.2 passes on 10.0 although 0 < 2, and fails on 6.1.
    DWORDLONG mask = VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                                         VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}
