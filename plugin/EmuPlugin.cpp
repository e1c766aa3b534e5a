#include "EmuPlugin.h"

#include <memory>

#include "AppBridge.h"
#include "ElevatedStart.h"
#include "EmuAppList.h"
#include "EmulatorInstall.h"
#include "InstallerShell.h"
#include "ItemHandOver.h"
#include "MsgCenter.h"
#include "MsgCenterScope.h"
#include "PinnedThread.h"
#include "SetupProgress.h"

namespace {

constexpr UINT kHandOverMessage = WM_APP + 0x0B1;  // thread message to the bridge's thread
constexpr UINT kQuitDownloader = 33772;
constexpr UINT kQuitEmulatorWindow = 33773;
constexpr UINT kQuitUpdater = WM_USER + 23;
constexpr wchar_t kDownCoreWindowTitle[] = L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}";
constexpr wchar_t kEmulatorWindowTitle[] = L"{ED688B19-48E5-42f4-8EDD-91E954D590E1}";
constexpr wchar_t kUpdaterWindowTitle[] = L"{B7FB80D5-DE86-42e4-8D74-F510EA8EA9BA}";
constexpr int kBridgeReadyOrder = 1000;

// Posted, never sent: the receiver is another process, and the loader lock
// may be held. The titles carry the message centre's scope, as every shared
// name does (empty in the product).
void PostToWindow(const wchar_t* title, UINT message) {
    std::wstring scoped = title + MsgCenterScopeFromEnvironment();
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, scoped.c_str());
    if (!window) window = FindWindowW(nullptr, scoped.c_str());
    if (window) PostMessageW(window, message, 0, 0);
}

}  // namespace

struct CEmuPlugin::HandOver {
    std::wstring item;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~HandOver() {
        if (done) CloseHandle(done);
    }
};

CEmuPlugin& CEmuPlugin::Instance() {
    // Never destroyed: threads of the plug-in may still run at process exit.
    static CEmuPlugin* plugin = new CEmuPlugin;
    return *plugin;
}

