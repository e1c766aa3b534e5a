// Which file a task's package takes: never one that a record or the disk
// already has, as the file system compares names, and never by replacing it.
#include "DownloadRecords.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

const std::string kFirst = TestContent(70 * 1024, 41), kSecond = TestContent(60 * 1024, 42);

class TaskFileNameTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        CreateDirectoryW(download_.c_str(), nullptr);
        server_.AddFile("/a.apk", kFirst);
        server_.AddFile("/b.apk", kSecond);
    }
};

} // namespace

TEST(FileNameKey, FoldsCaseOverAllOfUnicode) {
    EXPECT_EQ(FileNameKey(L"Äpfel.apk"), FileNameKey(L"äpfel.APK"));
    EXPECT_EQ(FileNameKey(L"Ωμέγα.apk"), FileNameKey(L"ωμέΓΑ.apk"));
    EXPECT_EQ(FileNameKey(L"Жук.apk"), FileNameKey(L"жук.apk"));
    EXPECT_NE(FileNameKey(L"a.apk"), FileNameKey(L"b.apk"));
    EXPECT_EQ(FileNameKey(L"王者.apk"), L"王者.APK");
}

// Two names that differ only in the case of a letter beyond ASCII are one
// file: the second task takes another name and the first keeps its package.
TEST_F(TaskFileNameTest, ANameOfAnotherRecordInAnyCaseIsTaken) {
    EXPECT_EQ(RunNewTask(1, server_.Url("/a.apk"), L"Äpfel.apk", L"com.example.a"), 0);
    EXPECT_EQ(RunNewTask(2, server_.Url("/b.apk"), L"äpfel.apk", L"com.example.b"), 0);
    EXPECT_EQ(ReadWholeFile(download_ + L"Äpfel.apk"), kFirst);
    EXPECT_EQ(LocalFileOf(2), WideToUtf8(download_ + L"äpfel(2).apk"));
    EXPECT_EQ(ReadWholeFile(download_ + L"äpfel(2).apk"), kSecond);
}

// A file no record names (the user's own, or another program's) is not replaced.
TEST_F(TaskFileNameTest, AFileOnDiskIsTakenAndAShortAliasIsNoName) {
    WriteWholeFile(download_ + L"Game.apk", "the user's own file");
    EXPECT_EQ(RunNewTask(1, server_.Url("/a.apk"), L"game.apk", L"com.example.a"), 0);
    EXPECT_EQ(ReadWholeFile(download_ + L"Game.apk"), "the user's own file");
    EXPECT_EQ(LocalFileOf(1), WideToUtf8(download_ + L"game(2).apk"));

    // A name shaped like a short alias could open another file through it.
    EXPECT_EQ(RunNewTask(2, server_.Url("/b.apk"), L"GAMENA~1.apk", L"com.example.b"), 0);
    EXPECT_EQ(LocalFileOf(2), WideToUtf8(download_ + L"GAMENA_1.apk"));
    EXPECT_EQ(ReadWholeFile(download_ + L"game(2).apk"), kFirst);
}

// A file that takes the name while the download runs keeps it: the package
// moves to the next free name, which its record and its last step name.
TEST_F(TaskFileNameTest, AFinishedDownloadNeverReplacesAFile) {
    onNote_ = [&](const CapturedNote& note) {
        if (note.code == Code::DL_RUNNING) WriteWholeFile(download_ + L"GAME.apk", "arrived meanwhile");
    };
    EXPECT_EQ(RunNewTask(1, server_.Url("/a.apk"), L"game.apk", L"com.example.a"), 0);
    EXPECT_EQ(ReadWholeFile(download_ + L"GAME.apk"), "arrived meanwhile");
    EXPECT_EQ(ReadWholeFile(download_ + L"game(2).apk"), kFirst);
    EXPECT_EQ(LocalFileOf(1), WideToUtf8(download_ + L"game(2).apk"));
    ASSERT_TRUE(FindNote(Code::DL_DONE));
    EXPECT_EQ(FindNote(Code::DL_DONE)->text, download_ + L"game(2).apk");
    EXPECT_EQ(StateOf(1), DL_DOWNLOADED);
}
