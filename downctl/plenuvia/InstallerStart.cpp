#include "InstallerStart.h"

#include <windows.h>
#include <shellapi.h>

#include "FileUtil.h"
#include "FreshFolder.h"
#include "RequiredSigner.h"
#include "SysCompat.h"

#if defined(__i386__)
static_assert(sizeof(SHELLEXECUTEINFOW) == 60);
#endif

std::wstring InstallerSigner() { return RequiredSigner(kEmulatorMaker); }

bool IsVistaOrLater() { return IsWindowsAtLeast(6, 0); }

namespace {

std::wstring StartTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return L"";
    return std::to_wstring((static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

}  // namespace

std::wstring ProcessStamp(HANDLE process) {
    std::wstring started = StartTime(process);
    DWORD id = GetProcessId(process);
    return started.empty() || !id ? L"" : std::to_wstring(id) + L":" + started;
}

bool InstallerRuns(const std::wstring& stamp) {
    size_t colon = stamp.find(L':');
    if (colon == std::wstring::npos) return false;
    DWORD id = static_cast<DWORD>(wcstoul(stamp.c_str(), nullptr, 10));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    bool runs = StartTime(process) == stamp.substr(colon + 1) && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

bool StartInstaller(const std::wstring& path, const VerifiedFile&, std::wstring* stamp) {
    // The download folder is the user's: a library put beside the installer
    // there would run elevated with it. It runs from a copy in a new folder
    // only this process's owner can change, checked again there and held
    // until it has started.
    std::wstring folder = MakeFreshFolder(GetTempDir(), L"emu_setup");
    if (folder.empty()) return false;
    std::wstring copy = folder + L"\\" + path.substr(path.find_last_of(L"\\/") + 1);
    VerifiedFile held;
    if (!CopyFileW(path.c_str(), copy.c_str(), TRUE) || !held.Open(copy, InstallerSigner())) return false;
    SHELLEXECUTEINFOW info = {sizeof info};
    // Returns only once the process exists, so the held file is released after the start.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = IsVistaOrLater() ? L"runas" : nullptr;
    info.lpFile = copy.c_str();
    info.lpParameters = GetCommandLineW();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info)) return false;
    if (info.hProcess) {
        *stamp = ProcessStamp(info.hProcess);
        CloseHandle(info.hProcess);
    }
    return true;
}
