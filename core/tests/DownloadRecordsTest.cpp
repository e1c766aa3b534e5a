/*
 * Tests the download-record store: the global DownloadRecordDb connection, pointed by the fixture
 * at a scratch dlrecords.db, and the Dl* calls that insert, update, query and delete rows of
 * downloadtable keyed by dlfileid. They cover new-row defaults, states, 64-bit sizes and queries
 * by package with quoted and non-ASCII text. Two threads, and the store alongside a second
 * connection, write at once without failures. The shipped file's column layout is checked, and
 * files lacking the table, corrupt or read-only are handled. After DownloadRecordDb is closed, the
 * next Dl* call opens DownloadRecordPath again.
 */
#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include <thread>
#include <vector>
#include "DownloadRecords.h"
#include "TestFiles.h"
#include "SqlErrors.h"
#include "TextConvert.h"

namespace {

// SetUp closes the global connection before changing the path, so no test keeps a connection to an
// earlier test's file.
struct RecordsTest : ::testing::Test {
    ScratchFolder folder;
    void SetUp() override {
        DownloadRecordDb.close();
        DownloadRecordPath = folder / L"dlrecords.db";
    }
    void TearDown() override { DownloadRecordDb.close(); }

    // An ASSERT inside a void helper returns only from the helper; the test goes on and fails at
    // its later checks.
    static void Insert(uint16_t id, const std::wstring& package, const std::wstring& app = L"App") {
        ASSERT_TRUE(DlInsertTask(L"tools\\icon\\a.png", L"a.apk", app, L"1.0", L"http://127.0.0.1/a.apk",
                                 package, id, L"C:\\download\\a.apk.df!"));
    }
    static CppSQLite3Query Row(uint16_t id) {
        return DownloadRecordDb.execQuery("select * from downloadtable where dlfileid=?;", {int64_t(id)});
    }
};

// Column 1 of table_info's result is the column name.
std::vector<std::string> Columns(CppSQLite3DB& db) {
    std::vector<std::string> names;
    for (CppSQLite3Query q = db.execQuery("pragma table_info(downloadtable);"); !q.eof(); q.nextRow())
        names.push_back(q.getStringField(1));
    return names;
}

} // namespace

TEST_F(RecordsTest, NewTaskRow) {
    // The page type is set for task 8 before its insert, so row 8's otherinfo reads 3, while task
    // 7, which has none, stores an empty string.
    g_taskPageType.Set(8, 3);
    Insert(7, L"com.example.game", L"王者 App");
    Insert(8, L"com.example.other");
    CppSQLite3Query row = Row(7);
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(row.getIntField(row.fieldIndex("state")), DL_DOWNLOADING);
    EXPECT_EQ(row.getInt64Field(row.fieldIndex("filesize"), -1), 0);
    EXPECT_EQ(row.getInt64Field(row.fieldIndex("downsize"), -1), 0);
    // The default "null" would show a NULL, so an empty string is what is stored.
    EXPECT_EQ(row.getStringField(row.fieldIndex("otherinfo"), "null"), "");
    EXPECT_EQ(row.getIntField(row.fieldIndex("versionnum"), -1), 0);
    // Data type 1 is SQLite's integer type, and the time is within 2 seconds of now.
    EXPECT_EQ(row.fieldDataType(row.fieldIndex("inserttime")), 1);   // integer
    EXPECT_LE(std::llabs(row.getInt64Field(row.fieldIndex("inserttime")) - int64_t(time(nullptr))), 2);
    // The app name is stored as UTF-8.
    EXPECT_EQ(Utf8ToWide(row.getStringField(row.fieldIndex("appname"))), L"王者 App");
    EXPECT_EQ(row.getStringField(row.fieldIndex("apkfilename")), "a.apk");
    EXPECT_EQ(row.getStringField(row.fieldIndex("version")), "1.0");
    EXPECT_EQ(row.getStringField(row.fieldIndex("downloadurl")), "http://127.0.0.1/a.apk");
    EXPECT_EQ(row.getStringField(row.fieldIndex("iconurl")), "tools\\icon\\a.png");
    EXPECT_EQ(row.getStringField(row.fieldIndex("apkpkname")), "com.example.game");
    row = Row(8);
    EXPECT_EQ(row.getIntField(row.fieldIndex("otherinfo"), -1), 3);
}

