// The two download lists in a window of the test display, driven through
// their messages and clicks, with real downloads from the loopback server.
#include <windows.h>

#include <algorithm>

#include "DownloadCUG.h"
#include "DownloadListHost.h"
#include "DownloadListWindow.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "HtmlCtrl.h"
#include "InstallAfterDownload.h"
#include "InstallGate.h"
#include "TextConvert.h"

namespace {

struct Box {
    std::wstring text;
    UINT type;
    HWND owner = nullptr;
};
std::vector<Box> g_boxes;
int g_answer = IDOK;
int WINAPI RecordBox(HWND owner, const wchar_t* text, const wchar_t*, UINT type) {
    g_boxes.push_back({text, type, owner});
    return g_answer;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class DownloadListsTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        g_threadPool.Create(10);
        g_downloadMessageBox = RecordBox;
        g_boxes.clear();
        g_answer = IDOK;
        savedHooks_ = g_downloadListHooks;
        g_downloadListHooks.openFolder = [this](const std::wstring& parameters) { opened_.push_back(parameters); };
        UpdateInstallHooks([](InstallHooks& hooks) {
            hooks.messageBox = [](const std::wstring& text) { g_boxes.push_back({text, MB_OK}); };
        });
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HostProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"DownloadListsTestHost";
        RegisterClassW(&windowClass);
        // Placed by the process id: other work trees share the display.
        int x = static_cast<int>(GetCurrentProcessId() * 37 % 300);
        host_ = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"lists", WS_POPUP | WS_VISIBLE, x, 0, 880,
                                900, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(CreateDownloadList(0, host_, RECT{0, 0, 870, 440}), nullptr);
        ASSERT_NE(CreateDownloadList(1, host_, RECT{0, 450, 870, 890}), nullptr);
    }
    void TearDown() override {
        for (CRWDownFile* request : g_activeRequests) request->RequestPause();
        EXPECT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
        EXPECT_TRUE(WaitForInstallThread(10000));
        DestroyWindow(host_);
        g_tickedActive.clear();
        g_tickedFinished.clear();
        g_progressOrder.clear();
        g_downloadListHooks = savedHooks_;
        SetDownloadFinishedHandler(nullptr);
        UpdateInstallHooks([](InstallHooks& hooks) { hooks.messageBox = nullptr; });
        g_downloadMessageBox = MessageBoxW;
        DownloadTest::TearDown();
    }

    DownloadCUG* Active() { return g_activeGrid; }
    DownloadCUG* Finished() { return g_finishedGrid; }
    void Pump() { PumpUntil([] { return false; }, 50); }
    void Reload() {
        SendMessageW(g_activeListWnd, WM_RELOAD_ACTIVE_LIST, 0, 0);
        SendMessageW(g_finishedListWnd, WM_RELOAD_FINISHED_LIST, 0, 0);
    }
    // A step of the task in the task model, as its request or the install
    // takes it; the list has shown it when this returns.
    LRESULT Note(uint16_t id, Code code, int64_t value = 0, const std::wstring& path = {}, HWND list = nullptr) {
        g_downloadTasks.Step(id, code, value, path);
        return SendMessageW(list ? list : g_activeListWnd, WM_DOWNLOAD_TASK_CHANGED, id, 0);
    }
    // A task recorded in a state, with its partial or final file in the download folder.
    std::wstring AddTask(uint16_t id, int state, const std::string& path, const std::wstring& name = L"游戏",
                         const std::string& partial = "") {
        CreateDirectoryW(download_.c_str(), nullptr);
        std::wstring apk = std::to_wstring(id) + L".apk";
        std::wstring local = download_ + apk + (state <= DL_PAUSED ? L".df!" : L"");
        if (!partial.empty() || state > DL_PAUSED) WriteWholeFile(local, partial.empty() ? "pk" : partial);
        DlInsertTask(L"", apk, name, L"1.0", server_.Url(path), L"com.example.t" + std::to_wstring(id), id, local);
        DlUpdateSizes(0, int64_t(partial.size()), id);
        if (state == DL_PAUSED) DlSetStatePaused(id);
        if (state == DL_DOWNLOADED) DlSetStateDownloaded(id);
        if (state == DL_INSTALLED) DlSetStateInstalled(id);
        return local;
    }
    // Presses and releases the left button over a cell of a grid.
    void Click(DownloadCUG* grid, int col, long row) {
        RECT cell;
        ASSERT_TRUE(grid->GetCellRect(col, row, &cell));
        LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        SendMessageW(grid->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(grid->m_hWnd, WM_LBUTTONUP, 0, at);
    }
    bool WaitForStatus(uint16_t id, const std::wstring& status, DWORD timeoutMs = 20000) {
        return PumpUntil([&] {
            long row = Active()->RowOfTask(id);
            return row >= 0 && Active()->StatusOfRow(row) == status;
        }, timeoutMs);
    }
    // Starts a download the way a store page does; returns its task id.
    uint16_t StartDownload(const std::string& path, const std::wstring& package) {
        size_t before = g_activeRequests.size();
        EXPECT_TRUE(::StartDownload({L"", server_.Url(path), package + L".apk", L"游戏", L"1.0", package}, nullptr));
        return g_activeRequests.size() > before ? g_activeRequests.back()->GetLookupId() : 0;
    }

    HWND host_ = nullptr;
    std::vector<std::wstring> opened_;
    DownloadListHooks savedHooks_;
};

} // namespace

