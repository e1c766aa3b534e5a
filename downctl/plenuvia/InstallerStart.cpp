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

bool StartInstaller(const std::wstring& path, const VerifiedFile&) {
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
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = IsVistaOrLater() ? L"runas" : nullptr;
    info.lpFile = copy.c_str();
    info.lpParameters = GetCommandLineW();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != FALSE;
}
