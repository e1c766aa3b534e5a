#include <functional>

#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "ResumeTag.h"
#include "TextConvert.h"

namespace {

// Runs task 77 ("game.apk" from the address) in a process of its own, and
// kills that process once `when` holds (or after a minute).
void DownloadAndKill(const std::wstring& url, const std::function<bool()>& when) {
    std::wstring command = L"\"" + GetModuleDir() + L"killed_download_child.exe\" \"" + DownloadRecordPath +
                           L"\" \"" + DownloadFolderPath.substr(0, DownloadFolderPath.size() - 1) + L"\" \"" + url +
                           L"\" 77";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &child));
    for (int i = 0; i < 3000 && !when(); ++i) Sleep(20);
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

void Records(const char* sql) {
    LockGuard guard(DownloadRecordLock);
    if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
    DownloadRecordDb.execDML(sql);
}

} // namespace

// A process killed in the middle of a download loses nothing: the next start
// finds the task paused with its partial file, and resuming completes it.
TEST_F(DownloadTest, AKilledDownloadResumesToAnIdenticalFile) {
    const std::string package = TestContent(2 * 1024 * 1024, 3);
    server_.AddFile("/game.apk", package, {.bytesPerSecond = 512 * 1024});
    std::wstring partial = download_ + L"game.apk.df!";
    DownloadAndKill(server_.Url("/game.apk"), [&] { return GetFileLength(partial) >= 300 * 1024; });

    int64_t kept = GetFileLength(partial);
    ASSERT_GE(kept, 300 * 1024);
    ASSERT_LT(kept, int64_t(package.size()));
    EXPECT_EQ(ReadWholeFile(partial), package.substr(0, size_t(kept)));
    EXPECT_EQ(StateOf(77), DL_DOWNLOADING);

    StartDownloadManager();
    EXPECT_EQ(StateOf(77), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(77), kept);   // what the lists show for it

    server_.SetBehavior("/game.apk", {});
    CRWDownFile resumed(nullptr, 77, false);
    EXPECT_EQ(RunRequest(resumed), 0);
    EXPECT_EQ(ReadWholeFile(download_ + L"game.apk"), package);
    EXPECT_EQ(StateOf(77), DL_DOWNLOADED);
    EXPECT_EQ(FindNote(Code::DL_RESUME)->value, LPARAM(kept));
}

// What a download killed at other moments leaves goes at the next start: a
// whole body that was being fetched beside its partial file, and a partial
// file that got no byte (with its tag). A partial file with bytes stays.
TEST_F(DownloadTest, TheNextStartRemovesWhatAKilledDownloadLeftBeside) {
    CreateDirectoryW(download_.c_str(), nullptr);
    const std::wstring kept = download_ + L"a.apk.df!", empty = download_ + L"b.apk.df!";
    const std::string part = TestContent(4000, 5).substr(0, 1000);
    WriteWholeFile(kept, part);
    WriteWholeFile(FreshBodyPath(kept), TestContent(4000, 6).substr(0, 2000));
    WriteResumeTag(kept, {L"\"v1\""});
    WriteWholeFile(empty, "");
    WriteResumeTag(empty, {L"\"v2\""});
    DlInsertTask(L"", L"a.apk", L"甲", L"1.0", server_.Url("/a.apk"), L"com.example.a", 1, kept);
    DlInsertTask(L"", L"b.apk", L"乙", L"1.0", server_.Url("/b.apk"), L"com.example.b", 2, empty);
    DlSetStatePaused(2);

    StartDownloadManager();
    EXPECT_EQ(ReadWholeFile(kept), part);
    EXPECT_EQ(ReadResumeTag(kept).etag, L"\"v1\"");
    EXPECT_FALSE(FileExists(FreshBodyPath(kept)));
    EXPECT_FALSE(FileExists(empty));
    EXPECT_FALSE(FileExists(ResumeTagPath(empty)));
    EXPECT_EQ(StateOf(1), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(1), 1000);
}

