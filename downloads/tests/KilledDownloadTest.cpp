#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"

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
