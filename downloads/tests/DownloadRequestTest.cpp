#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadStates.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "PageRecordStates.h"
#include "ResumeTag.h"
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

constexpr uint16_t kId = 4321;
const std::string kPackage = TestContent(300 * 1024);

class DownloadRequestTest : public DownloadTest {
protected:
    std::wstring Final(const std::wstring& name = L"game.apk") { return download_ + name; }
    std::wstring Partial(const std::wstring& name = L"game.apk") { return Final(name) + L".df!"; }
    // A task whose record exists and whose partial file holds `partial`.
    int ResumeWith(const std::string& path, const std::string& partial) {
        CreateDirectoryW(download_.c_str(), nullptr);
        WriteWholeFile(Partial(), partial);
        // Kept as a download of the server's present file keeps it.
        WriteResumeTag(Partial(), {Utf8ToWide(server_.Etag(path.substr(0, path.find('?'))))});
        DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", server_.Url(path), L"com.example.game", kId, Partial());
        DlSetStatePaused(kId);
        CRWDownFile request(nullptr, kId, false);
        return RunRequest(request);
    }
};

} // namespace

TEST_F(DownloadRequestTest, CompletesANewTaskRenamingBeforeTheRecordSaysDownloaded) {
    server_.AddFile("/game.apk", kPackage);
    bool checkedAtDone = false;
    onNote_ = [&](const CapturedNote& note) {
        if (note.code != Code::DL_DONE) return;
        checkedAtDone = true;
        EXPECT_EQ(ReadWholeFile(Final()), kPackage);
        EXPECT_FALSE(FileExists(Partial()));
        EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
    };
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 0);

    EXPECT_TRUE(checkedAtDone);
    EXPECT_EQ(NoteCodes(), (std::vector<Code>{Code::DL_START, Code::DL_SIZE, Code::DL_RUNNING, Code::DL_CHECKING,
                                              Code::DL_DONE}));
    EXPECT_EQ(FindNote(Code::DL_START)->text, Partial());
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
    EXPECT_EQ(FindNote(Code::DL_DONE)->text, Final());
    EXPECT_EQ(notes_[notes_.size() - 3].code, Code::DL_PERCENT);
    EXPECT_EQ(notes_[notes_.size() - 3].value, 100);   // the last percentage, before the check
    for (auto& note : notes_) EXPECT_EQ(note.taskId, kId);
    EXPECT_EQ(LocalFileOf(kId), WideToUtf8(Final()));
    EXPECT_EQ(DownSizeOf(kId), int64_t(kPackage.size()));

    auto requests = server_.RequestsFor("/game.apk");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.count("range"), 0u);
    EXPECT_EQ(requests[0].headers["user-agent"], "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
}

// When "downloaded" cannot be recorded, the file goes back to the partial
// name the record still holds: resuming later finishes it without a byte
// fetched again.
TEST_F(DownloadRequestTest, ARecordThatCannotSayDownloadedStillMatchesTheDisk) {
    server_.AddFile("/game.apk", kPackage);
    auto records = [](const char* sql) {
        LockGuard guard(DownloadRecordLock);
        if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
        DownloadRecordDb.execDML(sql);
    };
    records("create trigger refuse_downloaded before update of state on downloadtable when new.state in (2, '2') "
            "begin select raise(abort, 'disk full'); end;");
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_OTHER);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_EQ(LocalFileOf(kId), WideToUtf8(Partial()));
    EXPECT_EQ(ReadWholeFile(Partial()), kPackage);
    EXPECT_EQ(DownSizeOf(kId), int64_t(kPackage.size()));
    EXPECT_FALSE(FileExists(Final()));

    records("drop trigger refuse_downloaded;");
    notes_.clear();
    CRWDownFile resumed(nullptr, kId, false);
    EXPECT_EQ(RunRequest(resumed), 0);
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
    EXPECT_EQ(server_.RequestsFor("/game.apk").back().headers["range"], "bytes=" + std::to_string(kPackage.size()) + "-");
}

TEST_F(DownloadRequestTest, ResumesFromThePartialFileWithARange) {
    server_.AddFile("/game.apk", kPackage);
    EXPECT_EQ(ResumeWith("/game.apk", kPackage.substr(0, 1000)), 0);

    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(FindNote(Code::DL_RESUME)->value, 1000);
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
    EXPECT_EQ(server_.RequestsFor("/game.apk").at(0).headers["range"], "bytes=1000-");
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
}