TEST_F(RecordsTest, StatesAndSixtyFourBitSizes) {
    Insert(1, L"p");
    const int64_t total = 5'000'000'000LL;   // a package above 4 GiB
    EXPECT_TRUE(DlUpdateFileSize(total, 1));
    EXPECT_EQ(DlGetFileSize(1), total);
    DlUpdateSizes(total, total - 1, 1);
    // Sets the state to paused and downsize to 1048576 in one call.
    EXPECT_TRUE(DlSetPausedWithSize(1048576, 1));
    CppSQLite3Query row = Row(1);
    EXPECT_EQ(row.getIntField(row.fieldIndex("state")), DL_PAUSED);
    EXPECT_EQ(row.getInt64Field(row.fieldIndex("downsize")), 1048576);
    row.finalize();

    // Each setter is checked through DlQueryState, whose column 0 is the state.
    struct Step { bool (*set)(uint16_t); DownloadState state; };
    for (Step step : {Step{DlSetStateDownloading, DL_DOWNLOADING}, Step{DlSetStatePaused, DL_PAUSED},
                      Step{DlSetStateDownloaded, DL_DOWNLOADED}, Step{DlSetStateInstalling, DL_INSTALLING},
                      Step{DlSetStateInstalled, DL_INSTALLED}, Step{DlSetStateInstallFailed, DL_INSTALL_FAILED}}) {
        EXPECT_TRUE(step.set(1));
        EXPECT_EQ(DlQueryState(1).getIntField(0), step.state);
    }
    // A task id without a row: nothing changes, nothing fails.
    EXPECT_EQ(DlGetFileSize(2), 0);
    EXPECT_TRUE(DlSetStateInstalled(2));
    EXPECT_TRUE(DlDeleteTask(2));
    EXPECT_TRUE(DlQueryState(2).eof());
    // Only task 1's row remains.
    EXPECT_EQ(DownloadRecordDb.execScalar("select count(*) from downloadtable;"), 1);
}

TEST_F(RecordsTest, QueriesAndReplacingByPackage) {
    // The quotes in the package and app name and the non-ASCII path go through binding and come
    // back intact.
    std::wstring package = L"com.o'brien.game";
    std::wstring path = L"C:\\下载\\游戏.apk";
    Insert(1, package, L"O'Brien");
    ASSERT_TRUE(DlInsertTask(L"", L"b.apk", L"B", L"2", L"http://127.0.0.1/b", package, 2, path));
    g_taskPageType.Set(1, 4);
    EXPECT_EQ(DlCountByPackage(package), 2);

    // Task 1 comes first here; its id is then used to delete it.
    CppSQLite3Query first = DlQueryIdByPackage(package);
    ASSERT_FALSE(first.eof());
    uint16_t id = uint16_t(first.getIntField(0));
    first.finalize();
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(DlDeleteTask(id));
    // Deleting a task also clears its page type.
    EXPECT_FALSE(g_taskPageType.Get(1));
    EXPECT_EQ(DlCountByPackage(package), 1);

    EXPECT_EQ(Utf8ToWide(DlQueryLocalFile(2).getStringField(0)), path);
    CppSQLite3Query both = DlQueryUrlAndLocalFile(2);
    EXPECT_EQ(both.getStringField(0), "http://127.0.0.1/b");
    EXPECT_EQ(Utf8ToWide(both.getStringField(1)), path);
    EXPECT_EQ(DlQueryAppName(2).getStringField(0), "B");
    EXPECT_TRUE(DlQueryAppName(1).eof());
}

namespace {

struct Worker {
    uint16_t taskId;
    int failures = 0;
};

// Forty rounds per task; the last round writes downsize 39 and ends in the downloading state.
// Exceptions are counted rather than ending the thread.
DWORD WINAPI FlipStates(LPVOID param) {
    auto* worker = static_cast<Worker*>(param);
    for (int i = 0; i < 40; ++i) {
        try {
            DlSetStatePaused(worker->taskId);
            DlSetPausedWithSize(i, worker->taskId);
            DlSetStateDownloading(worker->taskId);
        } catch (const CppSQLite3Exception&) {
            ++worker->failures;
        }
    }
    return 0;
}

// Runs two workers at once and waits (bounded) for both.
void RunTogether(LPTHREAD_START_ROUTINE first, Worker& a, LPTHREAD_START_ROUTINE second, Worker& b) {
    HANDLE threads[2] = {CreateThread(nullptr, 0, first, &a, 0, nullptr),
                         CreateThread(nullptr, 0, second, &b, 0, nullptr)};
    // Waits up to 120000 ms for both threads.
    WaitForMultipleObjects(2, threads, TRUE, 120000);
    for (HANDLE thread : threads) CloseHandle(thread);
}

} // namespace

TEST_F(RecordsTest, TwoThreadsChangeDifferentTasks) {
    Insert(1, L"a");
    Insert(2, L"b");
    // Aggregate initialization sets only taskId, leaving failures at 0.
    Worker workers[2] = {{1}, {2}};
    RunTogether(FlipStates, workers[0], FlipStates, workers[1]);
    for (Worker& worker : workers) {
        EXPECT_EQ(worker.failures, 0);
        CppSQLite3Query row = Row(worker.taskId);
        EXPECT_EQ(row.getIntField(row.fieldIndex("state")), DL_DOWNLOADING);
        EXPECT_EQ(row.getIntField(row.fieldIndex("downsize")), 39);
    }
}

namespace {

// The record store's own connection on the same file, as the download list
// keeps it: the busy time-out arbitrates between the two.
DWORD WINAPI WriteThroughSecondConnection(LPVOID param) {
    auto* worker = static_cast<Worker*>(param);
    try {
        CppSQLite3DB db;
        OpenDownloadRecords(db);
        // Each update is its own transaction, so the two connections take turns on the file.
        for (int i = 0; i < 40; ++i)
            db.transaction([&] {
                db.execDML("update downloadtable set downsize=? where dlfileid=?;",
                           {int64_t(i), int64_t(worker->taskId)});
            });
    } catch (const CppSQLite3Exception&) {
        ++worker->failures;
    }
    return 0;
}

} // namespace

