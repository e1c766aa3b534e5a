/*
 * Tests of the download record store. They cover listing records by kind, counting them, the state
 * repair that happens when the manager starts, and the updates a running download makes. The
 * fixture inserts each record through DlInsertTask, then rewrites its state and insert time
 * directly in the shared database while holding DownloadRecordLock.
 */
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "TextConvert.h"

namespace {

class DownloadRecordStoreTest : public DownloadTest {
protected:
    // One record per state 0..5, ids 10..15, inserted oldest first.
    void AddOnePerState() {
        for (int state = 0; state <= 5; ++state) {
            auto id = static_cast<uint16_t>(10 + state);
            DlInsertTask(L"", L"a.apk", L"应用", L"1", L"http://x/a.apk", L"p" + std::to_wstring(state), id, L"");
            LockGuard lock(DownloadRecordLock);
            // Insert time 1000 + state makes a higher state a newer row, so newest-first lists run
            // from id 15 down to id 10.
            DownloadRecordDb.execDML("update downloadtable set state = ?, inserttime = ? where dlfileid = ?;",
                                     {int64_t(state), int64_t(1000 + state), int64_t(id)});
        }
    }
    std::vector<int> Ids(int kind) {
        // Starting at -1 shows whether List actually set the count.
        int count = -1;
        CppSQLite3Query rows;
        g_downloadRecordStore.List(kind, count, rows);
        std::vector<int> ids;
        // Field 4 holds dlfileid.
        for (; !rows.eof(); rows.nextRow()) ids.push_back(rows.getIntField(4));
        EXPECT_EQ(count, int(ids.size()));
        return ids;
    }
};

} // namespace

TEST_F(DownloadRecordStoreTest, ListsActiveAndFinishedNewestFirst) {
    AddOnePerState();
    // Only states 0 and 1 (ids 10 and 11) are active.
    EXPECT_EQ(Ids(DownloadRecordStore::kActive), (std::vector<int>{11, 10}));
    EXPECT_EQ(Ids(DownloadRecordStore::kFinished), (std::vector<int>{15, 14, 13, 12}));
    EXPECT_EQ(Ids(DownloadRecordStore::kFinishedAll), Ids(DownloadRecordStore::kFinished));
    int count = -1;
    CppSQLite3Query none;
    g_downloadRecordStore.List(7, count, none);   // an unknown kind lists nothing
    EXPECT_EQ(count, 0);

    CppSQLite3Query rows;
    g_downloadRecordStore.ListActive(count, rows);
    EXPECT_EQ(rows.getStringField(0), WideToUtf8(L"应用"));
    EXPECT_EQ(rows.numFields(), 14);   // and the list's order: insert time, rowid
    EXPECT_EQ(g_downloadRecordStore.RecordCount(100), 6);
    // A limit of 4 stops the count at 4, although 6 rows exist.
    EXPECT_EQ(g_downloadRecordStore.RecordCount(4), 4);   // counted no further
}

TEST_F(DownloadRecordStoreTest, StartAndExitRepairInterruptedTasks) {
    AddOnePerState();
    StartDownloadManager();
    // Index is the seeded state: 0 and 1 end as 1, 2 and 3 stay, and 4 and 5 end as 5.
    const int expected[] = {1, 1, 2, 3, 5, 5};
    for (int state = 0; state <= 5; ++state) EXPECT_EQ(StateOf(uint16_t(10 + state)), expected[state]) << state;
    // No row still has state 0, so nothing changes.
    EXPECT_EQ(g_downloadRecordStore.ChangeState(0, 1), 0);   // nothing left to change
}

TEST_F(DownloadRecordStoreTest, UpdatesOfARunningDownload) {
    DlInsertTask(L"", L"a.apk", L"a", L"1", L"http://x/a.apk", L"p", 7, L"C:\\d\\a.apk");
    g_downloadRecordStore.UpdateLocalFile(7, L"C:\\下载\\a.apk.df!");
    EXPECT_EQ(LocalFileOf(7), WideToUtf8(L"C:\\下载\\a.apk.df!"));
    g_downloadRecordStore.SetPausedSize(7, 1048576, DL_PAUSED);
    EXPECT_EQ(StateOf(7), DL_PAUSED);
    EXPECT_EQ(DownSizeOf(7), 1048576);
    // 5 << 32 is 21474836480, which a 32-bit field cannot hold.
    g_downloadRecordStore.SetDownloaded(7, L"C:\\下载\\a.apk", int64_t(5) << 32, DL_DOWNLOADED);
    EXPECT_EQ(StateOf(7), DL_DOWNLOADED);
    EXPECT_EQ(DownSizeOf(7), int64_t(5) << 32);
    EXPECT_EQ(LocalFileOf(7), WideToUtf8(L"C:\\下载\\a.apk"));
}
