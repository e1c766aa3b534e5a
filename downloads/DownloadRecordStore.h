#pragma once
// The download manager's own connection to "downloadtable" in dlrecords.db:
// the list queries, the updates a running download makes, and the bulk state
// change that repairs records left downloading or installing.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CppSQLite3.h"
#include "Lock.h"

// The tasks a bulk change covers: every task but those named, or (Only)
// just those named.
struct TaskSelection {
    TaskSelection(std::set<uint16_t> except = {}) : ids(std::move(except)) {}
    static TaskSelection Only(std::set<uint16_t> tasks) {
        TaskSelection only(std::move(tasks));
        only.named = true;
        return only;
    }
    bool Covers(uint16_t taskId) const { return ids.count(taskId) != 0 ? named : !named; }
    bool All() const { return !named && ids.empty(); }

    std::set<uint16_t> ids;
    bool named = false;   // true: only the tasks `ids`
};

class DownloadRecordStore {
public:
    // Rows of the list queries, columns in this order: appname, version,
    // filesize, state, dlfileid, downloadurl, apkfilename, downsize,
    // localfile, apkpkname, iconurl, otherinfo, then the list's order (the
    // insert time, a missing one as the smallest number, and the rowid);
    // newest first.
    enum ListKind { kActive = 0, kFinished = 1, kFinishedAll = 2 };
    void ListActive(int& count, CppSQLite3Query& rows);     // states 0 and 1
    void ListFinished(int& count, CppSQLite3Query& rows);   // every other state
    void List(int kind, int& count, CppSQLite3Query& rows);
    // How many records there are in both lists, counted no further than
    // upTo: quick at any number of records.
    int RecordCount(int upTo);
    // The task's row with the list query's columns, when the list of a kind
    // (kActive or kFinished) shows it.
    bool FindTask(uint16_t taskId, int kind, CppSQLite3Query& row);
    // The task as the list of a kind (kActive or kFinished) shows it: its
    // place in that list (0 first) and its row with the list query's columns.
    // False when the task has no record or belongs to the other list.
    bool FindListed(uint16_t taskId, int kind, long& position, CppSQLite3Query& row);

    void UpdateLocalFile(uint16_t taskId, const std::wstring& path);
    void SetPausedSize(uint16_t taskId, int64_t size, int state);
    void SetDownloaded(uint16_t taskId, const std::wstring& finalPath, int64_t size, int state);
    // Every record in state `from` of the tasks selected gets state `to`;
    // returns how many.
    int ChangeState(int from, int to, const TaskSelection& tasks = {});
    // The downloading and paused records of the tasks selected take the size
    // of their partial file as it is on disk (a killed program wrote none);
    // returns how many changed.
    int RecordPartialSizes(const TaskSelection& tasks = {});
    // The downloading, paused and installing records: their ids, states,
    // the packages they become and what they say is downloaded.
    struct UnfinishedTask {
        uint16_t taskId;
        int state;
        std::wstring package;
        int64_t downSize;
    };
    std::vector<UnfinishedTask> UnfinishedTasks();

    // Opens DownloadRecordPath now (any operation opens it otherwise).
    void Open();
    // Closes the connection; the next operation opens DownloadRecordPath again.
    void Close();

private:
    void OpenLocked();
    void ListWhere(const char* condition, int& count, CppSQLite3Query& rows);

    CriticalSection lock_;
    CppSQLite3DB db_;
    std::wstring openedPath_;
};

// Errors arrive as CppSQLite3Exception, as from the record operations.
extern DownloadRecordStore g_downloadRecordStore;
