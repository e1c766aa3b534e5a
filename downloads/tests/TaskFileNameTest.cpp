// Which file a task's package takes: never one that a record or the disk
// already has, as the file system compares names, and never by replacing it.
#include "DownloadRecords.h"
#include "DownloadTestSupport.h"
#include "DownloadFolders.h"
#include "FileUtil.h"
#include "SafeFileName.h"
#include "TaskFileName.h"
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

// A Linux file system under Wine takes 255 bytes of UTF-8 for a name and
// cuts a longer one silently, so that a package, its partial file and the
// tag beside it would be one file. Names as long as a page may give (one of
// 300 characters; two of 100 that differ only at the end) each end as a
// whole package under the name its record holds, and apart.
TEST_F(TaskFileNameTest, LongNamesNeverShareAFileNorLoseAPackage) {
    const std::wstring han(100, L'\x738B');
    server_.AddFile("/c.apk", TestContent(50 * 1024, 43));
    const struct { uint16_t id; const char* path; std::wstring name; } tasks[] = {
        {1, "/a.apk", std::wstring(150, L'\x6E38') + std::wstring(150, L'x') + L".apk"},
        {2, "/b.apk", han + L"1.apk"},
        {3, "/c.apk", han + L"2.apk"},
    };
    for (const auto& t : tasks)
        EXPECT_EQ(RunNewTask(t.id, server_.Url(t.path), t.name, L"com.example." + std::to_wstring(t.id)), 0) << t.id;
    for (const auto& t : tasks) {
        std::wstring local = Utf8ToWide(LocalFileOf(t.id));
        EXPECT_EQ(StateOf(t.id), DL_DOWNLOADED) << t.id;
        EXPECT_TRUE(ReadWholeFile(local) == (t.id == 1 ? kFirst : t.id == 2 ? kSecond : TestContent(50 * 1024, 43)))
            << t.id;
        std::wstring name = local.substr(download_.size());
        EXPECT_LE(Utf8Length(name + L".df!.tag"), kMaxFileNameBytes) << t.id;
    }
    EXPECT_NE(FileNameKey(Utf8ToWide(LocalFileOf(2))), FileNameKey(Utf8ToWide(LocalFileOf(3))));
    EXPECT_EQ(FilesIn(download_).size(), 3u);   // nothing but the three packages is left
}

// The whole path of every file the task makes stays within what the file
// calls take, however deep the program folder lies.
TEST_F(TaskFileNameTest, APathStaysWithinWhatTheFileCallsTake) {
    std::wstring saved = DownloadFolderPath;
    DownloadFolderPath = L"C:\\" + std::wstring(180, L'd') + L"\\download\\";
    std::wstring name;
    {
        LockGuard guard(g_fileNameLock);
        name = UnclaimedFileName(std::wstring(140, L'x') + L".apk");
    }
    EXPECT_LE(DownloadFolderPath.size() + name.size() + wcslen(L".df!.tag"), size_t(MAX_PATH - 1));
    EXPECT_EQ(name.substr(name.size() - 4), L".apk");
    DownloadFolderPath = saved;
}

// A link's file field with nothing before ".apk" gives no name to number:
// the package's name stands in for it, then "package". Every task gets a
// record and a file of its own, and so does a later task of any name.
TEST_F(TaskFileNameTest, ANameWithNothingToNumberFallsBackToThePackageName) {
    const struct { const wchar_t* name; const wchar_t* package; const wchar_t* file; } tasks[] = {
        {L".apk", L"com.example.a", L"com.example.a.apk"},
        {L".apk", L"com.example.a", L"com.example.a(2).apk"},
        {L" .apk", L"com.example.a", L"com.example.a(3).apk"},
        {L".APK", L"com.example.a", L"com.example.a(4).apk"},
        {L".apk", L"", L"package.apk"},
        {L".apk", L"", L"package(2).apk"},
        {L"game.apk", L"com.example.b", L"game.apk"},
    };
    uint16_t id = 0;
    for (const auto& t : tasks) {
        ++id;
        EXPECT_EQ(RunNewTask(id, server_.Url("/a.apk"), t.name, t.package), 0) << id;
        EXPECT_EQ(StateOf(id), DL_DOWNLOADED) << id;
        EXPECT_EQ(LocalFileOf(id), WideToUtf8(download_ + t.file)) << id;
        EXPECT_EQ(ReadWholeFile(download_ + t.file), kFirst) << id;
    }
}