TEST(DownloadListTexts, SizesAreShownInKilobytesOrMegabytesAndNeverNegative) {
    struct Case {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {{900 * 1024, L"900K"}, {1572864, L"1.50M"}, {0, L"0K"}, {1023 * 1024 + 1023, L"1023K"},
                 {int64_t(3) << 30, L"3072.00M"}, {int64_t(5) << 30, L"5120.00M"}};
    for (const Case& c : cases) EXPECT_EQ(DownloadSizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(DownloadListsTest, NotesChangeOnlyTheRowOfTheirTask) {
    AddTask(12, DL_PAUSED, "/a.apk", L"十二");
    AddTask(123, DL_PAUSED, "/b.apk", L"一百二十三");
    Reload();
    long row12 = Active()->RowOfTask(12), row123 = Active()->RowOfTask(123);
    ASSERT_GE(row12, 0);
    ASSERT_GE(row123, 0);

    EXPECT_EQ(Note(12, Code::DL_SIZE, 900 * 1024), 1);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row12), L"900K");
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row123), L"0K");
    Note(123, Code::DL_SIZE, 1572864);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row123), L"1.50M");

    // The newest download's percentage becomes a notice; an older one's only moves its bar.
    Note(12, Code::DL_RUNNING);
    Note(12, Code::DL_PERCENT, 37);
    EXPECT_EQ(Active()->ProgressOfRow(row12), 37);
    EXPECT_FLOAT_EQ(g_toastInfo.progress, 0.37f);
    EXPECT_EQ(Active()->StatusOfRow(row12), L"下载中……");   // the bar shows how far
    Note(123, Code::DL_PERCENT, 5);
    Note(12, Code::DL_PERCENT, 60);
    EXPECT_EQ(Active()->ProgressOfRow(row12), 60);
    EXPECT_EQ(Active()->ProgressOfRow(row123), 5);
    EXPECT_FLOAT_EQ(g_toastInfo.progress, 0.05f);
    EXPECT_EQ(g_toastInfo.title, L"一百二十三");

    Active()->QuickSetNumber(DownloadCUG::kColBusy, row12, 1);
    Note(12, Code::DL_ERR_NETWORK);
    EXPECT_EQ(Active()->StatusOfRow(row12), L"已暂停(网络异常)");
    EXPECT_EQ(Active()->StateOfRow(row12), DL_PAUSED);
    EXPECT_FALSE(Active()->IsBusy(row12));
    EXPECT_EQ(Active()->StateOfRow(row123), DL_PAUSED);
    EXPECT_EQ(Active()->StatusOfRow(row123), L"已暂停");

    Note(999, Code::DL_PERCENT, 50);   // a task without a row changes nothing
    EXPECT_EQ(Active()->ProgressOfRow(row12), 60);
}

// Sizes beyond 32 bits show whole, from the record and from the task model;
// the list only shows them (the request records the size).
TEST_F(DownloadListsTest, ASizeBeyond32BitsShowsWhole) {
    AddTask(7, DL_PAUSED, "/a.apk");
    DlUpdateFileSize(int64_t(5) << 30, 7);
    Reload();
    long row = Active()->RowOfTask(7);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row), L"5120.00M");
    Note(7, Code::DL_SIZE, int64_t(6) << 30);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row), L"6144.00M");
    EXPECT_EQ(DlGetFileSize(7), int64_t(5) << 30);
}

// Steps the list reads together show as they would one by one, each once.
TEST_F(DownloadListsTest, StepsReadTogetherShowInTheirOrderAndOnlyOnce) {
    AddTask(14, DL_PAUSED, "/a.apk", L"十四");
    Reload();
    long row = Active()->RowOfTask(14);
    ASSERT_GE(row, 0);
    for (Code code : {Code::DL_START, Code::DL_RUNNING}) g_downloadTasks.Step(14, code);
    g_downloadTasks.Step(14, Code::DL_SIZE, 2048 * 1024);
    g_downloadTasks.Step(14, Code::DL_PERCENT, 42);
    SendMessageW(g_activeListWnd, WM_DOWNLOAD_TASK_CHANGED, 14, 0);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row), L"2.00M");
    EXPECT_EQ(Active()->StateOfRow(row), DL_DOWNLOADING);
    EXPECT_EQ(Active()->ProgressOfRow(row), 42);
    EXPECT_EQ(Active()->StatusOfRow(row), L"下载中……");
    EXPECT_FLOAT_EQ(g_toastInfo.progress, 0.42f);

    // A pause shows once, however many notes come for it; a run that starts
    // and fails between two readings shows its failure.
    g_toastInfo.message.clear();
    g_downloadTasks.Step(14, Code::DL_PAUSED);
    SendMessageW(g_activeListWnd, WM_DOWNLOAD_TASK_CHANGED, 14, 0);
    EXPECT_EQ(g_toastInfo.message, L"已暂停");
    g_toastInfo.message.clear();
    Pump();   // the notes the steps posted find nothing new
    EXPECT_TRUE(g_toastInfo.message.empty());
    for (Code code : {Code::DL_START, Code::DL_RUNNING, Code::DL_ERR_NETWORK}) g_downloadTasks.Step(14, code);
    Pump();
    EXPECT_EQ(Active()->StatusOfRow(row), L"已暂停(网络异常)");
    EXPECT_EQ(Active()->StateOfRow(row), DL_PAUSED);
}