TEST_F(DownloadRequestTest, AServerIgnoringTheRangeNeverGetsItsBodyAppended) {
    server_.AddFile("/game.apk", kPackage, {.ranges = false});
    EXPECT_EQ(ResumeWith("/game.apk", kPackage.substr(0, 5000)), 0);
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
}

// Once every byte is there the file is checked, the task shown downloading
// meanwhile: also a partial file that a resume finds already whole.
TEST_F(DownloadRequestTest, APartialFileThatIsAlreadyWholeIsCheckedAsARunningTask) {
    server_.AddFile("/game.apk", kPackage);
    int stateWhileChecking = -1;
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_CHECKING) stateWhileChecking = StateOf(kId);
    };
    EXPECT_EQ(ResumeWith("/game.apk", kPackage), 0);   // the server answers 416
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
    EXPECT_EQ(NoteCodes(), (std::vector<Code>{Code::DL_START, Code::DL_RESUME, Code::DL_CHECKING, Code::DL_DONE}));
    EXPECT_EQ(stateWhileChecking, DL_DOWNLOADING);

    // A pause reaches the check: the file stays as it is, to be checked again.
    notes_.clear();
    DlDeleteTask(kId);
    DeleteFileW(Final().c_str());
    onNote_ = nullptr;
    CreateDirectoryW(download_.c_str(), nullptr);
    WriteWholeFile(Partial(), kPackage);
    DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", server_.Url("/game.apk"), L"com.example.game", kId, Partial());
    CRWDownFile request(nullptr, kId, false);
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_CHECKING) request.RequestPause();
    };
    EXPECT_EQ(RunRequest(request), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_PAUSED);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_EQ(ReadWholeFile(Partial()), kPackage);
}

TEST_F(DownloadRequestTest, ErrorAnswersAreNeverSavedAsAPackage) {
    server_.AddFile("/game.apk", kPackage);
    const std::string paths[] = {"/missing.apk", "/game.apk?status=500", "/game.apk?status=403"};
    for (const auto& path : paths) {
        notes_.clear();
        EXPECT_EQ(ResumeWith(path, kPackage.substr(0, 700)), 1) << path;
        EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK) << path;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << path;
        EXPECT_FALSE(FileExists(Final())) << path;
        EXPECT_EQ(ReadWholeFile(Partial()), kPackage.substr(0, 700)) << path;   // kept, untouched
        DlDeleteTask(kId);
    }
}

// A server that goes silent with the connection open counts as broken too,
// once nothing has arrived for the stall limit.
TEST_F(DownloadRequestTest, ABrokenConnectionResumesFromWhatArrived) {
    SetDownloadStallLimitForTests(1500);
    const struct { const char* path; HttpBehavior fault; } cases[] = {
        {"/reset.apk", {.resetAfter = 100000, .faultTimes = 1}},
        {"/cut.apk", {.truncateAfter = 100000, .faultTimes = 2}},
        {"/stall.apk", {.stallAfter = 100000, .faultTimes = 1}},
    };
    for (const auto& c : cases) {
        server_.AddFile(c.path, kPackage, c.fault);
        std::wstring name = Utf8ToWide(c.path + 1);
        EXPECT_EQ(RunNewTask(kId, server_.Url(c.path), name), 0) << c.path;
        EXPECT_EQ(ReadWholeFile(Final(name)), kPackage) << c.path;
        EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
        auto requests = server_.RequestsFor(c.path);
        ASSERT_GE(requests.size(), 2u) << c.path;
        EXPECT_EQ(requests[0].headers.count("range"), 0u);
        EXPECT_EQ(requests[1].headers["range"].substr(0, 6), "bytes=");
        EXPECT_NE(requests[1].headers["range"], "bytes=0-");
        DlDeleteTask(kId);
    }
    SetDownloadStallLimitForTests(0);
}

TEST_F(DownloadRequestTest, AConnectionThatAlwaysBreaksEndsPausedWithTheDataKept) {
    server_.AddFile("/game.apk", kPackage, {.resetAfter = 0});
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_LE(server_.RequestsFor("/game.apk").size(), 4u);
}

TEST_F(DownloadRequestTest, UnsupportedAddressesEndWithAnError) {
    for (const wchar_t* url : {L"ftp://127.0.0.1/game.apk", L"file:///C:/windows/win.ini", L"not an address",
                               L"javascript:alert(1)", L""}) {
        notes_.clear();
        EXPECT_EQ(RunNewTask(kId, url, L"game.apk"), 1) << url;
        EXPECT_EQ(NoteCodes(), std::vector<Code>{Code::DL_ERR_NOT_URL}) << url;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << url;
        EXPECT_EQ(g_downloadTasks.Failure(kId), Code::DL_ERR_NOT_URL) << url;   // the lists show why after a reload too
        EXPECT_FALSE(FileExists(Partial())) << url;
        DlDeleteTask(kId);
    }
}

