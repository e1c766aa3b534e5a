#include <gtest/gtest.h>

#include <windows.h>

#include "DownloadRecords.h"
#include "DownloadStates.h"
#include "DownloadTaskModel.h"

using Code = DownloadProgressCode;

// The speed needs a second of bytes; a task that starts over or stops
// measures afresh, and its failure stays until it is forgotten.
TEST(DownloadTaskModel, MetersSpeedPerTaskAndForgetsAStoppedTask) {
    DownloadTaskModel model;
    model.SetTotal(1, 1 << 30);
    int64_t bytes = 0;
    model.SetDone(1, bytes);
    EXPECT_EQ(model.Progress(1).perSecond, 0);
    DWORD start = GetTickCount();
    while (model.Progress(1).perSecond == 0 && GetTickCount() - start < 20000) {
        bytes += 4096;
        model.SetDone(1, bytes);
        Sleep(20);
    }
    TaskProgress progress = model.Progress(1);
    EXPECT_GT(progress.perSecond, 0);
    EXPECT_EQ(progress.done, bytes);
    EXPECT_EQ(progress.total, 1 << 30);
    EXPECT_EQ(model.Progress(2).done, 0);   // another task is untouched

    model.SetDone(1, 10);   // the partial file was emptied: a new start
    EXPECT_EQ(model.Progress(1).perSecond, 0);
    model.RememberFailure(1, Code::DL_ERR_NETWORK);
    model.Stopped(1);
    EXPECT_EQ(model.Progress(1).done, 0);
    EXPECT_EQ(model.Failure(1), Code::DL_ERR_NETWORK);
    model.ForgetFailure(1);
    EXPECT_FALSE(model.Failure(1));
}

TEST(DownloadStates, TextsOfTheLists) {
    struct Case {
        std::wstring shown, expected;
    };
    const Case cases[] = {
        {DownloadStateOf(DL_DOWNLOADING).status, L"下载中……"},   // the bar shows how far
        {PausedStatusText(std::nullopt), L"已暂停"},
        {PausedStatusText(Code::DL_NET_RESET), L"已暂停(网络异常)"},
        {PausedStatusText(Code::DL_ERR_NETWORK), L"已暂停(网络异常)"},
        {PausedStatusText(Code::DL_ERR_CREATE), L"已暂停(创建失败)"},
        {PausedStatusText(Code::DL_ERR_FILE), L"已暂停(文件异常)"},
        {PausedStatusText(Code::DL_ERR_OTHER), L"已暂停(未知异常)"},
        {PausedStatusText(Code::DL_ERR_DISK_FULL), L"已暂停(磁盘已满)"},
        {PausedStatusText(Code::DL_ERR_NOT_URL), L"已暂停(地址无效)"},
        {PausedStatusText(Code::DL_ERR_NOT_PACKAGE), L"已暂停(不是安装包，已删除)"},
        {PausedStatusText(Code::DL_ERR_INCOMPLETE), L"已暂停(安装包不完整)"},
        {DownloadStateOf(DL_INSTALLING).status, L"安装中……"},
        {DownloadStateOf(DL_INSTALLED).actionHint, L"重新安装手机中已安装的应用"},
        {DownloadStateOf(77).status, L"安装失败"},   // a state the table lacks
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
    EXPECT_EQ(DownloadStateOf(DL_PAUSED).action, ActionPicture::Start);
}

namespace {

int NotesFor(HWND list, uint16_t taskId) {
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, list, WM_DOWNLOAD_TASK_CHANGED, WM_DOWNLOAD_TASK_CHANGED, PM_REMOVE))
        count += message.wParam == taskId;
    return count;
}

} // namespace

// A task's steps outlive its run, each numbered afresh (the same step again
// too); each posts a note to the list that shows it, and nobody waits.
TEST(DownloadTaskModel, KeepsNumberedStepsAndPostsEachToItsList) {
    HWND active = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND finished = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    g_activeListWnd = active;
    g_finishedListWnd = finished;
    DownloadTaskModel model;
    model.Step(5, Code::DL_START, 0, L"C:\\game.apk.df!");
    model.Step(5, Code::DL_SIZE, int64_t(5) << 30);
    model.Step(5, Code::DL_RUNNING);
    model.Step(5, Code::DL_PERCENT, 40);
    model.Stopped(5);
    TaskProgress task = model.Progress(5);
    EXPECT_EQ(task.step, Code::DL_RUNNING);
    EXPECT_EQ(task.total, int64_t(5) << 30);
    EXPECT_EQ(task.percent, 40);
    EXPECT_EQ(task.path, L"C:\\game.apk.df!");
    EXPECT_GT(task.stepNumber, task.sizeNumber);
    EXPECT_EQ(NotesFor(active, 5), 4);

    model.Step(5, Code::DL_RUNNING);
    EXPECT_GT(model.Progress(5).stepNumber, task.stepNumber);
    model.Step(5, Code::DL_START);
    EXPECT_EQ(model.Progress(5).percent, -1);   // a new run counts afresh
    model.Step(5, Code::DL_DONE, 0, L"C:\\game.apk");
    model.Step(5, Code::DL_INSTALLED);
    EXPECT_EQ(model.Progress(5).path, L"C:\\game.apk");
    EXPECT_EQ(NotesFor(active, 5), 3);
    EXPECT_EQ(NotesFor(finished, 5), 1);
    EXPECT_EQ(model.Progress(6).stepNumber, 0u);   // another task is untouched

    g_activeListWnd = g_finishedListWnd = nullptr;
    DestroyWindow(active);
    DestroyWindow(finished);
}
