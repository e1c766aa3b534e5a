/*
 * Starts a program through the shell and hands back its process handle. Elevation is asked for
 * with the "runas" verb only when the system is version 6.0 or later.
 */
#include "ElevatedStart.h"

#include <windows.h>
#include <shellapi.h>

#ifdef __i386__
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "the 32-bit structure the system expects");
#endif

bool IsVistaOrLater() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 0;
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool ShellExecuteElevated(const std::wstring& file, const std::wstring& parameters, bool show, HANDLE* process) {
    if (process) *process = nullptr;
    DWORD attributes = GetFileAttributesW(file.c_str());
    // A missing path or a folder is refused before any elevation prompt.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    size_t slash = file.find_last_of(L"\\/");
    // The folder is everything before the last slash. A bare name gives none, and a null
    // lpDirectory leaves the current directory in use.
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // Without this flag hProcess is never filled. It can still be null when no new process is
    // started.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = IsVistaOrLater() ? L"runas" : nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = show ? SW_SHOW : SW_HIDE;
    if (!ShellExecuteExW(&info)) return false;
    if (process) *process = info.hProcess;
    else if (info.hProcess) CloseHandle(info.hProcess);
    return true;
}