void CEmuPlugin::Attach(HMODULE module) {
    module_ = module;
    bridgeReady_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The participant's thread keeps the plug-in loaded: it joins only when the
// installer or the updater is started, which talk to it, so a program that
// only lists the games can unload the plug-in again.
void CEmuPlugin::JoinMessaging() {
    std::call_once(joined_, [this] {
        participant_ = new CMsgCenter(L"oxbrin", MsgCenterScopeFromEnvironment());
        participant_->RegisterHandler(IPC_SETUP_PROGRESS,
                                      [this](const MsgCenterMessage& m) { OnSetupProgress(m.text); });
        for (int id : kUpdateMessageIds)
            participant_->RegisterHandler(id, [this](const MsgCenterMessage& m) { update_.OnMessage(m.id, m.text); });
    });
}

void CEmuPlugin::Detach(bool processEnding) {
    // At process end the other threads are gone, perhaps holding the
    // participant's locks: it is left as it is.
    if (!processEnding) delete participant_;
    participant_ = nullptr;
    PostToWindow(kDownCoreWindowTitle, kQuitDownloader);
    PostToWindow(kEmulatorWindowTitle, kQuitEmulatorWindow);
    if (updaterStarted_) PostToWindow(kUpdaterWindowTitle, kQuitUpdater);
}

void CEmuPlugin::StartPavanel(const std::wstring& installDir, const std::wstring& item, const std::wstring& lim,
                              int flags, StartPavanelCallback callback) {
    JoinMessaging();
    if (calls_.fetch_add(1) != 0) {
        // Still no emulator: a downloader no longer running (closed, ended
        // on its failure, or done with its download while the emulator's
        // installer was left unfinished) is started again for this item,
        // which then waits, as the first one does, for the emulator.
        if (!bridgeStarted_ && !EmulatorProgramExists(ReadLastProPath()) &&
            StartDownloader(installDir, InstallerArguments(flags, item, lim))) {
            if (!item.empty()) {
                LockGuard guard(lock_);
                pendingItems_.push_back(item);
            }
            return;
        }
        HandOverLater(item);
        return;
    }
    if (callback) callback_ = callback;
    auto arguments = InstallerArguments(flags, item, lim);
    installerArguments_ = arguments.value_or(L"");
    if (!item.empty()) {
        LockGuard guard(lock_);
        pendingItems_.push_back(item);
    }
    if (LaunchEmulator()) return;
    if (!StartDownloader(installDir, arguments)) OutputDebugStringW(L"oxbrin: no new emulator installer started\n");
}

bool CEmuPlugin::StartDownloader(const std::wstring& installDir, const std::optional<std::wstring>& arguments) {
    if (!arguments) return false;
    return downloader_.StartUnlessRunning(
        [&](HANDLE* shell) { return RunInstallerShell(module_, installDir, *arguments, shell); });
}

void CEmuPlugin::HandOverLater(const std::wstring& item) {
    auto request = std::make_shared<HandOver>();
    request->item = item;
    {
        LockGuard guard(lock_);
        if (!bridgeThread_) {
            // The bridge takes it when it comes up.
            pendingItems_.push_back(item);
            request.reset();
        } else {
            auto* posted = new std::shared_ptr<HandOver>(request);
            if (!PostThreadMessageW(bridgeThread_, kHandOverMessage, 0, reinterpret_cast<LPARAM>(posted))) {
                delete posted;
                return;
            }
        }
    }
    WaitForSingleObject(request ? request->done : bridgeReady_, kHandOverWaitMs);
}

bool CEmuPlugin::LaunchEmulator() {
    std::wstring path = ReadLastProPath();
    if (!EmulatorProgramExists(path)) return false;
    Report(3, BstrVariant(L"100"), IntVariant(0));
    if (bridgeStarted_.exchange(true)) {
        // The bridge runs already: it takes the pending items on its own thread.
        LockGuard guard(lock_);
        if (!bridgeThread_) return true;
        for (std::wstring& item : pendingItems_) {
            auto* posted = new std::shared_ptr<HandOver>(std::make_shared<HandOver>());
            (*posted)->item.swap(item);
            if (!PostThreadMessageW(bridgeThread_, kHandOverMessage, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
        }
        pendingItems_.clear();
        return true;
    }
    auto* bridge = new CAppBridge(ParentFolder(path) + L"\\" + kHubLibraryName,
                                  [this](const std::wstring& name, const VARIANT& p1, const VARIANT& p2) {
                                      OnAppMgrEvent(name, p1, p2);
                                  });
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue exists before anyone posts
    std::vector<std::wstring> items;
    {
        LockGuard guard(lock_);
        bridge_ = bridge;
        bridgeThread_ = GetCurrentThreadId();
        items.swap(pendingItems_);
    }
    for (const std::wstring& item : items) HandItemOver(*bridge, item);
    SetOrderEvent(kBridgeReadyOrder);
    SetEvent(bridgeReady_);
    PumpMessages();
    return true;
}

void CEmuPlugin::PumpMessages() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kHandOverMessage) {
            std::unique_ptr<std::shared_ptr<HandOver>> request(reinterpret_cast<std::shared_ptr<HandOver>*>(msg.lParam));
            HandItemOver(*bridge_, (*request)->item);
            SetEvent((*request)->done);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CEmuPlugin::OnSetupProgress(const std::wstring& text) {
    SetupProgress progress = ParseSetupProgress(text);
    Report(progress.code, BstrVariant(progress.data), IntVariant(0));
    if (progress.code != 3) return;
    // The emulator is installed now. Its bridge pumps messages for as long as
    // the emulator runs: on a thread of its own, never the message centre's.
    HANDLE thread = StartPinnedThread([this] { LaunchEmulator(); });
    if (thread) CloseHandle(thread);
}

void CEmuPlugin::OnAppMgrEvent(const std::wstring& name, const VARIANT& param1, const VARIANT& param2) {
    StartPavanelCallback callback = callback_;
    if (name == L"AppDownloading" || name == L"UrlFileDownloading") {
        VARIANT p1, p2;
        VariantInit(&p1);
        VariantInit(&p2);
        if (SUCCEEDED(VariantCopy(&p1, const_cast<VARIANT*>(&param1))) &&
            SUCCEEDED(VariantCopy(&p2, const_cast<VARIANT*>(&param2))) && callback)
            callback(4, p1, p2);
        VariantClear(&p1);
        VariantClear(&p2);
    } else if (name == L"AppComplete" || name == L"UrlFileComplete") {
        if (callback) callback(5, param1, IntVariant(100));
    }
}

void CEmuPlugin::Report(int code, VARIANT p1, VARIANT p2) {
    if (StartPavanelCallback callback = callback_) callback(code, p1, p2);
    VariantClear(&p1);
    VariantClear(&p2);
}

void CEmuPlugin::QelGetAppList(EmuAppItem** items, int* count) {
    std::wstring path = ReadLastProPath();
    if (!items || !count || !EmulatorProgramExists(path)) return;
    std::vector<EmuApp> apps = ReadEmuApps(EmuAppDataFolder(path));
    *items = NewEmuAppItems(apps);
    *count = static_cast<int>(apps.size());
}

void CEmuPlugin::StartUpdate(UpdateCallback callback) {
    JoinMessaging();
    if (callback) update_.SetCallback(callback);
    std::wstring path = ReadLastProPath();
    if (path.empty()) return;
    std::wstring updater = UpdaterPath(path);
    if (GetFileAttributesW(updater.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    updaterStarted_ = true;
    ShellExecuteElevated(updater, L"", true);
}
