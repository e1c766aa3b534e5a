#include "InstallAfterDownload.h"
#include <process.h>
#include <deque>
#include <utility>
#include <vector>
#include <memory>
#include "AdbTool.h"
#include "DownloadProgress.h"
#include "DownloadStates.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "Lock.h"
#include "ProductName.h"
#include "TextConvert.h"

const wchar_t kNoDeviceText[] = L"安装失败，设备未连接";
const wchar_t kNoDeviceReason[] = L"设备未连接";
const wchar_t kWifiSentText[] = L"已发送";
const wchar_t kWifiSendFailedText[] = L"发送失败";
const wchar_t kWifiLostText[] = L"WIFI连接已断开，发送失败。请重新扫描二维码建立连接。";
const wchar_t kInstallBusyText[] = L"下载已完成，但目前有应用正在安装，请您稍后去下载列表中点击安装。";

namespace {

CriticalSection g_lock;   // everything below
InstallHooks g_hooks;
HANDLE g_lastThread = nullptr;
// WiFi installs waiting for the assistant's answer, oldest first.
struct WifiInstall {
    uint16_t id;
    std::wstring appName;
};
std::deque<WifiInstall> g_wifiWaiting;

DownloadProgressCode InstallStep(DownloadState state) {
    return state == DL_INSTALLING  ? DownloadProgressCode::DL_INSTALLING
           : state == DL_INSTALLED ? DownloadProgressCode::DL_INSTALLED
                                   : DownloadProgressCode::DL_INSTALL_FAILED;
}

void ReloadFinishedList() {
    if (HWND list = g_finishedListWnd) PostMessageW(list, WM_RELOAD_FINISHED_LIST, 0, 0);
}

// Drops the task's waiting WiFi install; false when it had none.
bool TakeWifiInstallLocked(uint16_t id) {
    for (auto it = g_wifiWaiting.begin(); it != g_wifiWaiting.end(); ++it) {
        if (it->id != id) continue;
        g_wifiWaiting.erase(it);
        return true;
    }
    return false;
}

bool TakeWifiInstall(uint16_t id) {
    LockGuard guard(g_lock);
    return TakeWifiInstallLocked(id);
}

InstallHooks Hooks() {
    LockGuard guard(g_lock);
    InstallHooks hooks = g_hooks;
    if (!hooks.reloadFinishedList) hooks.reloadFinishedList = ReloadFinishedList;
    return hooks;
}

// A record that cannot be read or written must not end the thread: the
// install still runs and reports, and the next start repairs the record.
template <typename F> bool Records(F&& f) {
    try {
        return f();
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());
        return false;
    }
}

std::wstring FirstText(CppSQLite3Query query, int column) {
    return query.eof() ? L"" : Utf8ToWide(query.getStringField(column));
}

// The finished list reads the state from the task model.
void SetState(const InstallHooks& hooks, uint16_t id, DownloadState state) {
    Records([&] { return g_downloadTasks.SetInstallState(id, state); });
    g_downloadTasks.Step(id, InstallStep(state));
    if (hooks.note) hooks.note(id, state);
}

void Toast(const InstallHooks& hooks, const std::wstring& appName, const wchar_t* text) {
    if (hooks.toast) hooks.toast(appName, text);
}

