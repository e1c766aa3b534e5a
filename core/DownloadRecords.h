#pragma once
// The download-record table "downloadtable" of dlrecords.db: one row per
// download task, keyed by the 16-bit task id (dlfileid). Every operation is
// one short statement under DownloadRecordLock; values are always bound.
#include <cstdint>
#include <optional>
#include <string>
#include <map>
#include "CppSQLite3.h"
#include "Lock.h"

enum DownloadState {
    DL_DOWNLOADING = 0,
    DL_PAUSED = 1,
    DL_DOWNLOADED = 2,
    DL_INSTALLED = 3,
    DL_INSTALLING = 4,
    DL_INSTALL_FAILED = 5,
};

// The table's layout; the build ships dlrecords.db made from it, and a folder
// without the file gets it made on first use.
extern const char* const kDownloadTableSchema;

extern std::wstring DownloadRecordPath;      // program folder + "dlrecords.db"
extern CppSQLite3DB DownloadRecordDb;
extern CriticalSection DownloadRecordLock;

// Opens a closed handle on DownloadRecordPath and creates the table when the
// file lacks it. On failure the handle stays closed and the error is thrown.
// For every connection on the records (the record store keeps its own).
void OpenDownloadRecords(CppSQLite3DB& db);

// Page type of the store page that started each task (task id -> page type),
// with a lock of its own: the user-interface thread writes it while pool
// workers read it.
class TaskPageTypes {
public:
    void Set(uint16_t taskId, int pageType);
    std::optional<int> Get(uint16_t taskId);
    void Erase(uint16_t taskId);
private:
    CriticalSection lock_;
    std::map<uint16_t, int> types_;
};
extern TaskPageTypes g_taskPageType;

// Texts are UTF-16 here and UTF-8 in the table.
int DlCountByPackage(const std::wstring& package);
void DlUpdateSizes(int64_t totalSize, int64_t downloadedSize, uint16_t taskId);
bool DlSetStateInstalled(uint16_t taskId);
bool DlSetStateInstalling(uint16_t taskId);
bool DlSetStateInstallFailed(uint16_t taskId);
bool DlSetStateDownloaded(uint16_t taskId);
bool DlSetStatePaused(uint16_t taskId);
bool DlSetStateDownloading(uint16_t taskId);
// Records whose local file is this path as the file system compares names
// (FileNameKey: case folded over all of Unicode).
int DlCountByLocalFile(const std::wstring& path);
void DlSetIconPath(uint16_t taskId, const std::wstring& iconPath);
bool DlUpdateFileSize(int64_t totalSize, uint16_t taskId);
bool DlSetPausedWithSize(int64_t downloadedSize, uint16_t taskId);
int64_t DlGetFileSize(uint16_t taskId);
CppSQLite3Query DlQueryLocalFile(uint16_t taskId);
CppSQLite3Query DlQueryUrlAndLocalFile(uint16_t taskId);
CppSQLite3Query DlQueryState(uint16_t taskId);
CppSQLite3Query DlQueryAppName(uint16_t taskId);
CppSQLite3Query DlQueryIdByPackage(const std::wstring& package);
bool DlInsertTask(const std::wstring& iconPath, const std::wstring& fileName,
                  const std::wstring& appName, const std::wstring& versionName,
                  const std::wstring& downloadUrl, const std::wstring& package,
                  uint16_t taskId, const std::wstring& localFile);
bool DlDeleteTask(uint16_t taskId);