TEST_F(DownloadRequestTest, APauseStopsBeforeTheNextReadAndKeepsThePartialFile) {
    server_.AddFile("/game.apk", kPackage);
    CreateDirectoryW(download_.c_str(), nullptr);
    WriteWholeFile(Partial(), kPackage.substr(0, 2048));
    DownloadTaskInfo info{L"", server_.Url("/game.apk"), L"game.apk", L"游戏", L"1.0", L"com.example.game"};
    CRWDownFile request(&info, kId, true);
    request.RequestPause();
    EXPECT_EQ(RunRequest(request), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_PAUSED);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(kId), 2048);
    EXPECT_EQ(ReadWholeFile(Partial()), kPackage.substr(0, 2048));
}

TEST_F(DownloadRequestTest, OutsideFileNamesStayInTheDownloadFolder) {
    server_.AddFile("/game.apk", kPackage);
    const struct { const wchar_t* name; const wchar_t* stored; } cases[] = {
        {L"..\\..\\evil.apk", L".._.._evil.apk"},
        {L"C:\\evil.apk", L"C__evil.apk"},
        {L"NUL", L"_NUL.apk"},
        {L"..", L"com.example.game.apk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), c.name), 0) << c.name;
        EXPECT_EQ(ReadWholeFile(download_ + c.stored), kPackage) << c.name;
        DlDeleteTask(kId);
    }
}

// The same package downloaded again while its older task still runs: the
// older record gives way (as a new link makes it), and the new request waits
// until the older one has let go of the partial file, then continues it.
TEST_F(DownloadRequestTest, OneRequestWritesAPartialFileAtATime) {
    server_.AddFile("/game.apk", kPackage, {.bytesPerSecond = 200 * 1024});
    DownloadTaskInfo info{L"", server_.Url("/game.apk"), L"game.apk", L"游戏", L"1.0", L"com.example.game"};
    CRWDownFile first(&info, 1001, true);
    std::thread worker([&] { first.Execute(); });
    while (GetFileLength(Partial()) < 50 * 1024) Sleep(20);
    DlDeleteTask(1001);

    CRWDownFile second(&info, 1002, true);
    std::thread pauser([&] {
        Sleep(700);
        first.RequestPause();
    });
    EXPECT_EQ(RunRequest(second), 0);
    worker.join();
    pauser.join();
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    ASSERT_TRUE(FindNote(Code::DL_RESUME));
    EXPECT_GE(FindNote(Code::DL_RESUME)->value, 50 * 1024);
}

TEST_F(DownloadRequestTest, PackageFileNamesAreSafeAndEndInApk) {
    const struct { const wchar_t* name; const wchar_t* package; const wchar_t* file; } cases[] = {
        {L"game.apk", L"p", L"game.apk"},           {L"game.APK", L"p", L"game.APK"},
        {L"game", L"p", L"game.apk"},               {L"setup.exe", L"p", L"setup.exe.apk"},
        {L"game.apk.", L"p", L"game.apk"},          {L"..\\..\\x.bat", L"p", L".._.._x.bat.apk"},
        {L"", L"com.example.game", L"com.example.game.apk"}, {L"..", L"", L"package.apk"},
        {L"CON", L"p", L"_CON.apk"},
    };
    for (const auto& c : cases) EXPECT_EQ(CRWDownFile::PackageFileName(c.name, c.package), c.file) << c.name;
}

// Two packages whose links name the same file: each task owns its own file,
// so neither replaces the other's package nor continues its partial file.
TEST_F(DownloadRequestTest, EachTaskOwnsItsFile) {
    const std::string first = TestContent(120 * 1024, 21), second = TestContent(90 * 1024, 22);
    server_.AddFile("/a.apk", first);
    server_.AddFile("/b.apk", second);
    EXPECT_EQ(RunNewTask(1, server_.Url("/a.apk"), L"game.apk", L"com.example.a"), 0);
    EXPECT_EQ(RunNewTask(2, server_.Url("/b.apk"), L"GAME.apk", L"com.example.b"), 0);
    EXPECT_EQ(ReadWholeFile(Final()), first);
    EXPECT_EQ(ReadWholeFile(Final(L"GAME(2).apk")), second);
    EXPECT_EQ(LocalFileOf(2), WideToUtf8(Final(L"GAME(2).apk")));

    // A paused task's partial file is its own as well.
    const std::string part = first.substr(0, 5000);
    WriteWholeFile(Partial(L"other.apk"), part);
    DlInsertTask(L"", L"other.apk", L"甲", L"1.0", server_.Url("/a.apk"), L"com.example.c", 3, Partial(L"other.apk"));
    DlSetStatePaused(3);
    EXPECT_EQ(RunNewTask(4, server_.Url("/b.apk"), L"other.apk", L"com.example.d"), 0);
    EXPECT_EQ(ReadWholeFile(Partial(L"other.apk")), part);
    EXPECT_EQ(ReadWholeFile(Final(L"other(2).apk")), second);
    // The record keeps the name the page gave: the page asks by it.
    EXPECT_FALSE(IsPackageOffered(L"GAME.apk", L"1.0"));
}

// The server's file changes between the first request and the resume: the
// If-Range of the resume gets the whole new file, never a mix of both.
TEST_F(DownloadRequestTest, AFileChangedOnTheServerIsFetchedAnewOnResume) {
    const std::string before = TestContent(300 * 1024, 31), after = TestContent(280 * 1024, 32);
    server_.AddFile("/game.apk", before, {.truncateAfter = 100000, .faultTimes = 1});
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_RUNNING && server_.RequestsFor("/game.apk").size() == 1)
            server_.AddFile("/game.apk", after);   // a new version, with a new ETag
    };
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 0);
    EXPECT_EQ(ReadWholeFile(Final()), after);
    EXPECT_EQ(DownSizeOf(kId), int64_t(after.size()));
    auto requests = server_.RequestsFor("/game.apk");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers["range"], "bytes=100000-");
    EXPECT_FALSE(requests[1].headers["if-range"].empty());
    EXPECT_FALSE(FileExists(Partial() + L".tag"));   // nothing is left beside the package

    // The same version resumes from where it stopped.
    notes_.clear();
    server_.ClearRequests();
    onNote_ = nullptr;
    server_.AddFile("/same.apk", before, {.truncateAfter = 100000, .faultTimes = 1});
    EXPECT_EQ(RunNewTask(kId + 1, server_.Url("/same.apk"), L"same.apk"), 0);
    EXPECT_EQ(ReadWholeFile(Final(L"same.apk")), before);
    EXPECT_EQ(server_.RequestsFor("/same.apk").size(), 2u);
}

