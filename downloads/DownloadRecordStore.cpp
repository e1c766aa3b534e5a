/*
 * Puts access to the download record database behind one lock and reopens it whenever
 * DownloadRecordPath changes. Records split into active ones (state 0 or 1) and finished ones (any
 * other state), listed newest first by inserttime and then rowid. FindTask and FindListed find a
 * task id's latest record and its place in that order. Each update runs in a transaction;
 * ChangeState and RecordPartialSizes first collect rowids from a query and then write.
 */
#include "DownloadRecordStore.h"

#include <utility>
#include <vector>

#include "DownloadRecords.h"
#include "FileUtil.h"
#include "TaskFileName.h"
#include "TextConvert.h"

DownloadRecordStore g_downloadRecordStore;

namespace {
// A null inserttime becomes a value near the lowest 64-bit integer, so it sorts last in descending
// order. The coalesced time is column 12 and rowid is column 13, both of which FindListed reads.
constexpr const char* kListColumns =
    "select appname, version, filesize, state, dlfileid, downloadurl, apkfilename, downsize, "
    "localfile, apkpkname, iconurl, otherinfo, coalesce(inserttime, -9223372036854775807), rowid "
    "from downloadtable where ";
constexpr const char* kListOrder = " order by inserttime desc, rowid desc";

// The same conditions as ListActive and ListFinished, so FindTask and FindListed agree with the
// lists.
const char* Condition(int kind) { return kind == DownloadRecordStore::kActive ? "state in (0, 1)" : "state not in (0, 1)"; }
}

// Follows DownloadRecordPath, so the store and the record operations always
// work on the same file.
void DownloadRecordStore::OpenLocked() {
    if (db_.isOpen() && DownloadRecordPath == openedPath_) return;
    db_.close();
    OpenDownloadRecords(db_);
    openedPath_ = DownloadRecordPath;
}

void DownloadRecordStore::Open() {
    LockGuard guard(lock_);
    OpenLocked();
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
    count = db_.execScalar(("select count(*) from downloadtable where " + where + ";").c_str());
    // The count and the rows come from two separate statements.
    rows = db_.execQuery((kListColumns + where + kListOrder + ";").c_str());
}

bool DownloadRecordStore::FindTask(uint16_t taskId, int kind, CppSQLite3Query& row) {
    LockGuard guard(lock_);
    OpenLocked();
    // max(rowid) takes the latest record with this id; if that record is of the other kind nothing
    // is found, even when an older record would match.
    row = db_.execQuery((std::string(kListColumns) +
                         "rowid = (select max(rowid) from downloadtable where dlfileid = ?) and " + Condition(kind) + ";")
                            .c_str(),
                        {int64_t(taskId)});
    return !row.eof();
}

bool DownloadRecordStore::FindListed(uint16_t taskId, int kind, long& position, CppSQLite3Query& row) {
    if (!FindTask(taskId, kind, row)) return false;
    // FindTask has already opened the database under its own hold of the lock.
    LockGuard guard(lock_);
    // The records listed before it in the list's order (a missing time sorts last there).
    const std::string time = "coalesce(inserttime, -9223372036854775807)";
    // Counts the records that sort ahead. With times 30, 20 (rowid 5) and 20 (rowid 7), the record
    // at 20 with rowid 5 has position 2: one record with a later time and one with an equal time
    // and a larger rowid.
    position = db_.execScalar(("select count(*) from downloadtable where " + std::string(Condition(kind)) + " and (" +
                               time + " > ?1 or (" + time + " = ?1 and rowid > ?2));").c_str(),
                              {row.getInt64Field(12), row.getInt64Field(13)});
    return true;
}

int DownloadRecordStore::RecordCount(int upTo) {
    LockGuard guard(lock_);
    OpenLocked();
    // A whole count reads every record (tens of milliseconds at ten thousand).
    return db_.execScalar("select count(*) from (select 1 from downloadtable limit ?);", {int64_t(upTo)});
}

void DownloadRecordStore::ListActive(int& count, CppSQLite3Query& rows) { ListWhere("state in (0, 1)", count, rows); }

