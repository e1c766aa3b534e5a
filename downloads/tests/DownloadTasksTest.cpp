#include <objidl.h>

#include <gdiplus.h>

#include <set>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "ResumeTag.h"
#include "TaskIcon.h"
#include "TextConvert.h"

namespace {

const std::string kPackage = TestContent(200 * 1024, 7);

int g_boxes = 0;
std::wstring g_boxText;
int WINAPI CountBox(HWND, const wchar_t* text, const wchar_t*, UINT) {
    ++g_boxes;
    g_boxText = text;
    return IDOK;
}

class DownloadTasksTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        g_threadPool.Create(10);
        g_downloadMessageBox = CountBox;
        g_boxes = 0;
        g_activeListWnd = NoteWindow();
        SetDownloadFinishedHandler([this](uint16_t id, const std::wstring& path) {
            finished_.push_back({id, path});
        });
        server_.AddFile("/game.apk", kPackage);
    }
    void TearDown() override {
        EXPECT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
        g_activeListWnd = nullptr;
        SetDownloadFinishedHandler(nullptr);
        DownloadTest::TearDown();
    }
    bool Download(const std::wstring& url, const std::wstring& package = L"com.example.game",
                  const std::wstring& icon = L"", const std::wstring& appName = L"游戏") {
        return StartDownload({icon, url, L"game.apk", appName, L"1.0", package}, nullptr);
    }
    bool WaitForAll() { return PumpUntil([] { return g_activeRequests.empty(); }); }

    std::vector<std::pair<uint16_t, std::wstring>> finished_;
};

} // namespace

TEST_F(DownloadTasksTest, DownloadsOnThePoolAndFreesItsSlot) {
    ASSERT_TRUE(Download(server_.Url("/game.apk")));
    ASSERT_EQ(g_activeRequests.size(), 1u);
    uint16_t id = g_activeRequests[0]->GetLookupId();
    EXPECT_NE(id, 0);
    ASSERT_TRUE(WaitForAll());

    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_EQ(finished_[0].first, id);
    EXPECT_EQ(finished_[0].second, download_ + L"game.apk");
    EXPECT_EQ(ReadWholeFile(download_ + L"game.apk"), kPackage);
    EXPECT_EQ(StateOf(id), DL_DOWNLOADED);
    EXPECT_EQ(FindNote(Code::DL_DONE)->taskId, id);
}

TEST_F(DownloadTasksTest, AnUnsupportedAddressGivesItsSlotBack) {
    ASSERT_TRUE(Download(L"ftp://127.0.0.1/game.apk"));
    ASSERT_TRUE(WaitForAll());
    EXPECT_TRUE(finished_.empty());
    EXPECT_EQ(NoteCodes(), std::vector<Code>{Code::DL_ERR_NOT_URL});
}

TEST_F(DownloadTasksTest, TheEleventhDownloadIsRefusedWithAMessage) {
    std::vector<CRWDownFile*> placeholders;
    for (int i = 0; i < 9; ++i) placeholders.push_back(new CRWDownFile(nullptr, 0, false));
    g_activeRequests = placeholders;
    EXPECT_TRUE(Download(server_.Url("/game.apk")));   // the tenth
    EXPECT_EQ(g_boxes, 0);
    EXPECT_EQ(g_activeRequests.size(), 10u);
    EXPECT_FALSE(Download(server_.Url("/game.apk"), L"com.example.other"));
    EXPECT_EQ(g_boxes, 1);
    EXPECT_NE(g_boxText.find(L"当前已有10个应用APP正在下载"), std::wstring::npos);
    EXPECT_EQ(g_activeRequests.size(), 10u);
    EXPECT_EQ(DlCountByPackage(L"com.example.other"), 0);

    EXPECT_TRUE(PumpUntil([] { return g_activeRequests.size() == 9; }));
    for (auto* placeholder : placeholders) delete placeholder;
    g_activeRequests.clear();
}

