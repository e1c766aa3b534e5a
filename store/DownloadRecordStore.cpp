/*
 * Keeps one SQLite connection to the download records behind a lock. Each method takes the lock,
 * reopens the connection if the record path has changed, and runs its query or update; every
 * update runs inside a transaction. Listing splits the records by state: states 0 and 1 count as
 * active, and every other state as finished.
 */
#include "DownloadRecordStore.h"

#include "DownloadRecords.h"
#include "TextConvert.h"

DownloadRecordStore g_downloadRecordStore;

namespace {
constexpr const char* kListColumns =
    "select appname, version, filesize, state, dlfileid, downloadurl, apkfilename, downsize, "
    "localfile, apkpkname, iconurl, otherinfo from downloadtable where ";
}

// Follows DownloadRecordPath, so the store and the record operations always
// work on the same file.
void DownloadRecordStore::OpenLocked() {
    if (db_.isOpen() && DownloadRecordPath == openedPath_) return;
    db_.close();
    OpenDownloadRecords(db_);
    openedPath_ = DownloadRecordPath;
}

void DownloadRecordStore::Close() {
    LockGuard guard(lock_);
    db_.close();
    openedPath_.clear();
}

void DownloadRecordStore::ListWhere(const char* condition, int& count, CppSQLite3Query& rows) {
    LockGuard guard(lock_);
    OpenLocked();
    std::string where = condition;
    // The count and the rows come from two statements under the same lock, so no other call on
    // this store changes the table between them.
    count = db_.execScalar(("select count(*) from downloadtable where " + where + ";").c_str());
    // Newest records come first; rowid, descending, breaks ties between equal insert times. The
    // condition is pasted into the SQL text.
    rows = db_.execQuery((kListColumns + where + " order by inserttime desc, rowid desc;").c_str());
}

void DownloadRecordStore::ListActive(int& count, CppSQLite3Query& rows) { ListWhere("state in (0, 1)", count, rows); }

void DownloadRecordStore::ListFinished(int& count, CppSQLite3Query& rows) {
    ListWhere("state not in (0, 1)", count, rows);
}

void DownloadRecordStore::List(int kind, int& count, CppSQLite3Query& rows) {
    // kFinishedAll lists the same records as kFinished; any other kind gives a count of 0 and an
    // empty query.
    if (kind == kActive) ListActive(count, rows);
    else if (kind == kFinished || kind == kFinishedAll) ListFinished(count, rows);
    else count = 0, rows = CppSQLite3Query();
}

void DownloadRecordStore::UpdateLocalFile(uint16_t taskId, const std::wstring& path) {
    LockGuard guard(lock_);
    OpenLocked();
    db_.transaction([&] {
        db_.execDML("update downloadtable set localfile = ? where dlfileid = ?;",
                    {WideToUtf8(path), int64_t(taskId)});
    });
}

// Writes the size and the state together, so a paused record's downsize always comes with its
// state.
void DownloadRecordStore::SetPausedSize(uint16_t taskId, int64_t size, int state) {
    LockGuard guard(lock_);
    OpenLocked();
    db_.transaction([&] {
        db_.execDML("update downloadtable set downsize = ?, state = ? where dlfileid = ?;",
                    {size, int64_t(state), int64_t(taskId)});
    });
}

void DownloadRecordStore::SetDownloaded(uint16_t taskId, const std::wstring& finalPath, int64_t size, int state) {
    LockGuard guard(lock_);
    OpenLocked();
    db_.transaction([&] {
        db_.execDML("update downloadtable set downsize = ?, state = ?, localfile = ? where dlfileid = ?;",
                    {size, int64_t(state), WideToUtf8(finalPath), int64_t(taskId)});
    });
}

// Moves every record in state from to state to. It returns what execDML reports, as passed back
// through the transaction.
int DownloadRecordStore::ChangeState(int from, int to) {
    LockGuard guard(lock_);
    OpenLocked();
    return db_.transaction([&] {
        return db_.execDML("update downloadtable set state = ? where state = ?;", {int64_t(to), int64_t(from)});
    });
}