void DownloadRecordStore::ListFinished(int& count, CppSQLite3Query& rows) {
    ListWhere("state not in (0, 1)", count, rows);
}

void DownloadRecordStore::List(int kind, int& count, CppSQLite3Query& rows) {
    // kFinishedAll lists the same records as kFinished; an unknown kind gives a count of 0 and an
    // empty query.
    if (kind == kActive) ListActive(count, rows);
    else if (kind == kFinished || kind == kFinishedAll) ListFinished(count, rows);
    else count = 0, rows = CppSQLite3Query();
}

void DownloadRecordStore::UpdateLocalFile(uint16_t taskId, const std::wstring& path) {
    LockGuard guard(lock_);
    OpenLocked();
    db_.transaction([&] {
        // Every record with this task id changes, not only the latest one.
        db_.execDML("update downloadtable set localfile = ? where dlfileid = ?;",
                    {WideToUtf8(path), int64_t(taskId)});
    });
}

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

int DownloadRecordStore::ChangeState(int from, int to, const TaskSelection& tasks) {
    LockGuard guard(lock_);
    OpenLocked();
    // Selecting all tasks takes a single statement; the return value is the number of records
    // changed.
    if (tasks.All())
        return db_.transaction([&] {
            return db_.execDML("update downloadtable set state = ? where state = ?;", {int64_t(to), int64_t(from)});
        });
    std::vector<int64_t> rowids;
    {
        // The braces end this query before the writes begin.
        CppSQLite3Query rows = db_.execQuery("select rowid, dlfileid from downloadtable where state = ?;", {int64_t(from)});
        for (; !rows.eof(); rows.nextRow())
            if (tasks.Covers(static_cast<uint16_t>(rows.getIntField(1)))) rowids.push_back(rows.getInt64Field(0));
    }
    return db_.transaction([&] {
        int changed = 0;
        for (int64_t rowid : rowids)
            changed += db_.execDML("update downloadtable set state = ? where rowid = ? and state = ?;",
                                   {int64_t(to), rowid, int64_t(from)});
        return changed;
    });
}

int DownloadRecordStore::RecordPartialSizes(const TaskSelection& tasks) {
    LockGuard guard(lock_);
    OpenLocked();
    std::vector<std::pair<int64_t, int64_t>> changed;   // rowid, bytes on disk
    {
        CppSQLite3Query rows =
            db_.execQuery("select rowid, localfile, downsize, dlfileid from downloadtable where state in (0, 1);");
        for (; !rows.eof(); rows.nextRow()) {
            std::wstring local = Utf8ToWide(rows.getStringField(1));
            if (local.empty() || !tasks.Covers(static_cast<uint16_t>(rows.getIntField(3)))) continue;
            // The partial file's size on disk is compared with the stored downsize, and only
            // records that differ are rewritten.
            int64_t bytes = GetFileLength(PartialPathOf(PackagePathOf(local)));
            if (bytes != rows.getInt64Field(2)) changed.emplace_back(rows.getInt64Field(0), bytes);
        }
    }
    for (auto& [rowid, bytes] : changed)
        db_.transaction([&] { db_.execDML("update downloadtable set downsize = ? where rowid = ?;", {bytes, rowid}); });
    return static_cast<int>(changed.size());
}

std::vector<DownloadRecordStore::UnfinishedTask> DownloadRecordStore::UnfinishedTasks() {
    LockGuard guard(lock_);
    OpenLocked();
    std::vector<UnfinishedTask> tasks;
    CppSQLite3Query rows =
        db_.execQuery("select dlfileid, localfile, downsize, state from downloadtable where state in (0, 1, 4);");
    for (; !rows.eof(); rows.nextRow()) {
        std::wstring local = Utf8ToWide(rows.getStringField(1));
        // A record with no local file yields an empty package path.
        tasks.push_back({static_cast<uint16_t>(rows.getIntField(0)), rows.getIntField(3),
                         local.empty() ? L"" : PackagePathOf(local), rows.getInt64Field(2)});
    }
    return tasks;
}
