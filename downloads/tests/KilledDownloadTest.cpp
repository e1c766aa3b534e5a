#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "ResumeTag.h"

// A process killed in the middle of a download loses nothing: the next start
// finds the task paused with its partial file, and resuming completes it.
TEST_F(DownloadTest, AKilledDownloadResumesToAnIdenticalFile) {
    const std::string package = TestContent(2 * 1024 * 1024, 3);
    server_.AddFile("/game.apk", package, {.bytesPerSecond = 512 * 1024});
    std::wstring partial = download_ + L"game.apk.df!";

    std::wstring command = L"\"" + GetModuleDir() + L"killed_download_child.exe\" \"" + DownloadRecordPath +
                           L"\" \"" + folder_ + L"download\" \"" + server_.Url("/game.apk") + L"\" 77";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &child));
    for (int i = 0; i < 500 && GetFileLength(partial) < 300 * 1024; ++i) Sleep(20);
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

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
    WriteResumeTag(kept, L"\"v1\"");
    WriteWholeFile(empty, "");
    WriteResumeTag(empty, L"\"v2\"");
    DlInsertTask(L"", L"a.apk", L"甲", L"1.0", server_.Url("/a.apk"), L"com.example.a", 1, kept);
    DlInsertTask(L"", L"b.apk", L"乙", L"1.0", server_.Url("/b.apk"), L"com.example.b", 2, empty);
    DlSetStatePaused(2);

    StartDownloadManager();
    EXPECT_EQ(ReadWholeFile(kept), part);
    EXPECT_EQ(ReadResumeTag(kept), L"\"v1\"");
    EXPECT_FALSE(FileExists(FreshBodyPath(kept)));
    EXPECT_FALSE(FileExists(empty));
    EXPECT_FALSE(FileExists(ResumeTagPath(empty)));
    EXPECT_EQ(StateOf(1), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(1), 1000);
}
