/*
 * The download records live in one process-wide connection, DownloadRecordDb, opened on first use
 * and used only under DownloadRecordLock. Each Dl function runs one bound statement. Writes go
 * through Write, which wraps each statement in a transaction of its own, and reads hand back a
 * cursor or a count. TaskPageTypes holds the store page type of each task under its own lock.
 * DlInsertTask reads it into the new row, and DlDeleteTask drops it along with the row.
 */
#include "DownloadRecords.h"

#include <algorithm>

#include "FileUtil.h"
#include "TextConvert.h"

// The path is computed during static initialization, from the folder GetModuleDir returns.
std::wstring DownloadRecordPath = GetModuleDir() + L"dlrecords.db";
CppSQLite3DB DownloadRecordDb;
CriticalSection DownloadRecordLock;
TaskPageTypes g_taskPageType;

// A second Set for the same task replaces the first value.
void TaskPageTypes::Set(uint16_t taskId, int pageType) {
    LockGuard lock(lock_);
    types_[taskId] = pageType;
}

std::optional<int> TaskPageTypes::Get(uint16_t taskId) {
    LockGuard lock(lock_);
    auto it = types_.find(taskId);
    if (it == types_.end()) return std::nullopt;
    return it->second;
}

void TaskPageTypes::Erase(uint16_t taskId) {
    LockGuard lock(lock_);
    types_.erase(taskId);
}

// A file without the table (a fresh or foreign file) gets it; a file that
// cannot be opened leaves the handle closed so the next use tries again.
void OpenDownloadRecords(CppSQLite3DB& db) {
    // open creates a missing file and throws on failure, leaving the handle closed.
    db.open(DownloadRecordPath);
    try {
        // The schema runs inside a transaction, so a failed creation is rolled back as a whole.
        if (!db.tableExists("downloadtable"))
            db.transaction([&] { db.execDML(kDownloadTableSchema); });
    } catch (...) {
        // Closing lets Records try the whole open again on the next call instead of using a file
        // without the table.
        db.close();
        throw;
    }
}

namespace {

CppSQLite3DB& Records() {
    // Every caller holds DownloadRecordLock here, so two threads never open the handle at once.
    if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
    return DownloadRecordDb;
}

// One statement in its own transaction, under the records' lock.
void Write(const char* sql, const SqlValues& values) {
    LockGuard lock(DownloadRecordLock);
    CppSQLite3DB& db = Records();
    db.transaction([&] { db.execDML(sql, values); });
}

CppSQLite3Query Query(const char* sql, const SqlValues& values) {
    LockGuard lock(DownloadRecordLock);
    return Records().execQuery(sql, values);
}

int Scalar(const char* sql, const SqlValues& values) {
    LockGuard lock(DownloadRecordLock);
    return Records().execScalar(sql, values, 0);
}

bool SetState(uint16_t taskId, DownloadState state) {
    // Always true: a failed write throws instead. The other writers returning bool behave the same
    // way.
    Write("update downloadtable set state=? where dlfileid=?;", {int64_t(state), int64_t(taskId)});
    return true;
}

} // namespace

int DlCountByPackage(const std::wstring& package) {
    return Scalar("select count(*) from downloadtable where apkpkname=?;", {WideToUtf8(package)});
}

void DlUpdateSizes(int64_t totalSize, int64_t downloadedSize, uint16_t taskId) {
    Write("update downloadtable set filesize=?, downsize=? where dlfileid=?;",
          {totalSize, downloadedSize, int64_t(taskId)});
}

bool DlSetStateInstalled(uint16_t taskId) { return SetState(taskId, DL_INSTALLED); }
bool DlSetStateInstalling(uint16_t taskId) { return SetState(taskId, DL_INSTALLING); }
bool DlSetStateInstallFailed(uint16_t taskId) { return SetState(taskId, DL_INSTALL_FAILED); }
bool DlSetStateDownloaded(uint16_t taskId) { return SetState(taskId, DL_DOWNLOADED); }
bool DlSetStatePaused(uint16_t taskId) { return SetState(taskId, DL_PAUSED); }
bool DlSetStateDownloading(uint16_t taskId) { return SetState(taskId, DL_DOWNLOADING); }