// A reload while a task runs, or a start after the program ended during a
// download, shows how far the partial file got: the record's downloaded size
// is only written when the task pauses.
TEST_F(DownloadListsTest, ABarShowsThePartialFileAfterAReload) {
    struct Case {
        uint16_t id;
        int state;
        int64_t recorded;
        std::string partial;
        int percent;
    } cases[] = {
        {21, DL_DOWNLOADING, 0, std::string(600, 'p'), 60},   // running, the list rebuilt meanwhile
        {22, DL_PAUSED, 0, std::string(250, 'p'), 25},        // downloading when the program ended
        {23, DL_PAUSED, 400, "", 40},                         // partial file gone: the record says
        {24, DL_PAUSED, 0, std::string(1500, 'p'), 100},      // never beyond full
    };
    for (const Case& c : cases) {
        AddTask(c.id, c.state, "/a.apk", L"游戏", c.partial);
        DlUpdateSizes(1000, c.recorded, c.id);
    }
    Reload();
    for (const Case& c : cases) {
        long row = Active()->RowOfTask(c.id);
        ASSERT_GE(row, 0) << c.id;
        EXPECT_EQ(Active()->ProgressOfRow(row), c.percent) << c.id;
    }
}

TEST_F(DownloadListsTest, PauseAndResumeFinishWithARangeRequestAndTheSameBytes) {
    const std::string content = TestContent(900 * 1024, 3);
    server_.AddFile("/game.apk", content, {.bytesPerSecond = 300 * 1024});
    uint16_t id = StartDownload("/game.apk", L"com.example.game");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(PumpUntil([&] {
        long row = Active()->RowOfTask(id);
        return row >= 0 && Active()->ProgressOfRow(row) >= 10;
    }));
    long row = Active()->RowOfTask(id);
    Click(Active(), DownloadCUG::kColAction, row);
    EXPECT_TRUE(Active()->IsBusy(row));
    EXPECT_EQ(Active()->StatusOfRow(row), L"下载中……");   // until the request has stopped
    Click(Active(), DownloadCUG::kColAction, row);                      // busy: nothing happens
    ASSERT_TRUE(WaitForStatus(id, L"已暂停"));
    row = Active()->RowOfTask(id);
    EXPECT_FALSE(Active()->IsBusy(row));
    ASSERT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
    std::wstring partial = download_ + L"com.example.game.apk.df!";
    int64_t had = GetFileLength(partial);
    EXPECT_GT(had, 0);
    EXPECT_LT(had, int64_t(content.size()));

    Click(Active(), DownloadCUG::kColAction, row);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->RowOfTask(id) >= 0 && Active()->RowOfTask(id) < 0; }));
    EXPECT_EQ(ReadWholeFile(download_ + L"com.example.game.apk"), content);
    auto requests = server_.RequestsFor("/game.apk");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers["range"], "bytes=" + std::to_string(had) + "-");
    EXPECT_EQ(Finished()->StateOfRow(Finished()->RowOfTask(id)), DL_DOWNLOADED);
}

TEST_F(DownloadListsTest, ARepeatedlyResetConnectionEndsPausedWithANetworkError) {
    server_.AddFile("/reset.apk", TestContent(200 * 1024), {.resetAfter = 0});
    uint16_t id = StartDownload("/reset.apk", L"com.example.reset");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitForStatus(id, L"已暂停(网络异常)"));
    ASSERT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
    EXPECT_LE(server_.RequestsFor("/reset.apk").size(), 3u);   // a few tries, then it waits for the user
    EXPECT_EQ(StateOf(id), DL_PAUSED);
    Reload();   // the reason stays in its row
    EXPECT_TRUE(WaitForStatus(id, L"已暂停(网络异常)"));
}

TEST_F(DownloadListsTest, TenRunningDownloadsRefuseTheEleventh) {
    server_.AddFile("/slow.apk", TestContent(2 * 1024 * 1024), {.bytesPerSecond = 20 * 1024});
    AddTask(500, DL_PAUSED, "/slow.apk");
    AddTask(501, DL_PAUSED, "/slow.apk");
    for (int i = 0; i < 10; ++i) ASSERT_NE(StartDownload("/slow.apk", L"com.example.s" + std::to_wstring(i)), 0);
    ASSERT_TRUE(PumpUntil([&] { return Active()->RowOfTask(500) >= 0 && Active()->TaskCount() == 12; }));
    long row = Active()->RowOfTask(500);
    Click(Active(), DownloadCUG::kColAction, row);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"当前已有10个应用APP正在下载，考虑到您的网速，请稍等片刻后再下载新的APP！");
    EXPECT_EQ(g_activeRequests.size(), 10u);
    EXPECT_FALSE(Active()->IsBusy(row));
    EXPECT_EQ(Active()->StateOfRow(row), DL_PAUSED);

    // Start-all stops at the limit too, with one message.
    Active()->TickAll(true);
    Click(Active(), DownloadCUG::kColCheck, row);
    Active()->StartAllTicked();
    EXPECT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_activeRequests.size(), 10u);
}