// An upgrade (the same package again) replaces the older record, and its
// package once the new one is whole: one file per package, under its name.
TEST_F(DownloadTasksTest, TheSamePackageAgainReplacesItsRecordAndItsFile) {
    ASSERT_TRUE(Download(server_.Url("/game.apk")));
    uint16_t first = g_activeRequests[0]->GetLookupId();
    ASSERT_TRUE(WaitForAll());
    const std::string newer = TestContent(150 * 1024, 8);
    server_.AddFile("/game.apk", newer);
    ASSERT_TRUE(Download(server_.Url("/game.apk")));
    uint16_t second = g_activeRequests[0]->GetLookupId();
    ASSERT_TRUE(WaitForAll());

    EXPECT_NE(first, second);
    EXPECT_EQ(DlCountByPackage(L"com.example.game"), 1);
    EXPECT_EQ(StateOf(first), -1);
    EXPECT_EQ(StateOf(second), DL_DOWNLOADED);
    EXPECT_EQ(LocalFileOf(second), WideToUtf8(download_ + L"game.apk"));
    EXPECT_TRUE(ReadWholeFile(download_ + L"game.apk") == newer);
    EXPECT_FALSE(FileExists(download_ + L"game(2).apk"));
}

// The same package again while an upgrade of it runs or waits paused: the
// new task takes over that partial file and its name, continues it, and
// replaces the older package once whole. No file stays without a record.
TEST_F(DownloadTasksTest, TheSamePackageAgainContinuesWhatIsAlreadyThere) {
    const std::string older = TestContent(100 * 1024, 11), newer = TestContent(400 * 1024, 12);
    const std::wstring package = download_ + L"up.apk", partial = package + L".df!";
    const DownloadTaskInfo link{L"", server_.Url("/up.apk"), L"up.apk", L"升级", L"2.0", L"com.example.up"};
    CreateDirectoryW(download_.c_str(), nullptr);
    auto downloadedOnce = [&] {
        uint16_t id = g_activeRequests.empty() ? 0 : g_activeRequests.back()->GetLookupId();
        ASSERT_TRUE(WaitForAll());
        EXPECT_EQ(DlCountByPackage(L"com.example.up"), 1);
        EXPECT_EQ(StateOf(id), DL_DOWNLOADED);
        EXPECT_EQ(LocalFileOf(id), WideToUtf8(package));
        EXPECT_TRUE(ReadWholeFile(package) == newer);
        EXPECT_EQ(FilesIn(download_), std::vector<std::wstring>{L"up.apk"});
        auto requests = server_.RequestsFor("/up.apk");
        ASSERT_FALSE(requests.empty());
        EXPECT_NE(requests.back().headers["range"], "") << "continued";
    };

    // Running: the installed older version is upgraded, and while that runs
    // the upgrade is asked for again.
    WriteWholeFile(package, older);
    DlInsertTask(L"", L"up.apk", L"升级", L"1.0", link.downloadUrl, L"com.example.up", 7, package);
    DlSetStateInstalled(7);
    server_.AddFile("/up.apk", newer, {.bytesPerSecond = 100 * 1024});
    ASSERT_TRUE(StartDownload(link, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return GetFileLength(partial) >= 60 * 1024; }));
    server_.SetBehavior("/up.apk", {});
    ASSERT_TRUE(StartDownload(link, nullptr));
    downloadedOnce();

    // Paused: what a paused upgrade left (its partial file and tag, the
    // older package) is taken over by the same link again.
    CppSQLite3Query left = DlQueryIdByPackage(L"com.example.up");
    ASSERT_FALSE(left.eof());
    auto previous = static_cast<uint16_t>(left.getIntField(0));
    left.finalize();
    DlDeleteTask(previous);
    WriteWholeFile(package, older);
    WriteWholeFile(partial, newer.substr(0, 150000));
    WriteResumeTag(partial, {Utf8ToWide(server_.Etag("/up.apk"))});
    DlInsertTask(L"", L"up.apk", L"升级", L"2.0", link.downloadUrl, L"com.example.up", 8, partial);
    DlUpdateFileSize(int64_t(newer.size()), 8);
    DlSetPausedWithSize(150000, 8);
    server_.ClearRequests();
    ASSERT_TRUE(StartDownload(link, nullptr));
    downloadedOnce();
    EXPECT_EQ(server_.RequestsFor("/up.apk").at(0).headers["range"], "bytes=150000-");
}

// A link of a paused task whose server cannot be reached: the new record
// keeps the size the replaced one knew while it continues its partial file.
TEST_F(DownloadTasksTest, ALinkOfAPausedTaskKeepsItsSize) {
    TestHttpServer gone;
    ASSERT_TRUE(gone.Start());
    std::wstring closed = gone.Url("/game.apk");
    gone.Stop();
    CreateDirectoryW(download_.c_str(), nullptr);
    std::wstring partial = download_ + L"game.apk.df!";
    WriteWholeFile(partial, kPackage.substr(0, 70000));
    DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", closed, L"com.example.game", 9, partial);
    DlUpdateFileSize(int64_t(kPackage.size()), 9);
    DlSetPausedWithSize(70000, 9);

    ASSERT_TRUE(Download(closed));
    uint16_t id = g_activeRequests[0]->GetLookupId();
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ(StateOf(id), DL_PAUSED);
    EXPECT_EQ(DlGetFileSize(id), int64_t(kPackage.size()));
    EXPECT_EQ(DownSizeOf(id), 70000);
    EXPECT_EQ(ReadWholeFile(partial), kPackage.substr(0, 70000));
}