int DlCountByLocalFile(const std::wstring& path) {
    // Folding keeps the number of characters, which SQLite counts itself.
    std::string text = WideToUtf8(path);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. For example,
    // "é.apk" is 6 bytes and 5 characters, the count SQLite's length() gives. Comparing lengths in
    // SQL narrows the rows before FileNameKey compares each candidate.
    int64_t characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    std::wstring key = FileNameKey(path);
    int count = 0;
    // The lock is held for the whole loop because the rows are stepped here.
    LockGuard lock(DownloadRecordLock);
    CppSQLite3Query rows =
        Records().execQuery("select localfile from downloadtable where length(localfile)=?;", {characters});
    for (; !rows.eof(); rows.nextRow())
        if (FileNameKey(Utf8ToWide(rows.getStringField(0))) == key) ++count;
    return count;
}

void DlSetIconPath(uint16_t taskId, const std::wstring& iconPath) {
    Write("update downloadtable set iconurl=? where dlfileid=?;", {WideToUtf8(iconPath), int64_t(taskId)});
}

bool DlUpdateFileSize(int64_t totalSize, uint16_t taskId) {
    Write("update downloadtable set filesize=? where dlfileid=?;", {totalSize, int64_t(taskId)});
    return true;
}

bool DlSetPausedWithSize(int64_t downloadedSize, uint16_t taskId) {
    Write("update downloadtable set state=?, downsize=? where dlfileid=?;",
          {int64_t(DL_PAUSED), downloadedSize, int64_t(taskId)});
    return true;
}

int64_t DlGetFileSize(uint16_t taskId) {
    CppSQLite3Query query =
        Query("select filesize from downloadtable where dlfileid=?;", {int64_t(taskId)});
    // A missing row gives 0, the same as a NULL filesize.
    return query.eof() ? 0 : query.getInt64Field(0, 0);
}

CppSQLite3Query DlQueryLocalFile(uint16_t taskId) {
    return Query("select localfile from downloadtable where dlfileid=?;", {int64_t(taskId)});
}

CppSQLite3Query DlQueryUrlAndLocalFile(uint16_t taskId) {
    return Query("select downloadurl, localfile from downloadtable where dlfileid=?;",
                 {int64_t(taskId)});
}

CppSQLite3Query DlQueryState(uint16_t taskId) {
    return Query("select state from downloadtable where dlfileid=?;", {int64_t(taskId)});
}

CppSQLite3Query DlQueryAppName(uint16_t taskId) {
    return Query("select appname from downloadtable where dlfileid=?;", {int64_t(taskId)});
}

CppSQLite3Query DlQueryIdByPackage(const std::wstring& package) {
    return Query("select dlfileid from downloadtable where apkpkname=?;", {WideToUtf8(package)});
}

bool DlInsertTask(const std::wstring& iconPath, const std::wstring& fileName,
                  const std::wstring& appName, const std::wstring& versionName,
                  const std::wstring& downloadUrl, const std::wstring& package,
                  uint16_t taskId, const std::wstring& localFile) {
    std::optional<int> pageType = g_taskPageType.Get(taskId);
    // A task with no recorded page type stores empty text in that column.
    SqlValue otherInfo = pageType ? SqlValue(int64_t(*pageType)) : SqlValue(std::string());
    // Positional, in the table's column order; reserved columns get empty text.
    Write("insert into downloadtable values(NULL, ?, ?, ?, '', ?, '', '', '', '', '', 0, 0, ?, 0, "
          "'', ?, ?, strftime('%s','now'), ?, ?, '');",
          {int64_t(taskId), WideToUtf8(fileName), WideToUtf8(appName), WideToUtf8(versionName),
           WideToUtf8(localFile), WideToUtf8(downloadUrl), WideToUtf8(iconPath), otherInfo,
           WideToUtf8(package)});
    return true;
}

bool DlDeleteTask(uint16_t taskId) {
    Write("delete from downloadtable where dlfileid=?;", {int64_t(taskId)});
    // The page type is dropped only after the row's delete succeeded, since a failed Write throws
    // first.
    g_taskPageType.Erase(taskId);
    return true;
}