TEST_F(DownloadListsTest, ToolbarActsOnTickedRowsOnly) {
    server_.AddFile("/t.apk", TestContent(300 * 1024));
    for (uint16_t id : {31, 32, 33}) AddTask(id, DL_PAUSED, "/t.apk");
    DlSetStateDownloading(33);   // shown downloading, but nothing runs for it
    Reload();
    Click(Active(), DownloadCUG::kColCheck, Active()->RowOfTask(31));
    Click(Active(), DownloadCUG::kColCheck, Active()->RowOfTask(33));
    EXPECT_EQ(g_tickedActive, (std::vector<uint16_t>{31, 33}));

    // Pausing a row without a request leaves no busy mark behind.
    Active()->PauseAllTicked();
    long row33 = Active()->RowOfTask(33);
    EXPECT_FALSE(Active()->IsBusy(row33));
    EXPECT_EQ(Active()->StateOfRow(row33), DL_PAUSED);
    EXPECT_EQ(StateOf(33), DL_PAUSED);

    SendMessageW(g_activeListWnd, WM_COMMAND, DownloadListWindow::kStartTicked, 0);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->TaskCount() == 2 && g_activeRequests.empty(); }));
    EXPECT_GE(Finished()->RowOfTask(31), 0);
    EXPECT_GE(Finished()->RowOfTask(33), 0);
    EXPECT_GE(Active()->RowOfTask(32), 0);   // never ticked, never started
    EXPECT_EQ(server_.RequestsFor("/t.apk").size(), 2u);
    std::vector<uint16_t> ticked = g_tickedActive;
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(ticked, (std::vector<uint16_t>{31, 33}));

    // Deleting the ticked rows of the finished list clears that list's ticks only.
    g_tickedActive = {32};
    Finished()->TickAll(true);
    SendMessageW(g_finishedListWnd, WM_COMMAND, DownloadListWindow::kDeleteFinished, 0);
    Pump();
    EXPECT_TRUE(g_tickedFinished.empty());
    EXPECT_EQ(g_tickedActive, (std::vector<uint16_t>{32}));
    EXPECT_EQ(Finished()->TaskCount(), 0);
    EXPECT_EQ(BST_UNCHECKED, SendDlgItemMessageW(g_finishedListWnd, DownloadListWindow::kTickAllFinished,
                                                 BM_GETCHECK, 0, 0));
}

TEST_F(DownloadListsTest, DeleteAsksAndRemovesRecordAndOnlyItsOwnFile) {
    std::wstring partial = AddTask(40, DL_PAUSED, "/x.apk", L"甲", "partial bytes");
    std::wstring package = AddTask(41, DL_DOWNLOADED, "/y.apk", L"乙");
    AddTask(42, DL_DOWNLOADING, "/z.apk", L"丙", "z");
    Reload();
    // A package the user added from a folder of their own.
    std::wstring own = folder_ + L"mine.apk";
    WriteWholeFile(own, "user's package");
    ASSERT_TRUE(DownloadCUG::AddLocalApk("", "mine.apk", "自己的", "1.0", "", "com.example.mine", "43",
                                         WideToUtf8(own), "14"));
    Pump();
    ASSERT_GE(Finished()->RowOfTask(43), 0);

    g_answer = IDCANCEL;
    EXPECT_FALSE(Active()->DeleteTask(40, 0));
    EXPECT_EQ(StateOf(40), DL_PAUSED);
    g_answer = IDOK;
    g_boxes.clear();
    EXPECT_TRUE(Active()->DeleteTask(40, 0));
    EXPECT_EQ(g_boxes.at(0).text, L"您要删除\"甲\"吗？\n");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_FALSE(FileExists(partial));
    EXPECT_EQ(StateOf(40), -1);

    Click(Finished(), DownloadCUG::kColState, Finished()->RowOfTask(41));   // the finished list's delete button
    EXPECT_FALSE(FileExists(package));
    EXPECT_EQ(StateOf(41), -1);

    EXPECT_TRUE(Finished()->DeleteTask(43, 0));
    EXPECT_TRUE(FileExists(own));
    EXPECT_EQ(StateOf(43), -1);

    // A running task is refused at once, in one box; record and file stay.
    g_boxes.clear();
    Click(Active(), DownloadCUG::kColButton11, Active()->RowOfTask(42));   // the active list's delete button
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"应用\"丙\"正在下载（或安装）中，请暂停下载或等待安装完成后再删除！\n");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_ICONEXCLAMATION | MB_OK));
    // The list's boxes belong to the window it is shown in.
    EXPECT_EQ(g_boxes[0].owner, host_);
    EXPECT_EQ(StateOf(42), DL_DOWNLOADING);
    EXPECT_TRUE(FileExists(download_ + L"42.apk.df!"));
    Pump();
    EXPECT_EQ(Finished()->TaskCount(), 0);
}