TEST_F(DownloadRequestTest, RedirectsAreFollowedAndALoopCostsFewRequests) {
    server_.AddFile("/game.apk", kPackage);
    server_.AddFile("/moved.apk", "", {.redirectTo = "/game.apk"});
    EXPECT_EQ(RunNewTask(kId, server_.Url("/moved.apk"), L"game.apk"), 0);
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);

    notes_.clear();
    server_.AddFile("/loop.apk", "", {.redirectTo = "/loop.apk"});
    EXPECT_EQ(RunNewTask(kId + 1, server_.Url("/loop.apk"), L"loop.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK);
    EXPECT_EQ(StateOf(kId + 1), DL_PAUSED);
    EXPECT_LE(server_.RequestsFor("/loop.apk").size(), 11u);

    // A redirect to what is no web address: the address is not valid.
    notes_.clear();
    server_.AddFile("/elsewhere.apk", "", {.redirectTo = "ftp://127.0.0.1/game.apk"});
    EXPECT_EQ(RunNewTask(kId + 2, server_.Url("/elsewhere.apk"), L"elsewhere.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NOT_URL);
    EXPECT_EQ(g_downloadTasks.Failure(kId + 2), Code::DL_ERR_NOT_URL);
}

// A write that finds the disk full says so; other write errors are file errors.
TEST(DownloadWriteFailure, AFullDiskIsToldApart) {
    EXPECT_EQ(WriteFailure(ERROR_DISK_FULL), Code::DL_ERR_DISK_FULL);
    EXPECT_EQ(WriteFailure(ERROR_HANDLE_DISK_FULL), Code::DL_ERR_DISK_FULL);
    EXPECT_EQ(WriteFailure(ERROR_ACCESS_DENIED), Code::DL_ERR_FILE);
    EXPECT_EQ(WriteFailure(ERROR_SUCCESS), Code::DL_ERR_FILE);   // a short write
}

// An answer of 200 whose body is no package (an error page, a compressed
// body) fails the task, and nothing of it is kept.
TEST_F(DownloadRequestTest, ABodyThatIsNoPackageNeverCountsAsFinished) {
    const std::string page = "<html><body>Service temporarily closed</body></html>\n";
    const struct { const char* path; std::string body; HttpBehavior behavior; } cases[] = {
        {"/page.apk", page, {}},
        {"/gzip.apk", std::string("\x1f\x8b\x08\x00", 4) + TestContent(2000).substr(4), {.contentEncoding = "gzip"}},
        {"/zipped.apk", kPackage, {.contentEncoding = "gzip"}},
    };
    for (const auto& c : cases) {
        notes_.clear();
        server_.AddFile(c.path, c.body, c.behavior);
        std::wstring name = Utf8ToWide(c.path + 1);
        EXPECT_EQ(RunNewTask(kId, server_.Url(c.path), name), 1) << c.path;
        EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NOT_PACKAGE) << c.path;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << c.path;
        EXPECT_EQ(g_downloadTasks.Failure(kId), Code::DL_ERR_NOT_PACKAGE) << c.path;
        EXPECT_FALSE(FileExists(Final(name))) << c.path;
        EXPECT_FALSE(FileExists(Partial(name))) << c.path;
        DlDeleteTask(kId);
    }
}

// A pause is honoured while the server keeps silent, while the body stalls
// and while the request waits to try again: the stall limit (30 s) is far.
TEST_F(DownloadRequestTest, APauseStopsTheDownloadInEveryState) {
    server_.AddFile("/silent.apk", kPackage, {.silent = true});
    server_.AddFile("/stalled.apk", kPackage, {.stallAfter = 50000});
    server_.AddFile("/broken.apk", kPackage, {.resetAfter = 0});
    for (const char* path : {"/silent.apk", "/stalled.apk", "/broken.apk"}) {
        notes_.clear();
        DownloadTaskInfo info{L"", server_.Url(path), Utf8ToWide(path + 1), L"游戏", L"1.0", L"com.example.game"};
        CRWDownFile request(&info, kId, true);
        NoteWindow();
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            request.Execute();
            ended = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return !server_.RequestsFor(path).empty(); })) << path;
        if (std::string(path) == "/stalled.apk") {
            EXPECT_TRUE(PumpUntil([&] { return FindNote(Code::DL_RUNNING) != nullptr; }));
        }
        request.RequestPause();
        EXPECT_TRUE(PumpUntil([&] { return ended.load(); }, 60000)) << path;
        worker.join();
        // Its last note may still wait in the queue when the worker ends.
        PumpUntil([&] { return FindNote(Code::DL_PAUSED) != nullptr; }, 5000);
        EXPECT_EQ(NoteCodes().back(), Code::DL_PAUSED) << path;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << path;
        DlDeleteTask(kId);
    }
}

