#include "DownloadListHost.h"

#include <shellapi.h>

#include "DownloadProgress.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "PageAddresses.h"
#include "WebAddress.h"

ToastInfo g_toastInfo;

namespace {

void OpenInExplorer(const std::wstring& parameters) {
    ::ShellExecuteW(nullptr, L"open", L"Explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

bool g_reloadPending[2] = {false, false};

} // namespace

DownloadListHooks g_downloadListHooks = [] {
    DownloadListHooks hooks;
    hooks.openFolder = OpenInExplorer;
    // A finished download's web address (the download engine fetched it).
    hooks.tryInEmulator = [](const std::wstring& address) {
        if (IsWebAddress(address)) CHtmlCtrl().PlayInEmulator(address);
    };
    return hooks;
}();

void ShowToast(float progress, const std::wstring& title, const std::wstring& message) {
    g_toastInfo.title = title.size() > 6 ? title.substr(0, 6) + L"……" : title;
    g_toastInfo.message = message;
    g_toastInfo.progress = progress;
    HWND target = g_downloadListHooks.toastWindow;
    if (!target && g_activeListWnd) target = ::GetAncestor(g_activeListWnd, GA_ROOT);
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
