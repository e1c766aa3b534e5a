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
        {DownloadingStatusText(37, 0), L"下载中…… 37%"},
        {DownloadingStatusText(60, 2048), L"下载中…… 60%  2K/s"},
        {DownloadingStatusText(5, 1.5 * 1048576), L"下载中…… 5%  1.50M/s"},
        {PausedStatusText(std::nullopt), L"已暂停"},
        {PausedStatusText(Code::DL_NET_RESET), L"已暂停(网络异常)"},
        {PausedStatusText(Code::DL_ERR_NOT_PACKAGE), L"已暂停(不是安装包，已删除)"},
        {DownloadStateOf(DL_INSTALLING).status, L"安装中……"},
        {DownloadStateOf(DL_INSTALLED).actionHint, L"重新安装手机中已安装的应用"},
        {DownloadStateOf(77).status, L"安装失败"},   // a state the table lacks
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
    EXPECT_EQ(DownloadStateOf(DL_PAUSED).action, ActionPicture::Start);
}