// Deleting many ticked rows asks once; rows being downloaded are left out
// (and stay ticked), Cancel deletes nothing, and the header box follows the rows.
TEST_F(DownloadListsTest, DeletingTickedRowsAsksOnceAndTheHeaderFollowsTheRows) {
    for (uint16_t id = 101; id <= 115; ++id) AddTask(id, id <= 113 ? DL_PAUSED : DL_DOWNLOADING, "/a.apk");
    Reload();
    HWND header = GetDlgItem(g_activeListWnd, DownloadListWindow::kTickAllActive);
    auto headerTicked = [&] { return SendMessageW(header, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    SendMessageW(header, BM_CLICK, 0, 0);
    ASSERT_TRUE(Active()->AllTicked());
    EXPECT_TRUE(headerTicked());

    g_answer = IDCANCEL;
    SendMessageW(g_activeListWnd, WM_COMMAND, DownloadListWindow::kDeleteActive, 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"选中的15个应用中有2个正在下载（或安装）中，不会删除。\n您要删除其余的13个应用吗？\n");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(g_boxes[0].owner, host_);
    EXPECT_EQ(StateOf(101), DL_PAUSED);
    Pump();
    EXPECT_EQ(Active()->TaskCount(), 15);

    g_answer = IDOK;
    g_boxes.clear();
    SendMessageW(g_activeListWnd, WM_COMMAND, DownloadListWindow::kDeleteActive, 0);
    EXPECT_EQ(g_boxes.size(), 1u);
    Pump();
    for (uint16_t id = 101; id <= 113; ++id) EXPECT_EQ(StateOf(id), -1) << id;
    ASSERT_EQ(Active()->TaskCount(), 2);
    EXPECT_TRUE(Active()->IsTicked(0));
    EXPECT_TRUE(Active()->IsTicked(2));
    EXPECT_TRUE(headerTicked());

    Click(Active(), DownloadCUG::kColCheck, 0);
    EXPECT_FALSE(headerTicked());
    Click(Active(), DownloadCUG::kColCheck, 0);
    EXPECT_TRUE(headerTicked());

    // Only running rows ticked: one refusal, nothing asked.
    g_boxes.clear();
    SendMessageW(g_activeListWnd, WM_COMMAND, DownloadListWindow::kDeleteActive, 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].type, UINT(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(Active()->TaskCount(), 2);
}

// Made as the download page makes it, a list builds its toolbar and grid
// only once it shows, a part at a time, and reads its rows on its worker.
TEST_F(DownloadListsTest, AListBuiltAsItShowsBuildsItsPartsAndShowsItsRows) {
    AddTask(60, DL_PAUSED, "/a.apk", L"六十");
    DownloadCUG* before = Active();
    HWND page = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 870, 440, host_, nullptr, nullptr, nullptr);
    HWND list = CreateDownloadList(DownloadCUG::kActive, page, RECT{0, 0, 870, 440}, true);
    ASSERT_NE(list, nullptr);
    Pump();
    EXPECT_EQ(Active(), before);   // hidden: nothing built
    EXPECT_EQ(GetDlgItem(list, DownloadListWindow::kStartTicked), nullptr);

    ShowWindow(page, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return Active() != before && Active() && Active()->RowOfTask(60) >= 0; }));
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColName, Active()->RowOfTask(60)), L"六十");
    EXPECT_TRUE(IsWindowVisible(Active()->m_hWnd));
    EXPECT_NE(GetDlgItem(list, DownloadListWindow::kStartTicked), nullptr);
}