void Tell(const InstallHooks& hooks, const wchar_t* text) {
    if (hooks.messageBox) hooks.messageBox(text);
    else MessageBoxW(nullptr, text, kProductName, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void WaitForWifiAnswer(const WifiInstall& install) {
    LockGuard guard(g_lock);
    TakeWifiInstallLocked(install.id);   // installed again: only the newest request counts
    g_wifiWaiting.push_back(install);
}

void SettleWifiInstall(const InstallHooks& hooks, const WifiInstall& install, bool installed) {
    if (installed) {
        Toast(hooks, install.appName, kWifiSentText);
        SetState(hooks, install.id, DL_INSTALLED);
        return;
    }
    Toast(hooks, install.appName, kWifiSendFailedText);
    SetState(hooks, install.id, DL_INSTALL_FAILED);
    if (hooks.showDisconnected) hooks.showDisconnected();
    Tell(hooks, kWifiLostText);
}

struct InstallJob {
    uint16_t taskId;
    std::wstring packagePath;
};

// How an install over USB failed; no reason when it did not.
struct Failure {
    std::wstring appName, reason;
};

// While the install thread has the slot but has not yet begun an install
// (it asks adb for the phone first), finished downloads wait for what it
// finds rather than hear that an install runs: with no phone each fails as
// its own install would, and they are all named at once.
bool g_deciding = false;
std::vector<InstallJob> g_heldBack;

std::wstring AppNameOf(uint16_t id) {
    std::wstring appName;
    Records([&] {
        appName = FirstText(DlQueryAppName(id), 0);
        return true;
    });
    return appName;
}

void TellInstallBusy(const InstallHooks& hooks, uint16_t id) {
    std::wstring text = L"\u300A" + AppNameOf(id) + L"\u300B" + kInstallBusyText;
    Tell(hooks, text.c_str());
}

// An install begins now: what waited hears that one runs.
void InstallBegins(const InstallHooks& hooks) {
    std::vector<InstallJob> waited;
    {
        LockGuard guard(g_lock);
        g_deciding = false;
        waited.swap(g_heldBack);
    }
    for (const InstallJob& job : waited) TellInstallBusy(hooks, job.taskId);
}

// The install thread's hold on the slot.
class HeldSlot {
public:
    HeldSlot() = default;
    HeldSlot(const HeldSlot&) = delete;
    HeldSlot& operator=(const HeldSlot&) = delete;
    ~HeldSlot() { Release(); }
    // Lets the slot go and returns what waited for this install's decision
    // (nothing once an install began), under the lock with the release, so
    // that no download finishing meanwhile hears of an install.
    std::vector<InstallJob> Release() {
        LockGuard guard(g_lock);
        if (held_) {
            held_ = false;
            g_deciding = false;
            EndInstall();
        }
        return std::exchange(g_heldBack, {});
    }

private:
    bool held_ = true;
};

// Returns the failures to tell once the install slot is free again: a box
// open while the slot is held would make every other finished download
// report an install that no longer runs. The slot is free when it returns.
std::vector<Failure> Install(const InstallHooks& hooks, const InstallJob& job) {
    uint16_t id = job.taskId;
    std::wstring appName = AppNameOf(id);
    std::wstring fileName = job.packagePath.substr(job.packagePath.find_last_of(L'\\') + 1);
    HeldSlot slot;

    if (hooks.linkedOverWifi && hooks.linkedOverWifi()) {
        InstallBegins(hooks);
        Toast(hooks, appName, DownloadStateOf(DL_INSTALLING).status);
        SetState(hooks, id, DL_INSTALLING);
        WaitForWifiAnswer({id, appName});
        bool sent = hooks.wifiInstall && hooks.wifiInstall(fileName, GetFileLength(job.packagePath));
        // A request that never went out gets no answer: it failed now.
        if (!sent && TakeWifiInstall(id)) SettleWifiInstall(hooks, {id, appName}, false);
        return {};   // the task stays installing until the assistant answers
    }
    if (!hooks.adb) return {};
    // Only "no device" stops here: an unauthorised phone still gets the
    // install, and adb's answer decides.
    if (hooks.adb->GetDeviceState() == 0) {
        if (hooks.usbPhoneGone) hooks.usbPhoneGone();
        SetState(hooks, id, DL_INSTALL_FAILED);
        std::vector<Failure> failures{{appName, kNoDeviceReason}};
        for (const InstallJob& waited : slot.Release()) {
            SetState(hooks, waited.taskId, DL_INSTALL_FAILED);
            failures.push_back({AppNameOf(waited.taskId), kNoDeviceReason});
        }
        return failures;
    }
    InstallBegins(hooks);
    Toast(hooks, appName, DownloadStateOf(DL_INSTALLING).status);
    SetState(hooks, id, DL_INSTALLING);
    Sleep(100);
    if (hooks.reloadFinishedList) hooks.reloadFinishedList();
    CAdbTool::InstallResult result = hooks.adb->Install(job.packagePath);
    if (result.installed) {
        SetState(hooks, id, DL_INSTALLED);
        return {};
    }
    Toast(hooks, appName, DownloadStateOf(DL_INSTALL_FAILED).status);
    SetState(hooks, id, DL_INSTALL_FAILED);
    return {{appName, result.reason}};
}

unsigned __stdcall InstallThreadProc(void* parameter) {
    std::unique_ptr<InstallJob> job(static_cast<InstallJob*>(parameter));
    InstallHooks hooks = Hooks();
    std::vector<Failure> failures = Install(hooks, *job);
    if (hooks.reloadFinishedList) hooks.reloadFinishedList();
    for (const Failure& failure : failures) {
        if (hooks.installFailed) hooks.installFailed(failure.appName, failure.reason);
        else Tell(hooks, InstallFailedText(failure.reason).c_str());
    }
    return 1;
}

} // namespace

std::wstring InstallFailedText(const std::wstring& reason) { return L"安装失败，" + reason; }

void SetInstallHooks(const InstallHooks& hooks) {
    LockGuard guard(g_lock);
    g_hooks = hooks;
}

void UpdateInstallHooks(const std::function<void(InstallHooks&)>& change) {
    LockGuard guard(g_lock);
    change(g_hooks);
}

void InstallFinishedDownload(uint16_t taskId, const std::wstring& packagePath) {
    if (StartInstallFile(taskId, packagePath)) return;
    {
        LockGuard guard(g_lock);
        if (g_deciding) {
            g_heldBack.push_back({taskId, packagePath});
            return;
        }
    }
    TellInstallBusy(Hooks(), taskId);
}

void InstallEachFinishedDownload() { SetDownloadFinishedHandler(InstallFinishedDownload); }

bool StartInstallFile(uint16_t taskId, const std::wstring& packagePath) {
    // The slot is taken before the thread starts and each thread gets its own
    // task id, so two quick starts can neither both run nor share an id.
    if (packagePath.empty() || !TryBeginInstall()) return false;
    if (CAdbTool* adb = Hooks().adb) {
        adb->SetApkPath(packagePath);
        adb->SetTaskId(std::to_wstring(taskId));
    }
    auto* job = new InstallJob{taskId, packagePath};
    LockGuard guard(g_lock);
    g_deciding = true;
    HANDLE thread = HANDLE(_beginthreadex(nullptr, 0, InstallThreadProc, job, 0, nullptr));
    if (!thread) {
        delete job;
        g_deciding = false;
        EndInstall();
        return false;
    }
    if (g_lastThread) CloseHandle(g_lastThread);
    g_lastThread = thread;
    return true;
}

bool StartInstall(uint16_t taskId) {
    std::wstring path;
    Records([&] {
        path = FirstText(DlQueryLocalFile(taskId), 0);
        return true;
    });
    // Without a record there is nothing of this task to install.
    return StartInstallFile(taskId, path);
}

bool WaitForInstallThread(DWORD timeoutMs) {
    HANDLE thread = nullptr;
    {
        LockGuard guard(g_lock);
        if (!g_lastThread) return true;
        DuplicateHandle(GetCurrentProcess(), g_lastThread, GetCurrentProcess(), &thread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    bool ended = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

namespace {

// The answer settles the oldest WiFi install still waiting; an answer with
// none waiting has nothing to settle.
void SettleOldestWifiInstall(bool installed) {
    WifiInstall install;
    {
        LockGuard guard(g_lock);
        if (g_wifiWaiting.empty()) return;
        install = g_wifiWaiting.front();
        g_wifiWaiting.pop_front();
    }
    SettleWifiInstall(Hooks(), install, installed);
}

} // namespace

bool FailWaitingWifiInstalls() {
    std::deque<WifiInstall> waiting;
    {
        LockGuard guard(g_lock);
        waiting.swap(g_wifiWaiting);
    }
    InstallHooks hooks = Hooks();
    for (const WifiInstall& install : waiting) SettleWifiInstall(hooks, install, false);
    return !waiting.empty();
}

void OnWifiInstallDone() { SettleOldestWifiInstall(true); }

void OnWifiInstallFailed() { SettleOldestWifiInstall(false); }
