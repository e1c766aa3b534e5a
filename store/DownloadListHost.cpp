/*
 * Connects the download lists to the rest of the program through posted window messages. Toasts go
 * to the hooked toast window or the active list's top-level window. Reloads are posted at most
 * once per list until that list calls ListReloadStarted, and row changes go to both lists. A
 * hidden message window hears the steps that change a task's record and tells the store page the
 * task belongs to.
 */
#include "DownloadListHost.h"

#include <shellapi.h>

#include <optional>

#include "DownloadProgress.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "MessageWindow.h"
#include "TabNavDialogType.h"

ToastInfo g_toastInfo;

namespace {

void OpenInExplorer(const std::wstring& parameters) {
    ::ShellExecuteW(nullptr, L"open", L"Explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

// Index 0 is the active list and 1 the finished list. A flag stays set while a posted reload
// waits, so repeated requests post only one message.
bool g_reloadPending[2] = {false, false};

// The steps after which a task's record reads differently: its size is
// known, it runs, it paused or failed, it is downloaded, an install state.
bool ChangesRecord(DownloadProgressCode code) {
    using Code = DownloadProgressCode;
    // Start, resume and percentage steps leave the record as it was, so they tell no page.
    return code != Code::DL_START && code != Code::DL_RESUME && code != Code::DL_PERCENT;
}

// A task started before any page was shown belongs to the page shown now.
void TellPage(uint16_t id) {
    std::optional<int> type = g_taskPageType.Get(id);
    if (!type) {
        type = g_currentStorePageType;
        g_taskPageType.Set(id, *type);
    }
    // A type outside the store pages, or a missing notifyPage hook, tells nothing; the recorded
    // type is kept all the same.
    if (*type < kPageHotPicks || *type > kPageCommonSoftware || !g_downloadListHooks.notifyPage) return;
    g_downloadListHooks.notifyPage(*type, std::to_wstring(id));
}

LRESULT CALLBACK PageNotesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_TELL_TASK_PAGE) return ::DefWindowProcW(window, message, wParam, lParam);
    TellPage(static_cast<uint16_t>(wParam));
    return 0;
}

} // namespace

DownloadListHooks g_downloadListHooks = [] {
    DownloadListHooks hooks;
    hooks.openFolder = OpenInExplorer;
    hooks.tryInEmulator = [](const std::wstring& item) { CHtmlCtrl().PlayInEmulator(item); };
    return hooks;
}();

void ShowToast(float progress, const std::wstring& title, const std::wstring& message) {
    // Titles longer than six characters keep their first six plus an ellipsis.
    g_toastInfo.title = title.size() > 6 ? title.substr(0, 6) + L"……" : title;
    g_toastInfo.message = message;
    g_toastInfo.progress = progress;
    HWND target = g_downloadListHooks.toastWindow;
    if (!target && g_activeListWnd) target = ::GetAncestor(g_activeListWnd, GA_ROOT);
    // The receiver reads the one shared g_toastInfo, which the next call overwrites.
    if (target) ::PostMessageW(target, WM_SHOW_TOAST, 0, reinterpret_cast<LPARAM>(&g_toastInfo));
}

void RequestListReload(int kind) {
    HWND window = kind == 0 ? g_activeListWnd : g_finishedListWnd;
    if (!window || g_reloadPending[kind != 0]) return;
    g_reloadPending[kind != 0] = ::PostMessageW(window, kind == 0 ? WM_RELOAD_ACTIVE_LIST : WM_RELOAD_FINISHED_LIST,
                                                0, 0) != FALSE;
}

void ListReloadStarted(int kind) { g_reloadPending[kind != 0] = false; }

void RequestTaskRowUpdate(uint16_t taskId) {
    for (HWND window : {g_activeListWnd, g_finishedListWnd})
        if (window) ::PostMessageW(window, WM_TASK_ROW_CHANGED, taskId, 0);
}

void TellPagesOfTaskSteps() {
    // Made once; later calls return at once, so the step watcher is added once. If creating the
    // window fails, the next call tries again.
    static HWND window = nullptr;
    if (window) return;
    window = CreateMessageWindow(L"KorvessaTaskPageNotes", PageNotesProc);
    if (!window) return;
    g_downloadTasks.AddStepWatcher([](uint16_t id, DownloadProgressCode code, const TaskProgress&) {
        // Posting hands the page note to the message window's thread instead of running it in the
        // caller of the step watcher.
        if (ChangesRecord(code)) ::PostMessageW(window, WM_TELL_TASK_PAGE, id, 0);
    });
}