// The toolbar's buttons and tick-all boxes carry their names (their pictures show them).
TEST_F(DownloadListsTest, TheToolbarControlsCarryTheirNames) {
    const struct {
        HWND list;
        int id;
        const wchar_t* text;
    } cases[] = {
        {g_activeListWnd, DownloadListWindow::kStartTicked, L"开始"},
        {g_activeListWnd, DownloadListWindow::kPauseTicked, L"暂停"},
        {g_activeListWnd, DownloadListWindow::kDeleteActive, L"删除"},
        {g_activeListWnd, DownloadListWindow::kTickAllActive, L"全选"},
        {g_finishedListWnd, DownloadListWindow::kDeleteFinished, L"删除"},
        {g_finishedListWnd, DownloadListWindow::kTickAllFinished, L"全选"},
    };
    for (const auto& c : cases) {
        wchar_t text[16] = L"";
        GetWindowTextW(GetDlgItem(c.list, c.id), text, 16);
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

// A download that failed or was refused never looks finished: its bar shows
// the failed look, also after a reload, and what was refused is not kept.
TEST_F(DownloadListsTest, AFailedOrRefusedRowLooksFailed) {
    server_.AddFile("/error.apk", "<html><body>404 not here</body></html>");
    uint16_t id = StartDownload("/error.apk", L"com.example.error");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitForStatus(id, L"已暂停(不是安装包，已删除)"));
    long row = Active()->RowOfTask(id);
    EXPECT_TRUE(Active()->LooksFailed(row));
    EXPECT_EQ(Active()->ProgressOfRow(row), 0);
    EXPECT_EQ(Active()->QuickGetText(DownloadCUG::kColSize, row), L"0K");
    Reload();
    row = Active()->RowOfTask(id);
    EXPECT_TRUE(Active()->LooksFailed(row));
    EXPECT_EQ(Active()->ProgressOfRow(row), 0);

    // Running again, or paused by the user, it looks as usual.
    AddTask(17, DL_PAUSED, "/a.apk");
    Reload();
    Note(17, Code::DL_ERR_NETWORK);
    EXPECT_TRUE(Active()->LooksFailed(Active()->RowOfTask(17)));
    Note(17, Code::DL_RUNNING);
    EXPECT_FALSE(Active()->LooksFailed(Active()->RowOfTask(17)));
    Note(17, Code::DL_PAUSED);
    EXPECT_FALSE(Active()->LooksFailed(Active()->RowOfTask(17)));
}

// The play button hands the emulator a store item, or else the package the
// task downloaded; never another address or a file elsewhere.
TEST_F(DownloadListsTest, PlayHandsTheEmulatorAStoreItemOrTheTasksOwnPackage) {
    std::vector<std::wstring> played;
    g_downloadListHooks.tryInEmulator = [&](const std::wstring& item) { played.push_back(item); };
    std::wstring package = AddTask(51, DL_DOWNLOADED, "/a.apk");   // from the loopback server: no store address
    AddTask(52, DL_DOWNLOADED, "/b.apk");
    std::wstring store = L"https://api.tesselar.com/game/52.apk";
    DlInsertTask(L"", L"53.apk", L"商店", L"1.0", store, L"com.example.t53", 53, download_ + L"53.apk");
    DlSetStateDownloaded(53);
    std::wstring own = folder_ + L"mine.apk";
    WriteWholeFile(own, "user's package");
    ASSERT_TRUE(DownloadCUG::AddLocalApk("", "mine.apk", "自己的", "1.0", "http://127.0.0.1:1/x.apk", "com.example.mine",
                                         "54", WideToUtf8(own), "14"));
    DeleteFileW((download_ + L"52.apk").c_str());
    Reload();
    for (uint16_t id : {51, 52, 53, 54}) Click(Finished(), DownloadCUG::kColButton11, Finished()->RowOfTask(id));
    EXPECT_EQ(played, (std::vector<std::wstring>{package, store}));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, L"本地文件已被删除，请重新下载。");
    EXPECT_EQ(g_boxes[1].text, L"这不是商店的游戏，无法交给模拟器。");
}

TEST_F(DownloadListsTest, AFinishedNoteRebuildsTheListsAfterwardsAndWaitsForABusyInstaller) {
    std::wstring local = AddTask(60, DL_PAUSED, "/a.apk", L"完成的游戏");
    Reload();
    DownloadCUG* grid = Active();
    std::wstring final = download_ + L"60.apk";
    WriteWholeFile(final, "package");
    DlSetStateDownloaded(60);
    InstallEachFinishedDownload();   // as the program does at start
    InstallSlot busy;   // another install runs
    ASSERT_TRUE(busy.held());
    Note(60, Code::DL_DONE, 0, final);
    PostDownloadFinished(60);   // as the request's end does after its last step
    // The grid that handled the note is still the list's grid, showing the task done.
    EXPECT_EQ(Active(), grid);
    long row = grid->RowOfTask(60);
    EXPECT_EQ(grid->StateOfRow(row), DL_DOWNLOADED);
    EXPECT_EQ(grid->QuickGetText(DownloadCUG::kColLocalFile, row), final);
    EXPECT_EQ(g_toastInfo.message, L"已下载");
    Pump();
    EXPECT_LT(Active()->RowOfTask(60), 0);
    EXPECT_GE(Finished()->RowOfTask(60), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"《完成的游戏》下载已完成，但目前有应用正在安装，请您稍后去下载列表中点击安装。");
    EXPECT_EQ(StateOf(60), DL_DOWNLOADED);
}

TEST_F(DownloadListsTest, AHiddenListReadsItsRowsWhenFirstShown) {
    ShowWindow(g_finishedListWnd, SW_HIDE);
    AddTask(90, DL_DOWNLOADED, "/a.apk");
    SendMessageW(g_finishedListWnd, WM_RELOAD_FINISHED_LIST, 0, 0);
    EXPECT_EQ(Finished()->TaskCount(), 0);
    ShowWindow(g_finishedListWnd, SW_SHOW);
    UpdateWindow(g_finishedListWnd);
    EXPECT_EQ(Finished()->TaskCount(), 1);
    EXPECT_GE(Finished()->RowOfTask(90), 0);
}

