/*
 * Runs CRWDownFile against a local test HTTP server and checks three things: the download record,
 * the partial (".df!") and final files, and the notes the request sends. ResumeWith seeds a paused
 * record and a partial file, then runs a request built from the record alone (null task info,
 * false flag); RunNewTask starts with nothing on disk. The cases cover completion order, a record
 * write that fails, ranged resumes, servers that ignore ranges or answer with errors, broken and
 * stalled connections, bad addresses, pauses, unsafe file names and two requests sharing one
 * partial file.
 */
#include <thread>

#include "DownloadRecords.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

// One task id for most cases; looping cases delete the record each round so the next round can
// insert it again.
constexpr uint16_t kId = 4321;
// 300 * 1024 = 307200 bytes, long enough to break at 100000 bytes and to need several reads.
const std::string kPackage = TestContent(300 * 1024);

class DownloadRequestTest : public DownloadTest {
protected:
    std::wstring Final(const std::wstring& name = L"game.apk") { return download_ + name; }
    // E.g. the partial for game.apk is download_ + "game.apk.df!".
    std::wstring Partial(const std::wstring& name = L"game.apk") { return Final(name) + L".df!"; }
    // A task whose record exists and whose partial file holds `partial`.
    int ResumeWith(const std::string& path, const std::string& partial) {
        CreateDirectoryW(download_.c_str(), nullptr);
        WriteWholeFile(Partial(), partial);
        DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", server_.Url(path), L"com.example.game", kId, Partial());
        DlSetStatePaused(kId);
        // With no task info, this request must take its address and partial path from the record
        // inserted above.
        CRWDownFile request(nullptr, kId, false);
        return RunRequest(request);
    }
};

} // namespace

TEST_F(DownloadRequestTest, CompletesANewTaskRenamingBeforeTheRecordSaysDownloaded) {
    server_.AddFile("/game.apk", kPackage);
    bool checkedAtDone = false;
    // Checked at the moment DL_DONE is sent: by then the file must already carry its final name
    // and the record must say downloaded.
    onNote_ = [&](const CapturedNote& note) {
        if (note.code != Code::DL_DONE) return;
        checkedAtDone = true;
        EXPECT_EQ(ReadWholeFile(Final()), kPackage);
        EXPECT_FALSE(FileExists(Partial()));
        EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
    };
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 0);

    EXPECT_TRUE(checkedAtDone);
    EXPECT_EQ(NoteCodes(), (std::vector<Code>{Code::DL_START, Code::DL_SIZE, Code::DL_RUNNING, Code::DL_DONE}));
    EXPECT_EQ(FindNote(Code::DL_START)->text, Partial());
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
    EXPECT_EQ(FindNote(Code::DL_DONE)->text, Final());
    // The note just before DL_DONE is the last DL_RUNNING, carrying 100.
    EXPECT_EQ(notes_[notes_.size() - 2].value, 100);   // the last percentage
    for (auto& note : notes_) EXPECT_EQ(note.taskId, kId);
    EXPECT_EQ(LocalFileOf(kId), WideToUtf8(Final()));
    EXPECT_EQ(DownSizeOf(kId), int64_t(kPackage.size()));

    auto requests = server_.RequestsFor("/game.apk");
    ASSERT_EQ(requests.size(), 1u);
    // A fresh task sends no Range header.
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
    // The trigger aborts any update that sets state to 2, written as either a number or text, so
    // only the request's final state write fails.
    records("create trigger refuse_downloaded before update of state on downloadtable when new.state in (2, '2') "
            "begin select raise(abort, 'disk full'); end;");
    // Returns 1 with the record paused, pointing at the partial name, and the whole body kept in
    // the partial file.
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
    // The resume asks for bytes from the end of the file, bytes=307200-, so nothing is fetched
    // twice.
    EXPECT_EQ(server_.RequestsFor("/game.apk").back().headers["range"], "bytes=" + std::to_string(kPackage.size()) + "-");
}

TEST_F(DownloadRequestTest, ResumesFromThePartialFileWithARange) {
    server_.AddFile("/game.apk", kPackage);
    // With 1000 bytes on disk: Range "bytes=1000-" and DL_RESUME 1000, while DL_SIZE still reports
    // the full 307200.
    EXPECT_EQ(ResumeWith("/game.apk", kPackage.substr(0, 1000)), 0);

    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(FindNote(Code::DL_RESUME)->value, 1000);
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
    EXPECT_EQ(server_.RequestsFor("/game.apk").at(0).headers["range"], "bytes=1000-");
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
}

