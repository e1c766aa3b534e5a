#pragma once
// The download tasks as the workers write them and the windows read them:
// each task's last step (started, running, percent, done, paused and why,
// installing...), bytes done and total, its speed and the failure that
// stopped it, under one lock; and the writes of a task's record that the
// lists and the start of a download ask for. The requests and the install
// write their steps here and the lists read them: a step posts
// WM_DOWNLOAD_TASK_CHANGED (wParam: task id) to the list that shows it, and
// nobody waits for a window.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "DownloadProgress.h"
#include "Lock.h"

// The list windows the task notes go to (null while not shown). Set on the
// user-interface thread; read by whoever takes a step.
extern HWND g_activeListWnd;
extern HWND g_finishedListWnd;

struct TaskProgress {
    int64_t done = 0;         // while it runs
    int64_t total = 0;        // 0 while unknown
    double perSecond = 0;     // measured over a second or more; 0 until then
    // The last step: DL_START, DL_RUNNING, DL_DONE, DL_PAUSED, a failure or
    // an install state (0 before the first), and when it was taken: every
    // step of every task takes the next number, so a reader tells a step it
    // has not seen from one it has, even the same step again.
    DownloadProgressCode step{};
    uint32_t stepNumber = 0;
    uint32_t sizeNumber = 0;  // when the total was last told (DL_SIZE)
    int percent = -1;         // whole percent of this run; -1 before the first
    int64_t resumedAt = 0;    // what the partial file held when this run resumed it
    std::wstring path;        // the partial file once started, the package once done
};

class DownloadTaskModel {
public:
    // A running task's bytes (the worker, as they arrive) and total.
    void SetDone(uint16_t taskId, int64_t done);
    void SetTotal(uint16_t taskId, int64_t total);
    TaskProgress Progress(uint16_t taskId) const;
    // The task stopped or finished: its bytes and speed start afresh next
    // time; its last step stays until it is deleted.
    void Stopped(uint16_t taskId);

    // A step of a task (value: DL_SIZE its total, DL_RESUME the bytes kept,
    // DL_PERCENT the whole percent; path: DL_START the partial file, DL_DONE
    // the package). Posts the note to the list that shows the step: the
    // install states to the finished list, the others to the active one.
    void Step(uint16_t taskId, DownloadProgressCode code, int64_t value = 0, const std::wstring& path = {});
    // Watchers are told of each step, on the thread that took it, after the
    // note, in the order the steps were taken (the store pages hear their
    // tasks this way, shown lists or not; tests record the steps).
    using StepWatcher = std::function<void(uint16_t taskId, DownloadProgressCode code, const TaskProgress& task)>;
    int AddStepWatcher(StepWatcher watcher);   // its id for RemoveStepWatcher
    void RemoveStepWatcher(int id);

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
    // The partial file holds the whole package, checked: its size, taken
    // before the package moves to its final name.
    void RecordWhole(uint16_t taskId, int64_t size);
    void SetDownloaded(uint16_t taskId, const std::wstring& finalPath, int64_t size);
    // The task's icon, fetched; the install's states (installing, installed,
    // install failed; false when the record could not be written).
    void SetIconPath(uint16_t taskId, const std::wstring& iconPath);
    bool SetInstallState(uint16_t taskId, int state);
    // A task shown downloading with nothing running for it.
    bool MarkPaused(uint16_t taskId);
    // Deletes the task's record; false when it could not.
    bool Delete(uint16_t taskId);
    // A complete package from elsewhere, recorded as downloaded.
    bool AddLocalPackage(uint16_t taskId, const std::wstring& iconPath, const std::wstring& apkFileName,
                         const std::wstring& appName, const std::wstring& version, const std::wstring& downloadUrl,
                         const std::wstring& package, const std::wstring& localPath, int64_t size);

private:
    struct Task {
        TaskProgress progress;
        DWORD tick = 0;          // when `bytes` was measured
        int64_t bytes = 0;
    };
    mutable CriticalSection lock_;
    std::map<uint16_t, Task> tasks_;
    std::map<uint16_t, DownloadProgressCode> failures_;
    uint32_t lastNumber_ = 0;
    std::map<int, StepWatcher> watchers_;
    int lastWatcher_ = 0;
};

extern DownloadTaskModel g_downloadTasks;