TEST_F(DownloadListsTest, AFinishedDownloadMovesOnlyItsRowsToTheirPlace) {
    AddTask(81, DL_DOWNLOADED, "/a.apk", L"一");
    AddTask(82, DL_PAUSED, "/a.apk", L"二");
    AddTask(83, DL_DOWNLOADED, "/a.apk", L"三");
    Reload();
    ASSERT_EQ(Finished()->TaskCount(), 2);
    Click(Finished(), DownloadCUG::kColCheck, Finished()->RowOfTask(81));   // ticks it and makes it current
    ASSERT_TRUE(Finished()->IsTicked(2));
    std::wstring final = download_ + L"82.apk";
    WriteWholeFile(final, "package");
    g_downloadRecordStore.UpdateLocalFile(82, final);   // as the request records it
    DlSetStateDownloaded(82);
    Note(82, Code::DL_DONE, 0, final);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->TaskCount() == 3; }));
    EXPECT_EQ(Active()->TaskCount(), 0);
    // Newest first, as a reload would show them; the rows around it kept their tick and the highlight.
    EXPECT_EQ(Finished()->RowOfTask(83), 0);
    EXPECT_EQ(Finished()->RowOfTask(82), 2);
    EXPECT_EQ(Finished()->RowOfTask(81), 4);
    EXPECT_EQ(Finished()->StateOfRow(2), DL_DOWNLOADED);
    EXPECT_TRUE(Finished()->IsTicked(4));
    EXPECT_EQ(Finished()->GetCurrentRow(), 4);
    EXPECT_EQ(Finished()->QuickGetText(DownloadCUG::kColLocalFile, 2), final);

    // An install's state shows in that row alone; a deleted record's rows go.
    DlSetStateInstalled(82);
    Note(82, Code::DL_INSTALLED, 0, {}, g_finishedListWnd);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->StateOfRow(2) == DL_INSTALLED; }));
    DlDeleteTask(83);
    RequestTaskRowUpdate(83);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->TaskCount() == 2; }));
    EXPECT_EQ(Finished()->RowOfTask(82), 0);
}

// More records than a list reads at once: they come from the list's worker,
// and rows are filled as they come into view.
TEST_F(DownloadListsTest, ALongListIsReadOnItsWorkerAndFillsRowsAsTheyShow) {
    const uint16_t first = 1000, count = 130;
    for (uint16_t id = first; id < first + count; ++id)
        AddTask(id, DL_DOWNLOADED, "/a.apk", L"游戏" + std::to_wstring(id));
    AddTask(2000, DL_PAUSED, "/a.apk");
    Reload();
    ASSERT_TRUE(PumpUntil([&] { return Finished()->TaskCount() == count && Active()->TaskCount() == 1; }));
    // Newest first; the last row has not been in view.
    long last = (count - 1) * 2;
    EXPECT_EQ(Finished()->RowOfTask(first + count - 1), 0);
    EXPECT_EQ(Finished()->RowOfTask(first), last);
    EXPECT_FALSE(Finished()->IsRowFilled(last));
    // Ticks reach rows filled later.
    Finished()->TickAll(true);
    EXPECT_TRUE(Finished()->IsTicked(last));
    EXPECT_EQ(Finished()->QuickGetText(DownloadCUG::kColName, last), L"游戏1000");
    EXPECT_EQ(Finished()->QuickGetNumber(DownloadCUG::kColCheck, last), 1);

    // A finished download takes its place, newest first.
    std::wstring final = download_ + L"2000.apk";
    WriteWholeFile(final, "package");
    g_downloadTasks.SetDownloaded(2000, final, 7);
    Note(2000, Code::DL_DONE, 0, final);
    ASSERT_TRUE(PumpUntil([&] { return Finished()->TaskCount() == count + 1 && Active()->TaskCount() == 0; }));
    EXPECT_EQ(Finished()->RowOfTask(2000), 0);
    EXPECT_EQ(Finished()->RowOfTask(first), last + 2);
    EXPECT_EQ(Finished()->StateOfRow(0), DL_DOWNLOADED);
}

TEST_F(DownloadListsTest, ANameTooLongForItsCellShowsWholeInTheTooltip) {
    std::wstring name = L"一个名字非常非常长的游戏，长得放不进名称这一栏里面";
    AddTask(91, DL_DOWNLOADED, "/a.apk", name);
    AddTask(92, DL_DOWNLOADED, "/a.apk", L"短名");
    Reload();
    std::wstring text;
    EXPECT_TRUE(Finished()->OnHint(DownloadCUG::kColName, Finished()->RowOfTask(91), &text));
    EXPECT_EQ(text, name);
    EXPECT_FALSE(Finished()->OnHint(DownloadCUG::kColName, Finished()->RowOfTask(92) + 1, &text));
}

TEST_F(DownloadListsTest, RowButtonsOpenTheFolderQuotedAndShowTheirHints) {
    std::wstring package = AddTask(70, DL_DOWNLOADED, "/a.apk");
    Reload();
    long row = Finished()->RowOfTask(70);
    Click(Finished(), DownloadCUG::kColProgress, row);   // the finished list's folder button
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], L"/select,\"" + package + L"\"");
    EXPECT_TRUE(g_boxes.empty());
    DeleteFileW(package.c_str());
    Click(Finished(), DownloadCUG::kColProgress, row);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"本地文件已被删除，请重新下载。");

    struct Hint {
        int col;
        const wchar_t* text;
    } hints[] = {{DownloadCUG::kColAction, L"安装应用到手机"},
                 {DownloadCUG::kColState, L"删除电脑上已下载的应用"},
                 {DownloadCUG::kColProgress, L"打开应用所在的文件夹"},
                 {DownloadCUG::kColButton11, L"试玩本机下载好的游戏"}};
    for (const Hint& h : hints) {
        std::wstring text;
        EXPECT_TRUE(Finished()->OnHint(h.col, row + 1, &text));
        EXPECT_EQ(text, h.text);
    }
    std::wstring none;
    EXPECT_FALSE(Finished()->OnHint(DownloadCUG::kColName, row, &none));
}