// Sizes of 4 GiB and more: the record and the task model hold the full
// size, and the size text is right.
TEST_F(DownloadRequestTest, SizesOf4GiBAndMoreStayWhole) {
    constexpr int64_t kHuge = 5000000000LL;
    server_.AddMadeUpFile("/huge.apk", kHuge);
    DownloadTaskInfo info{L"", server_.Url("/huge.apk"), L"huge.apk", L"游戏", L"1.0", L"com.example.huge"};
    CRWDownFile request(&info, kId, true);
    int64_t recordedAtNote = 0;
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_SIZE) recordedAtNote = DlGetFileSize(kId);
        if (note.code == Code::DL_RUNNING) request.RequestPause();
    };
    EXPECT_EQ(RunRequest(request), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_PAUSED);
    EXPECT_EQ(recordedAtNote, kHuge);
    EXPECT_EQ(DlGetFileSize(kId), kHuge);
    EXPECT_EQ(g_downloadTasks.Progress(kId).total, kHuge);
    EXPECT_EQ(DownloadSizeText(kHuge), L"4768.37M");
    EXPECT_EQ(DownloadSizeText(6LL << 30), L"6144.00M");
}

// A body that ends short of the package while its framing looks complete
// (a chunked body without its last chunk, a malformed chunk, a length below
// the body's) is fetched once more from its start; twice short, it is
// removed and the task says why.
TEST_F(DownloadRequestTest, OnlyAWholePackageIsEverRecordedAsDownloaded) {
    const struct { const char* path; HttpBehavior fault; } cases[] = {
        {"/cut.apk", {.truncateAfter = 150000, .chunked = true}},
        {"/badchunk.apk", {.chunked = true, .badChunkAfter = 150000}},
        {"/short.apk", {.lengthShortBy = 1000}},
    };
    for (const auto& c : cases) {
        std::wstring name = Utf8ToWide(c.path + 1);
        HttpBehavior once = c.fault;
        once.faultTimes = 1;
        server_.AddFile(c.path, kPackage, once);
        notes_.clear();
        EXPECT_EQ(RunNewTask(kId, server_.Url(c.path), name), 0) << c.path;
        EXPECT_EQ(ReadWholeFile(Final(name)), kPackage) << c.path;
        EXPECT_EQ(StateOf(kId), DL_DOWNLOADED) << c.path;
        auto requests = server_.RequestsFor(c.path);
        ASSERT_GE(requests.size(), 2u) << c.path;
        EXPECT_EQ(requests.back().headers.count("range"), 0u) << c.path;   // from its start
        DlDeleteTask(kId);
        DeleteFileW(Final(name).c_str());

        server_.AddFile(c.path, kPackage, c.fault);
        notes_.clear();
        EXPECT_EQ(RunNewTask(kId, server_.Url(c.path), name), 1) << c.path;
        std::vector<Code> codes = NoteCodes();
        EXPECT_EQ(codes.back(), Code::DL_ERR_INCOMPLETE) << c.path;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), Code::DL_DONE), 0) << c.path;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << c.path;
        EXPECT_EQ(g_downloadTasks.Failure(kId), Code::DL_ERR_INCOMPLETE) << c.path;
        EXPECT_FALSE(FileExists(Final(name))) << c.path;
        EXPECT_FALSE(FileExists(Partial(name))) << c.path;
        DlDeleteTask(kId);
    }
}

