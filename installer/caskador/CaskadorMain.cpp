// caskador: the emulator downloader's self-extracting shell. Writes the files
// it carries into a new work folder under the temporary folder and starts
// the downloader host from there with the shell's own command line.
#include <windows.h>

#include "CurrentModule.h"
#include "DownloaderHost.h"
#include "ElevatedStart.h"
#include "FreshFolder.h"
#include "IniTree.h"
#include "ResourceFile.h"
#include "ShellPayload.h"
#include "LibrarySearch.h"

namespace {

constexpr wchar_t kShellMutex[] = L"{70F0F583-B58F-4adb-BC83-688C6FBC32AB}";

enum ExitCode { kDone = 0, kNotStarted = 1 };

std::wstring OwnFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"caskador.exe";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The temporary folder with its trailing backslash; "" when it cannot be read.
std::wstring TempFolder() {
    DWORD n = GetTempPathW(0, nullptr);
    std::wstring folder(n, L'\0');
    n = n ? GetTempPathW(n, folder.data()) : 0;
    folder.resize(n < folder.size() ? n : 0);
    return folder;
}

int RunShell() {
    HMODULE self = CurrentModule();
    std::wstring ownName = OwnFileName();
    std::wstring baseName = ownName.substr(0, ownName.find_last_of(L'.'));
    std::wstring temp = TempFolder();
    if (temp.empty()) return kNotStarted;
    // Elevated, under a folder the user can write to: a new folder nobody
    // could prepare, never one that was there.
    std::wstring work = MakeFreshFolder(temp, baseName);
    if (work.empty()) return kNotStarted;
    // The folders of earlier runs go, unless a downloader still runs from one.
    HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, kDownloaderHostMutex);
    if (running) CloseHandle(running);
    else DeleteFreshFolders(temp, baseName, work);

    std::wstring config = work + L"\\Config.ini";
    if (!FileResource(self, L"Config.ini").data()) return kDone;
    if (!ExtractFileResource(self, L"Config.ini", config)) return kNotStarted;
    WritePrivateProfileStringW(L"Basic", L"ProName", ownName.c_str(), config.c_str());

    IniNode root;
    CIniTree::Load(root, config);
    std::wstring runFile = RunFileName(root);
    // Everything the host needs, archives included, is written before it starts.
    for (const std::wstring& name : PayloadNames(root)) {
        if (!FileResource(self, name).data()) continue;  // not carried: skipped
        if (!ExtractFileResource(self, name, work + L"\\" + name)) return kNotStarted;
    }
    if (runFile.empty()) return kNotStarted;
    std::wstring host = work + L"\\" + runFile;
    HeldFile held;
    if (!held.OpenMatching(host, FileResource(self, runFile))) return kNotStarted;
    HANDLE started = nullptr;
    // The shell's end tells its starter that the host runs (its mutex is
    // there) or has ended already, never that it is yet to come.
    if (ShellExecuteElevated(host, GetCommandLineW(), true, &started) && started) {
        AwaitHostMutex(started);
        CloseHandle(started);
    }
    return kDone;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Elevated in a folder the user can write: libraries named without a
    // path come from the system folder, never from beside this program.
    RestrictLibrarySearch();
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kShellMutex);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return kNotStarted;
    int code = RunShell();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return code;
}
