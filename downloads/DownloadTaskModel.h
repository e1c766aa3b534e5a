#pragma once
// The download tasks as the workers write them and the windows read them:
// each task's bytes done and total, its speed and the failure that stopped
// it, under one lock; and the writes of a task's record that the lists and
// the start of a download ask for. The requests write their own progress
// here while they run.
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "DownloadProgress.h"
#include "Lock.h"

// The list windows the download notes go to (null while not shown).
// User-interface thread.
extern HWND g_activeListWnd;
extern HWND g_finishedListWnd;

struct TaskProgress {
    int64_t done = 0;
    int64_t total = 0;        // 0 while unknown
    double perSecond = 0;     // measured over a second or more; 0 until then
};

class DownloadTaskModel {
public:
    // A running task's bytes (the worker, as they arrive) and total.
    void SetDone(uint16_t taskId, int64_t done);
    void SetTotal(uint16_t taskId, int64_t total);
    TaskProgress Progress(uint16_t taskId) const;
    // The task stopped or finished: its speed starts afresh next time.
    void Stopped(uint16_t taskId);

    // Why a task stopped, when a failure stopped it: kept for the life of
    // the program (the records have no place for it) so that the lists show
    // the reason after a reload too. A task that runs again forgets it.
    void RememberFailure(uint16_t taskId, DownloadProgressCode code);
    void ForgetFailure(uint16_t taskId);
    std::optional<DownloadProgressCode> Failure(uint16_t taskId) const;

    // Record writes. Errors arrive as CppSQLite3Exception.
    // A running task (its worker): the new record naming the partial file,
    // the partial file of a resumed one, the full size, downloading, paused
    // with what it holds, downloaded at its final path.
    void Insert(uint16_t taskId, const std::wstring& apkFileName, const std::wstring& appName,
                const std::wstring& version, const std::wstring& downloadUrl, const std::wstring& package,
                const std::wstring& partialPath);
    void SetLocalFile(uint16_t taskId, const std::wstring& path);
    void RecordTotal(uint16_t taskId, int64_t total);
    void SetDownloading(uint16_t taskId);
    void SetPaused(uint16_t taskId, int64_t partialSize);
    void SetDownloaded(uint16_t taskId, const std::wstring& finalPath, int64_t size);
    // The task's icon, fetched; the install's states (installing, installed,
    // install failed; false when the record could not be written).
    void SetIconPath(uint16_t taskId, const std::wstring& iconPath);
    bool SetInstallState(uint16_t taskId, int state);
    // The size a DL_SIZE note carried; the record keeps the full 64-bit size
    // when the note could not. Returns the size the task has.
    int64_t NoteSize(uint16_t taskId, int64_t noteSize);
    // A task shown downloading with nothing running for it.
    bool MarkPaused(uint16_t taskId);
    // Deletes the task's record; false when it could not.
    bool Delete(uint16_t taskId);
    // A complete package from elsewhere, recorded as downloaded.
    bool AddLocalPackage(uint16_t taskId, const std::wstring& iconPath, const std::wstring& apkFileName,
                         const std::wstring& appName, const std::wstring& version, const std::wstring& downloadUrl,
                         const std::wstring& package, const std::wstring& localPath, int64_t size);

private:
    struct Meter {
        TaskProgress progress;
        DWORD tick = 0;          // when `bytes` was measured
        int64_t bytes = 0;
    };
    mutable CriticalSection lock_;
    std::map<uint16_t, Meter> tasks_;
    std::map<uint16_t, DownloadProgressCode> failures_;
};

extern DownloadTaskModel g_downloadTasks;