// A package re-signed at the same size: the entries the same, only the
// signing block between them and the central directory differs.
static std::string SignedPackage(size_t size, char signature) {
    constexpr size_t kBlock = 64 * 1024;
    std::string zip = TestContent(size - kBlock, 61);
    size_t end = zip.size() - 22;
    uint32_t central = 0;
    memcpy(&central, zip.data() + end + 16, 4);
    zip.insert(central, std::string(kBlock, signature));
    central += kBlock;
    memcpy(zip.data() + end + kBlock + 16, &central, 4);
    return zip;
}

// Without ETag or Last-Modified nothing tells that the rest of a file is of
// the same file: the first part of one package and the rest of another,
// re-signed at the same size, would pass every check of the entries. The
// whole file comes again, in the same run and after the program ended.
TEST_F(DownloadRequestTest, WithoutAValidatorAResumeFetchesTheWholeFile) {
    const size_t size = 300 * 1024, cut = size - 100 - 32 * 1024;   // inside the signing block
    const std::string before = SignedPackage(size, 'A'), after = SignedPackage(size, 'B');
    server_.AddFile("/game.apk", before, {.truncateAfter = int64_t(cut), .faultTimes = 1, .noValidator = true});
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_RUNNING && server_.RequestsFor("/game.apk").size() == 1)
            server_.AddFile("/game.apk", after, {.noValidator = true});
    };
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 0);
    EXPECT_TRUE(ReadWholeFile(Final()) == after);
    auto requests = server_.RequestsFor("/game.apk");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.count("range"), 0u);

    onNote_ = nullptr;
    DlDeleteTask(kId);
    DeleteFileW(Final().c_str());
    server_.ClearRequests();
    EXPECT_EQ(ResumeWith("/game.apk", before.substr(0, cut)), 0);
    EXPECT_TRUE(ReadWholeFile(Final()) == after);
    ASSERT_EQ(server_.RequestsFor("/game.apk").size(), 1u);
    EXPECT_EQ(server_.RequestsFor("/game.apk")[0].headers.count("range"), 0u);
}

