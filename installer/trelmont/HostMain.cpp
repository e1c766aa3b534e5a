// The downloader host: loads the window kit from its own folder, builds the
// downloader window from the skin package and runs it until its script
// quits. A second start only brings the running window forward.
//   exit 0: the window ran and was closed
//   exit 1: another downloader runs
//   exit 2: the window kit is missing, altered or no kit
//   exit 3: the skin package or the download control library is missing,
//           altered, or the window cannot be built
#include <windows.h>
#include <objbase.h>

#include <iterator>
#include <string>

#include "FuiManager.h"
#include "ModulePath.h"
#include "PinnedFile.h"
#include "SkinDigests.h"
#include "LibrarySearch.h"
#include "MsgCenterScope.h"

namespace {

const wchar_t kHostMutex[] = L"{E978B9CB-316A-41af-ACCD-FB60A8E72F79}";
const wchar_t kDownCoreWindowTitle[] = L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}";
constexpr UINT kDownCoreActivate = 33771;
enum ExitCode { kExitDone = 0, kExitRunning = 1, kExitNoKit = 2, kExitNoSkin = 3 };

void Report(const std::wstring& text) { OutputDebugStringW((L"trelmont: " + text + L"\n").c_str()); }

// The kit's manager from the library at kitPath (never from the search path;
// what the kit imports comes from the system folder, not from beside it).
HRESULT CreateFuiManager(const std::wstring& kitPath, IFUIManager** manager) {
    if (!manager) return E_POINTER;
    *manager = nullptr;
    HMODULE kit = LoadLibraryExW(kitPath.c_str(), nullptr, 0);
    if (!kit) return E_FAIL;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(kit, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(CLSID_FUIManager, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory)
        return E_FAIL;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IFUIManager, reinterpret_cast<void**>(manager));
    factory->Release();
    return hr;   // the kit stays loaded
}

// The skin's object element loads plenuvia.dll from this folder by path:
// load it and what it imports here first, each checked and held unchanged,
// so the kit finds them loaded and nothing planted beside them is taken.
bool LoadObjectLibraries(const std::wstring& folder, PinnedFile (&held)[std::size(kObjectLibraries)]) {
    for (size_t i = 0; i < std::size(kObjectLibraries); ++i) {
        std::wstring path = folder + kObjectLibraries[i].name;
        if (!held[i].Open(path, kObjectLibraries[i].digest)) {
            Report(held[i].Error());
            return false;
        }
        if (!LoadLibraryExW(path.c_str(), nullptr, 0)) {
            Report(L"cannot load " + path);
            return false;
        }
    }
    return true;
}

std::wstring ErrorText(IFUIManager* manager) {
    BSTR text = nullptr;
    std::wstring result;
    if (SUCCEEDED(manager->GetErrorText(&text)) && text) result = text;
    SysFreeString(text);
    return result;
}

int RunDownloader() {
    std::wstring folder = ModuleFolder(nullptr);
    // The kit and the skin lie in a folder the user can write to: use only the files the build made.
    PinnedFile kitFile, skinFile;
    PinnedFile objectFiles[std::size(kObjectLibraries)];
    if (!kitFile.Open(folder + L"FUT.dll", kKitDigest)) {
        Report(kitFile.Error());
        return kExitNoKit;
    }
    IFUIManager* manager = nullptr;
    if (FAILED(CreateFuiManager(folder + L"FUT.dll", &manager)) || !manager) {
        Report(L"FUT.dll is no window kit");
        return kExitNoKit;
    }
    int code = kExitDone;
    if (FAILED(manager->InitUIManager())) {
        Report(L"the window kit cannot start: " + ErrorText(manager));
        code = kExitNoKit;
    } else if (!skinFile.Open(folder + L"Downloader.fsp", kSkinDigest)) {
        Report(skinFile.Error());
        code = kExitNoSkin;
    } else if (!LoadObjectLibraries(folder, objectFiles)) {
        code = kExitNoSkin;
    } else if (FAILED(manager->LoadSkin((folder + L"Downloader.fsp").c_str(), L"Downloader.xml"))) {
        // No window would ever show: end rather than hold the mutex invisibly.
        Report(L"the downloader window cannot be built: " + ErrorText(manager));
        code = kExitNoSkin;
    } else {
        int loopResult = 0;
        manager->RunMessageLoop(&loopResult);
    }
    manager->Release();
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Elevated in a folder the user can write: libraries named without a
    // path come from the system folder, never from beside this program.
    RestrictLibrarySearch();
    CoInitialize(nullptr);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kHostMutex);
    int code;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        std::wstring title = kDownCoreWindowTitle + MsgCenterScopeFromEnvironment();
        HWND control = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, title.c_str());
        if (control) PostMessageW(control, kDownCoreActivate, 0, 0);
        code = kExitRunning;
    } else {
        code = RunDownloader();
    }
    if (mutex) CloseHandle(mutex);
    CoUninitialize();
    return code;
}