// A package that a killed download had moved to its final name is checked
// at the next start on a worker: its row says so, also when its record says
// paused, and its buttons wait for the check (nothing to pause, resume or
// delete meanwhile); then it is a finished download.
TEST_F(DownloadListsTest, APackageLeftByAKillShowsItsCheckAndItsButtonsWait) {
    const std::string content = TestContent(300 * 1024, 6);
    AddTask(41, DL_PAUSED, "/left.apk");
    DlUpdateSizes(int64_t(content.size()), int64_t(content.size()), 41);
    WriteWholeFile(download_ + L"41.apk", content);

    StartDownloadManager();   // the check's end waits for this thread's messages
    Reload();
    long row = Active()->RowOfTask(41);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Active()->StatusOfRow(row), kCheckingStatusText);
    EXPECT_EQ(Active()->ProgressOfRow(row), 100);
    EXPECT_EQ(Active()->StateOfRow(row), DL_DOWNLOADING);
    Click(Active(), DownloadCUG::kColAction, row);
    Click(Active(), DownloadCUG::kColCheck, row);
    Active()->StartAllTicked();
    Click(Active(), DownloadCUG::kColButton11, row);   // delete: refused
    EXPECT_TRUE(g_activeRequests.empty());
    EXPECT_EQ(StateOf(41), DL_PAUSED);
    EXPECT_EQ(Active()->StatusOfRow(Active()->RowOfTask(41)), kCheckingStatusText);

    ASSERT_TRUE(PumpUntil([&] { return Finished()->RowOfTask(41) >= 0 && Active()->RowOfTask(41) < 0; }));
    EXPECT_EQ(StateOf(41), DL_DOWNLOADED);
    EXPECT_EQ(LocalFileOf(41), WideToUtf8(download_ + L"41.apk"));
    EXPECT_EQ(ReadWholeFile(download_ + L"41.apk"), content);
}

// A partial file a resume finds already whole (the server answers 416) is
// checked like any finished body: its row says so with a full bar and a
// pause button, its record says downloading, and a pause stops the check.
TEST_F(DownloadListsTest, ACheckedPackageShowsItsCheckAndAPauseReachesIt) {
    const std::string content = TestContent(300 * 1024, 5);
    server_.AddFile("/whole.apk", content);
    std::wstring partial = AddTask(31, DL_PAUSED, "/whole.apk", L"游戏", content);
    DlUpdateSizes(int64_t(content.size()), int64_t(content.size()), 31);
    // The worker waits at the check's start until the test lets it go.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int watcher = g_downloadTasks.AddStepWatcher([go](uint16_t, Code code, const TaskProgress&) {
        if (code == Code::DL_CHECKING) WaitForSingleObject(go, 30000);
    });
    Reload();
    long row = Active()->RowOfTask(31);
    ASSERT_GE(row, 0);
    Click(Active(), DownloadCUG::kColAction, row);
    ASSERT_TRUE(WaitForStatus(31, kCheckingStatusText));
    row = Active()->RowOfTask(31);
    EXPECT_EQ(Active()->ProgressOfRow(row), 100);
    EXPECT_EQ(Active()->StateOfRow(row), DL_DOWNLOADING);   // its button pauses
    EXPECT_FALSE(Active()->IsBusy(row));
    EXPECT_EQ(StateOf(31), DL_DOWNLOADING);
    Reload();   // rebuilt meanwhile, the row still says what happens
    EXPECT_TRUE(WaitForStatus(31, kCheckingStatusText));
    row = Active()->RowOfTask(31);
    EXPECT_EQ(Active()->ProgressOfRow(row), 100);

    Click(Active(), DownloadCUG::kColAction, row);
    EXPECT_TRUE(Active()->IsBusy(row));
    SetEvent(go);
    EXPECT_TRUE(WaitForStatus(31, L"已暂停"));
    ASSERT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
    EXPECT_EQ(StateOf(31), DL_PAUSED);
    EXPECT_EQ(ReadWholeFile(partial), content);
    g_downloadTasks.RemoveStepWatcher(watcher);
    CloseHandle(go);

    Click(Active(), DownloadCUG::kColAction, Active()->RowOfTask(31));
    ASSERT_TRUE(PumpUntil([&] { return Finished()->RowOfTask(31) >= 0 && Active()->RowOfTask(31) < 0; }));
    EXPECT_EQ(ReadWholeFile(download_ + L"31.apk"), content);
    EXPECT_EQ(StateOf(31), DL_DOWNLOADED);
}