// A server or proxy that ignores If-Range answers the resume with the rest
// of a new version, re-signed at the same size (its entries would all
// check): its validator names another version, or none. Nothing of that
// answer is written; the whole new file comes again beside the partial file.
TEST_F(DownloadRequestTest, TheRestOfAnotherVersionIsNeverJoined) {
    const size_t size = 300 * 1024, cut = size - 100 - 32 * 1024;   // inside the signing block
    const std::string before = SignedPackage(size, 'A'), after = SignedPackage(size, 'B');
    const std::string monday = "Mon, 14 Dec 2026 08:00:00 GMT", tuesday = "Tue, 15 Dec 2026 08:00:00 GMT";
    const struct { const char* how; HttpBehavior first, next; } cases[] = {
        {"another ETag", {}, {}},
        {"another Last-Modified", {.noValidator = true, .lastModified = monday},
         {.noValidator = true, .lastModified = tuesday}},
        {"no validator", {}, {.noValidator = true}},
        // A date If-Range names both versions; the weak ETag tells them apart.
        {"another weak ETag, the same Last-Modified", {.lastModified = monday, .weakEtag = true},
         {.lastModified = monday, .weakEtag = true}},
    };
    for (const auto& c : cases) {
        HttpBehavior first = c.first, next = c.next;
        first.truncateAfter = int64_t(cut);
        first.faultTimes = 1;
        next.ignoreIfRange = true;
        server_.ClearRequests();
        server_.AddFile("/game.apk", before, first);
        notes_.clear();
        onNote_ = [&](const CapturedNote& note) {
            if (note.code == Code::DL_RUNNING && server_.RequestsFor("/game.apk").size() == 1)
                server_.AddFile("/game.apk", after, next);
        };
        EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 0) << c.how;
        onNote_ = nullptr;
        EXPECT_TRUE(ReadWholeFile(Final()) == after) << c.how;
        EXPECT_EQ(StateOf(kId), DL_DOWNLOADED) << c.how;
        auto requests = server_.RequestsFor("/game.apk");
        EXPECT_EQ(requests.size(), 3u) << c.how;
        if (requests.size() == 3) {
            EXPECT_EQ(requests[1].headers["range"], "bytes=" + std::to_string(cut) + "-") << c.how;
            EXPECT_EQ(requests[2].headers.count("range"), 0u) << c.how;
        }
        EXPECT_FALSE(FileExists(ResumeTagPath(Partial()))) << c.how;
        DlDeleteTask(kId);
        DeleteFileW(Final().c_str());
    }
}

// A whole new version comes for a partial file (its server changed it):
// whatever stops the program between the moves of the bytes and of their
// validators (here a tag file another program holds), the partial file keeps
// the validators of its own bytes or none. A mirror still serving the older
// version then never gets its rest joined to the new one's start.
TEST_F(DownloadRequestTest, APartialFileNeverKeepsTheValidatorOfOtherBytes) {
    const size_t size = 300 * 1024, cut = size - 100 - 32 * 1024;   // inside the signing block
    const std::string before = SignedPackage(size, 'A'), after = SignedPackage(size, 'B');
    server_.AddFile("/game.apk", before);
    const std::string older = server_.Etag("/game.apk");
    server_.AddFile("/game.apk", after, {.truncateAfter = int64_t(cut), .faultTimes = 1});
    CreateDirectoryW(download_.c_str(), nullptr);
    WriteWholeFile(Partial(), before.substr(0, 100 * 1024));
    WriteResumeTag(Partial(), {Utf8ToWide(older)});
    HANDLE held = CreateFileW(ResumeTagPath(Partial()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", server_.Url("/game.apk"), L"com.example.game", kId, Partial());
    DlSetStatePaused(kId);
    auto agree = [&] {
        std::string part = ReadWholeFile(Partial());
        return ReadResumeTag(Partial()).etag != Utf8ToWide(older) || before.compare(0, part.size(), part) == 0;
    };
    bool mirrored = false;
    onNote_ = [&](const CapturedNote&) {
        EXPECT_TRUE(agree());
        if (!mirrored && ReadWholeFile(Partial()) != before.substr(0, 100 * 1024)) {
            mirrored = true;   // the older version is served again, under its own ETag
            server_.AddFile("/game.apk", before, {.etag = older});
        }
    };
    CRWDownFile request(nullptr, kId, false);
    RunRequest(request);
    EXPECT_TRUE(agree());
    CloseHandle(held);

    onNote_ = nullptr;
    server_.AddFile("/game.apk", before, {.etag = older});
    CRWDownFile resumed(nullptr, kId, false);
    EXPECT_EQ(RunRequest(resumed), 0);
    EXPECT_TRUE(ReadWholeFile(Final()) == before);
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
}

// A resume answered with a whole body that is no package (a portal's or a
// login page) leaves the partial file as it was, and the row's bar keeps
// showing it; the task waits with a network error and continues it later.
TEST_F(DownloadRequestTest, APageInsteadOfTheRestLeavesThePartialFileAlone) {
    const std::string part = kPackage.substr(0, 120 * 1024);
    server_.AddFile("/game.apk", kPackage, {.status = 200});
    LPARAM highest = -1;
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_PERCENT) highest = std::max(highest, note.value);
    };
    EXPECT_EQ(ResumeWith("/game.apk", part), 1);
    onNote_ = nullptr;
    EXPECT_LE(highest, LPARAM(part.size() * 100 / kPackage.size()));
    EXPECT_EQ(FindNote(Code::DL_CHECKING), nullptr);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_EQ(ReadWholeFile(Partial()), part);
    EXPECT_EQ(DownSizeOf(kId), int64_t(part.size()));
    EXPECT_FALSE(FileExists(FreshBodyPath(Partial())));
    EXPECT_FALSE(FileExists(Final()));

    server_.SetBehavior("/game.apk", {});
    notes_.clear();
    CRWDownFile resumed(nullptr, kId, false);
    EXPECT_EQ(RunRequest(resumed), 0);
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(server_.RequestsFor("/game.apk").back().headers["range"], "bytes=" + std::to_string(part.size()) + "-");
}