TEST_F(RecordsTest, SecondConnectionWritesAlongside) {
    Insert(1, L"a");
    Insert(2, L"b");
    Worker mine{1}, store{2};
    // One thread writes through the global store and the other through its own connection; task
    // 2's downsize ends at 39, the last i.
    RunTogether(FlipStates, mine, WriteThroughSecondConnection, store);
    EXPECT_EQ(mine.failures, 0);
    EXPECT_EQ(store.failures, 0);
    EXPECT_EQ(DownloadRecordDb.execScalar("select downsize from downloadtable where dlfileid=2;"), 39);
}

TEST_F(RecordsTest, ShippedFileHasTheTable) {
    // The build's program folder is beside the tests folder.
    std::wstring shipped = GetModuleDir() + L"..\\korvessa\\dlrecords.db";
    ASSERT_TRUE(CopyFileW(shipped.c_str(), DownloadRecordPath.c_str(), FALSE)) << GetLastError();
    CppSQLite3DB db;
    db.open(DownloadRecordPath);
    std::vector<std::string> columns = Columns(db);
    // table_info lists 22 columns; the positions are 1-based, hence the subtraction, and
    // versionnum may sit anywhere.
    ASSERT_EQ(columns.size(), 22u);
    struct Fixed { size_t position; const char* name; };
    for (Fixed f : {Fixed{2, "dlfileid"}, Fixed{3, "apkfilename"}, Fixed{4, "appname"}, Fixed{6, "version"},
                    Fixed{12, "filesize"}, Fixed{13, "downsize"}, Fixed{14, "localfile"}, Fixed{15, "state"},
                    Fixed{17, "downloadurl"}, Fixed{18, "iconurl"}, Fixed{19, "inserttime"},
                    Fixed{20, "otherinfo"}, Fixed{21, "apkpkname"}})
        EXPECT_EQ(columns[f.position - 1], f.name) << f.position;
    EXPECT_NE(std::find(columns.begin(), columns.end(), "versionnum"), columns.end());
    db.close();
    // With the copy closed, the store opens the shipped file and inserts into it as is.
    Insert(1, L"p");
    EXPECT_EQ(DlCountByPackage(L"p"), 1);
}

TEST_F(RecordsTest, FileWithoutTheTableGetsIt) {
    {
        CppSQLite3DB db;
        db.open(DownloadRecordPath);
        db.execDML("create table other(a); insert into other values(1);");
    }
    // The store adds downloadtable to a file that lacks it and keeps the table already there.
    EXPECT_EQ(DlCountByPackage(L"p"), 0);
    EXPECT_EQ(DownloadRecordDb.execScalar("select count(*) from other;"), 1);
    EXPECT_EQ(Columns(DownloadRecordDb).size(), 22u);
}

TEST_F(RecordsTest, CorruptFileIsReportedAndLeftAlone) {
    // Built from a char pointer, the string stops at the embedded zero, so only the header text is
    // kept before resize pads the data to 8192 bytes.
    std::string bytes = "SQLite format 2\0garbage garbage garbage";
    bytes.resize(8192, '\x5a');
    ASSERT_TRUE(WriteBytes(DownloadRecordPath, bytes));
    EXPECT_EQ(ErrorOf([] { DlCountByPackage(L"p"); }), "UNKNOWN_ERROR[26]: file is not a database");
    EXPECT_EQ(ErrorOf([] { Insert(1, L"p"); }), "UNKNOWN_ERROR[26]: file is not a database");
    EXPECT_FALSE(DownloadRecordDb.isOpen());
    EXPECT_EQ(GetFileLength(DownloadRecordPath), 8192);
    // The lock was left: another thread gets it at once.
    bool freeElsewhere = false;
    std::thread([&] {
        freeElsewhere = DownloadRecordLock.TryEnter();
        if (freeElsewhere) DownloadRecordLock.Leave();
    }).join();
    EXPECT_TRUE(freeElsewhere);
}

TEST_F(RecordsTest, ReadOnlyFileKeepsItsRecords) {
    Insert(1, L"p");
    // Closing makes the store reopen while the deny-write handle is held.
    DownloadRecordDb.close();
    HANDLE denyWrite = CreateFileW(DownloadRecordPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(denyWrite, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DlCountByPackage(L"p"), 1);
    EXPECT_EQ(ErrorOf([] { DlSetStatePaused(1); }),
              "SQLITE_READONLY[8]: attempt to write a readonly database");
    // The refused write left the state unchanged.
    EXPECT_EQ(DlQueryState(1).getIntField(0), DL_DOWNLOADING);
    // Closing again lets the store reopen with write access once the handle is gone.
    DownloadRecordDb.close();
    CloseHandle(denyWrite);
    EXPECT_TRUE(DlSetStatePaused(1));
    EXPECT_EQ(DlQueryState(1).getIntField(0), DL_PAUSED);
}