TEST_F(DownloadRequestTest, AServerIgnoringTheRangeNeverGetsItsBodyAppended) {
    // The server answers with the whole body; the final file must equal the package, not 5000 +
    // 307200 bytes.
    server_.AddFile("/game.apk", kPackage, {.ranges = false});
    EXPECT_EQ(ResumeWith("/game.apk", kPackage.substr(0, 5000)), 0);
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(FindNote(Code::DL_SIZE)->value, LPARAM(kPackage.size()));
}

TEST_F(DownloadRequestTest, APartialFileThatIsAlreadyWholeIsFinished) {
    server_.AddFile("/game.apk", kPackage);
    EXPECT_EQ(ResumeWith("/game.apk", kPackage), 0);   // the server answers 416
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_EQ(StateOf(kId), DL_DOWNLOADED);
}

TEST_F(DownloadRequestTest, ErrorAnswersAreNeverSavedAsAPackage) {
    server_.AddFile("/game.apk", kPackage);
    // A missing file, a 500 and a 403: each ends with a network error, a paused record and the
    // 700-byte partial untouched.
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
    // A 1.5-second stall limit keeps the stall case short; it is reset at the end.
    SetDownloadStallLimitForTests(1500);
    // Reset and stall fault once and truncation twice, each after 100000 bytes; the second request
    // must ask for a nonzero start.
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
    // Every connection resets at once; the request gives up paused after at most four requests.
    server_.AddFile("/game.apk", kPackage, {.resetAfter = 0});
    EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), L"game.apk"), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_ERR_NETWORK);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_LE(server_.RequestsFor("/game.apk").size(), 4u);
}

TEST_F(DownloadRequestTest, UnsupportedAddressesEndWithAnError) {
    // ftp, file, free text, javascript and empty addresses: each fails before any partial file is
    // created.
    for (const wchar_t* url : {L"ftp://127.0.0.1/game.apk", L"file:///C:/windows/win.ini", L"not an address",
                               L"javascript:alert(1)", L""}) {
        notes_.clear();
        EXPECT_EQ(RunNewTask(kId, url, L"game.apk"), 1) << url;
        EXPECT_EQ(NoteCodes(), std::vector<Code>{Code::DL_ERR_NOT_URL}) << url;
        EXPECT_EQ(StateOf(kId), DL_PAUSED) << url;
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
    // With a pause asked for before Execute, the request stops at its first read and records the
    // 2048 bytes already on disk.
    request.RequestPause();
    EXPECT_EQ(RunRequest(request), 1);
    EXPECT_EQ(NoteCodes().back(), Code::DL_PAUSED);
    EXPECT_EQ(StateOf(kId), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(kId), 2048);
    EXPECT_EQ(ReadWholeFile(Partial()), kPackage.substr(0, 2048));
}

TEST_F(DownloadRequestTest, OutsideFileNamesStayInTheDownloadFolder) {
    server_.AddFile("/game.apk", kPackage);
    // Separators and colons become underscores, a device name gets a leading underscore, and ".."
    // falls back to the package name plus ".apk".
    const struct { const wchar_t* name; const wchar_t* stored; } cases[] = {
        {L"..\\..\\evil.apk", L".._.._evil.apk"},
        {L"C:\\evil.apk", L"C__evil.apk"},
        {L"NUL", L"_NUL"},
        {L"..", L"com.example.game.apk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunNewTask(kId, server_.Url("/game.apk"), c.name), 0) << c.name;
        EXPECT_EQ(ReadWholeFile(download_ + c.stored), kPackage) << c.name;
        DlDeleteTask(kId);
    }
}

// Two requests for one package file: the second waits until the first has
// let go of the partial file, then continues it.
TEST_F(DownloadRequestTest, OneRequestWritesAPartialFileAtATime) {
    // At 200 KiB/s the 307200 bytes take about 1.5 seconds, so the second request starts while the
    // first is still writing.
    server_.AddFile("/game.apk", kPackage, {.bytesPerSecond = 200 * 1024});
    DownloadTaskInfo info{L"", server_.Url("/game.apk"), L"game.apk", L"游戏", L"1.0", L"com.example.game"};
    CRWDownFile first(&info, 1001, true);
    std::thread worker([&] { first.Execute(); });
    while (GetFileLength(Partial()) < 50 * 1024) Sleep(20);

    CRWDownFile second(&info, 1002, true);
    // Pausing the first request after 700 ms frees the partial file; the second then resumes from
    // at least the 50 KiB seen on disk.
    std::thread pauser([&] {
        Sleep(700);
        first.RequestPause();
    });
    EXPECT_EQ(RunRequest(second), 0);
    worker.join();
    pauser.join();
    EXPECT_EQ(ReadWholeFile(Final()), kPackage);
    EXPECT_GE(FindNote(Code::DL_RESUME)->value, 50 * 1024);
}