// A link that fails before its first byte leaves no empty partial file.
TEST_F(DownloadRequestTest, AFailedLinkLeavesNoEmptyPartialFile) {
    server_.AddFile("/game.apk", kPackage, {.resetAfter = 0});
    TestHttpServer gone;
    ASSERT_TRUE(gone.Start());
    std::wstring closed = gone.Url("/game.apk");
    gone.Stop();
    for (const std::wstring& url : {server_.Url("/missing.apk"), server_.Url("/game.apk"), closed}) {
        notes_.clear();
        EXPECT_EQ(RunNewTask(kId, url, L"game.apk"), 1) << url;
        EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK) << url;
        EXPECT_FALSE(FileExists(Partial())) << url;
        EXPECT_EQ(DownSizeOf(kId), 0) << url;
        DlDeleteTask(kId);
    }
}

// Each byte of a slow link counts: a server sending 1 KB a second, in small
// pieces, or one that slows down after a fast first megabyte, never looks
// silent, whatever the stall limit beyond a second.
TEST_F(DownloadRequestTest, ASlowLinkDownloadsWhole) {
    SetDownloadStallLimitForTests(3000);
    const struct { const char* path; size_t size; HttpBehavior link; } cases[] = {
        {"/slow.apk", 8 * 1024, {.bytesPerSecond = 1024}},
        {"/burst.apk", 1400 * 1024, {.bytesPerSecond = 40 * 1024, .burstBytes = 1024 * 1024}},
    };
    for (const auto& c : cases) {
        const std::string package = TestContent(c.size, 51);
        server_.AddFile(c.path, package, c.link);
        std::wstring name = Utf8ToWide(c.path + 1);
        EXPECT_EQ(RunNewTask(kId, server_.Url(c.path), name), 0) << c.path;
        EXPECT_EQ(ReadWholeFile(Final(name)), package) << c.path;
        EXPECT_EQ(server_.RequestsFor(c.path).size(), 1u) << c.path;
        DlDeleteTask(kId);
    }
    SetDownloadStallLimitForTests(0);
}

// A download that fills the disk which also holds the record: the partial
// file gives back its last piece, so that the record says paused, with what
// the file holds and why. Needs a small disk of its own (a few megabytes),
// named by KORVESSA_SMALL_DISK (e.g. Z:\tmp\small on a tmpfs mounted there).
TEST_F(DownloadRequestTest, AFullDiskLeavesTheRecordPausedWithItsReason) {
    const wchar_t* small = _wgetenv(L"KORVESSA_SMALL_DISK");
    if (!small || !*small) GTEST_SKIP() << "KORVESSA_SMALL_DISK names no folder on a small disk";
    const std::wstring folder = std::wstring(small) + L"\\korvessa-full-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();
    }
    g_downloadRecordStore.Close();
    DownloadRecordPath = folder + L"dlrecords.db";
    DownloadFolderPath = folder + L"download\\";
    download_ = DownloadFolderPath;
    DlInsertTask(L"", L"other.apk", L"乙", L"1.0", server_.Url("/other.apk"), L"com.example.other", kId + 1, L"");

    // All but 400 KB of the disk taken; the package is larger.
    const std::wstring filler = folder + L"filler.bin";
    ULARGE_INTEGER free = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr));
    ASSERT_GT(free.QuadPart, 400u * 1024);
    WriteWholeFile(filler, std::string(static_cast<size_t>(free.QuadPart - 400 * 1024), 'f'));
    server_.AddFile("/game.apk", TestContent(1024 * 1024, 71));

    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_DISK_FULL);
    EXPECT_EQ(g_downloadTasks.Failure(kId), Code::DL_ERR_DISK_FULL);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_GT(GetFileLength(Partial()), 0);
    EXPECT_EQ(DownSizeOf(kId), GetFileLength(Partial()));

    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();
    }
    g_downloadRecordStore.Close();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
}