TEST_F(DownloadTasksTest, TaskIdsAreNeverZeroNorTaken) {
    std::set<uint16_t> taken;
    for (uint16_t id = 1; id <= 300; ++id) {
        DlInsertTask(L"", L"a.apk", L"a", L"1", L"http://x/a.apk", L"p", id, L"");
        taken.insert(id);
    }
    for (int i = 0; i < 2000; ++i) {
        uint16_t id = NewTaskId();
        EXPECT_NE(id, 0);
        EXPECT_EQ(taken.count(id), 0u) << id;
    }
}

TEST_F(DownloadTasksTest, TheIconIsFetchedAndConvertedTo40By40Png) {
    server_.AddFile("/icon.png", MakePicture(96, 64, L"image/png"));
    std::wstring appName = L"图标游戏" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(Download(server_.Url("/game.apk"), L"com.example.game", server_.Url("/icon.png"), appName));
    uint16_t id = g_activeRequests[0]->GetLookupId();
    ASSERT_TRUE(WaitForAll());
    // The icon comes on its own, once the record exists.
    auto iconOf = [id] {
        LockGuard lock(DownloadRecordLock);
        CppSQLite3Query row =
            DownloadRecordDb.execQuery("select iconurl from downloadtable where dlfileid = ?;", {int64_t(id)});
        return row.eof() ? std::wstring() : Utf8ToWide(row.getStringField(0));
    };
    ASSERT_TRUE(PumpUntil([&] { return !iconOf().empty(); }));
    EXPECT_EQ(iconOf(), L"tools\\icon\\" + appName + L".");

    std::wstring png = IconFolderPath() + appName + L".png";
    ULONG_PTR token;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
        Gdiplus::Bitmap icon(png.c_str());
        ASSERT_EQ(icon.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(icon.GetWidth(), 40u);
        EXPECT_EQ(icon.GetHeight(), 40u);
    }
    Gdiplus::GdiplusShutdown(token);
    DeleteFileW(png.c_str());
    DeleteFileW((IconFolderPath() + appName).c_str());
}

// An icon server that never answers: every link still gets its record and
// its download at once, and the icon holds no download slot.
TEST_F(DownloadTasksTest, AnIconServerThatNeverAnswersHoldsNothingUp) {
    TestHttpServer icons;   // a host of its own, as icons have
    ASSERT_TRUE(icons.Start());
    icons.AddFile("/icon.png", MakePicture(8, 8, L"image/png"), {.silent = true});
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i) {
            std::wstring package = L"com.example.g" + std::to_wstring(round * 10 + i);
            ASSERT_TRUE(Download(server_.Url("/game.apk"), package, icons.Url("/icon.png"))) << i;
        }
        EXPECT_EQ(g_boxes, 0);
        ASSERT_TRUE(WaitForAll());   // while the icon server still keeps silent
    }
    int count = 0;
    {
        LockGuard lock(DownloadRecordLock);
        count = DownloadRecordDb.execScalar("select count(*) from downloadtable where state = 2;");
    }
    EXPECT_EQ(count, 20);
}

TEST_F(DownloadTasksTest, AProgramFolderThatCannotBeWrittenIsSaidInABox) {
    std::wstring saved = DownloadFolderPath;
    WriteWholeFile(folder_ + L"blocked", "a file where the folder would go");
    DownloadFolderPath = folder_ + L"blocked\\download\\";
    EXPECT_FALSE(Download(server_.Url("/game.apk")));
    DownloadFolderPath = saved;
    EXPECT_EQ(g_boxes, 1);
    EXPECT_NE(g_boxText.find(L"下载目录无法写入"), std::wstring::npos);
    EXPECT_TRUE(g_activeRequests.empty());
    EXPECT_EQ(DlCountByPackage(L"com.example.game"), 0);
}

