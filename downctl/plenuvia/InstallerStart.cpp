#include "InstallerStart.h"

#include <windows.h>
#include <shellapi.h>

#include "StatValues.h"
#include "SysCompat.h"

namespace {

constexpr wchar_t kDefaultInstallerSigner[] = L"Nimbrel Technology Co., Ltd.";

}  // namespace

#if defined(__i386__)
static_assert(sizeof(SHELLEXECUTEINFOW) == 60);
#endif

std::wstring InstallerSigner() {
    return ReadConfigText(LibraryConfigPath(), L"InstallerSigner", kDefaultInstallerSigner, 259);
}

bool IsVistaOrLater() { return IsWindowsAtLeast(6, 0); }

bool StartInstaller(const std::wstring& path, const VerifiedFile&) {
    SHELLEXECUTEINFOW info = {sizeof info};
    // Returns only once the process exists, so the held file is released after the start.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = IsVistaOrLater() ? L"runas" : nullptr;
    info.lpFile = path.c_str();
    info.lpParameters = GetCommandLineW();
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != FALSE;
}