// Killed after the package took its final name and before the record said
// downloaded (the record's commit is held up here until the kill): the next
// start records the whole package as downloaded, and no second copy comes.
TEST_F(DownloadTest, APackageMovedBeforeAKillIsRecordedAtTheNextStart) {
    const std::string package = TestContent(300 * 1024, 4);
    server_.AddFile("/game.apk", package);
    const std::wstring final = download_ + L"game.apk";
    Records("create table pad(x);");
    Records("insert into pad with recursive n(x) as (select 1 union all select x + 1 from n where x < 2000) "
            "select x from n;");
    Records("create trigger slow_downloaded before update of state on downloadtable when new.state in (2, '2') "
            "begin select count(*) from pad a, pad b, pad c; end;");
    DownloadAndKill(server_.Url("/game.apk"), [&] { return FileExists(final); });
    Records("drop trigger slow_downloaded;");
    ASSERT_TRUE(FileExists(final));
    EXPECT_EQ(StateOf(77), DL_DOWNLOADING);
    EXPECT_FALSE(FileExists(final + L".df!"));

    // Checked on a worker, its record as it was until the check has ended.
    StartDownloadManager();
    EXPECT_TRUE(IsCheckingLeftPackage(77));
    EXPECT_EQ(StateOf(77), DL_DOWNLOADING);
    StopDownloadManager();   // an exit meanwhile keeps the size that tells the package
    EXPECT_EQ(DownSizeOf(77), int64_t(package.size()));
    ASSERT_TRUE(PumpUntil([] { return !IsCheckingLeftPackage(77); }));
    EXPECT_EQ(StateOf(77), DL_DOWNLOADED);
    EXPECT_EQ(LocalFileOf(77), WideToUtf8(final));
    EXPECT_EQ(DownSizeOf(77), int64_t(package.size()));
    EXPECT_TRUE(ReadWholeFile(final) == package);
    EXPECT_EQ(FilesIn(download_), std::vector<std::wstring>{L"game.apk"});
}

// A record whose partial file is gone while its package's name holds
// something else (a part; another version that a task it replaced left):
// that file goes at the next start, and the task fetches its package again
// under its own name.
TEST_F(DownloadTest, WhatIsNotAKilledTasksPackageGoesAtTheNextStart) {
    const std::string package = TestContent(300 * 1024, 4);
    server_.AddFile("/game.apk", package);
    CreateDirectoryW(download_.c_str(), nullptr);
    const std::wstring final = download_ + L"game.apk";
    const struct { const char* what; std::string file; int64_t downSize; } cases[] = {
        {"a part", package.substr(0, 1000), 1000},
        {"another version", TestContent(200 * 1024, 9), 0},
    };
    for (const auto& c : cases) {
        WriteWholeFile(final, c.file);
        DlInsertTask(L"", L"game.apk", L"游戏", L"1.0", server_.Url("/game.apk"), L"com.example.game", 77,
                     final + L".df!");
        DlUpdateSizes(int64_t(package.size()), c.downSize, 77);
        DlSetStatePaused(77);

        StartDownloadManager();
        ASSERT_TRUE(PumpUntil([] { return !IsCheckingLeftPackage(77); })) << c.what;
        EXPECT_FALSE(FileExists(final)) << c.what;
        EXPECT_EQ(StateOf(77), DL_PAUSED) << c.what;
        CRWDownFile resumed(nullptr, 77, false);
        EXPECT_EQ(RunRequest(resumed), 0) << c.what;
        EXPECT_EQ(LocalFileOf(77), WideToUtf8(final)) << c.what;
        EXPECT_TRUE(ReadWholeFile(final) == package) << c.what;
        EXPECT_EQ(FilesIn(download_), std::vector<std::wstring>{L"game.apk"}) << c.what;
        DlDeleteTask(77);
        DeleteFileW(final.c_str());
    }
}