TEST_F(DownloadTasksTest, IconsAreConvertedOnlyForKnownLowerCaseExtensions) {
    std::wstring source = folder_ + L"picture";
    WriteWholeFile(source, MakePicture(50, 50, L"image/jpeg"));
    const struct { const wchar_t* extension; bool converted; } cases[] = {
        {L"jpg", true}, {L"JPG", false}, {L"bmp", false}, {L"http://host/icon", false}};
    for (const auto& c : cases) {
        std::wstring target = folder_ + L"icon.png";
        DeleteFileW(target.c_str());
        EXPECT_EQ(ConvertIconToPng(source, target, c.extension), c.converted) << c.extension;
        EXPECT_EQ(FileExists(target), c.converted) << c.extension;
    }
    WriteWholeFile(source, "not a picture");
    EXPECT_FALSE(ConvertIconToPng(source, folder_ + L"bad.png", L"png"));
    // Only web addresses are fetched; hostile app names stay in the icon folder.
    EXPECT_EQ(FetchTaskIcon(L"file:///C:/windows/win.ini", L"x"), L"");
    server_.AddFile("/i.png", MakePicture(8, 8, L"image/png"));
    EXPECT_EQ(FetchTaskIcon(server_.Url("/i.png"), L"..\\..\\up"), L"tools\\icon\\.._.._up.");
    DeleteFileW((IconFolderPath() + L".._.._up").c_str());
    DeleteFileW((IconFolderPath() + L".._.._up.png").c_str());
}

// The start's tidy-up may come after this run's first downloads (a link
// handed over while the program starts): it leaves them as they are. A task
// receiving bytes and one whose server has not answered yet (its partial
// file empty) keep downloading, and a new task that failed at once keeps the
// package of the older task it took over.
TEST_F(DownloadTasksTest, TheStartsTidyUpLeavesTheTasksThisRunHasTakenUp) {
    const std::string slow = TestContent(200 * 1024, 21), late = TestContent(100 * 1024, 22);
    server_.AddFile("/slow.apk", slow, {.bytesPerSecond = 100 * 1024});
    server_.AddFile("/late.apk", late, {.answerAfterMs = 3000});
    TestHttpServer gone;
    ASSERT_TRUE(gone.Start());
    const std::wstring unreachable = gone.Url("/three.apk");
    gone.Stop();
    // An older task of the third package, killed after its package took its name.
    CreateDirectoryW(download_.c_str(), nullptr);
    const std::wstring older = download_ + L"three.apk";
    WriteWholeFile(older, kPackage);
    DlInsertTask(L"", L"three.apk", L"三", L"1.0", unreachable, L"com.example.three", 9, older + L".df!");
    DlUpdateSizes(int64_t(kPackage.size()), int64_t(kPackage.size()), 9);

    ASSERT_TRUE(StartDownload({L"", server_.Url("/slow.apk"), L"slow.apk", L"慢", L"1.0", L"com.example.slow"}, nullptr));
    uint16_t running = g_activeRequests.back()->GetLookupId();
    ASSERT_TRUE(StartDownload({L"", server_.Url("/late.apk"), L"late.apk", L"迟", L"1.0", L"com.example.late"}, nullptr));
    uint16_t waiting = g_activeRequests.back()->GetLookupId();
    ASSERT_TRUE(StartDownload({L"", unreachable, L"three.apk", L"三", L"2.0", L"com.example.three"}, nullptr));
    uint16_t failed = g_activeRequests.back()->GetLookupId();
    const std::wstring slowPartial = download_ + L"slow.apk.df!", latePartial = download_ + L"late.apk.df!";
    ASSERT_TRUE(PumpUntil([&] {
        return GetFileLength(slowPartial) > 0 && FileExists(latePartial) && !FindActiveRequest(failed);
    }));
    ASSERT_EQ(GetFileLength(latePartial), 0);

    StartDownloadManager();
    EXPECT_EQ(StateOf(running), DL_DOWNLOADING);
    EXPECT_EQ(StateOf(waiting), DL_DOWNLOADING);
    EXPECT_EQ(DownSizeOf(running), 0);   // no size frozen while it runs
    EXPECT_TRUE(FileExists(latePartial));
    EXPECT_FALSE(IsCheckingLeftPackage(failed));
    EXPECT_EQ(StateOf(failed), DL_PAUSED);
    EXPECT_TRUE(ReadWholeFile(older) == kPackage);

    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ(StateOf(running), DL_DOWNLOADED);
    EXPECT_EQ(StateOf(waiting), DL_DOWNLOADED);
    EXPECT_TRUE(ReadWholeFile(download_ + L"slow.apk") == slow);
    EXPECT_TRUE(ReadWholeFile(download_ + L"late.apk") == late);
    EXPECT_TRUE(ReadWholeFile(older) == kPackage);
}
