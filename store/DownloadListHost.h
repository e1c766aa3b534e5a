#pragma once
// What the download lists need from the window that hosts them: where
// notices go, how a store page learns a task's state, how a folder is opened
// and a game tried in the emulator. The host fills in what it has; the rest
// keeps its default.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include "WindowMessages.h"


struct ToastInfo {
    std::wstring title;
    std::wstring message;
    float progress = 0;   // 0 .. 1
};
extern ToastInfo g_toastInfo;

struct DownloadListHooks {
    // Receives WM_SHOW_TOAST; null: the top-level window of the active list.
    HWND toastWindow = nullptr;
    // A store page of type 1..5 started the task: tell it the task's state changed.
    std::function<void(int pageType, const std::wstring& taskIdText)> notifyPage;
    // Opens Explorer with these parameters ("/select,"<path>"").
    std::function<void(const std::wstring& parameters)> openFolder;
    // Hands a finished row's game to the emulator launch: a store item or
    // the package file the task downloaded.
    std::function<void(const std::wstring& item)> tryInEmulator;
};
extern DownloadListHooks g_downloadListHooks;

// Shortens a title of more than six characters, stores the notice and posts it.
void ShowToast(float progress, const std::wstring& title, const std::wstring& message);
// Posts the list window's reload message unless one is already on its way.
void RequestListReload(int kind);
// The reload has started: the next request posts again.
void ListReloadStarted(int kind);
// Posts WM_TASK_ROW_CHANGED for the task to both list windows.
void RequestTaskRowUpdate(uint16_t taskId);
// From now on the store page that started a task (notifyPage) hears every
// step that changes the task's record, in the order the steps are taken,
// whether or not a list has ever been shown. Once, on the user-interface
// thread, where the pages are told.
void TellPagesOfTaskSteps();
