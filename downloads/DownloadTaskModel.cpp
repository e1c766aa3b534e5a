/*
 * Keeps each task's progress, steps and failures in maps under one lock. Speed comes from byte
 * samples taken at least a second apart. Every step and size report takes the next number from one
 * shared counter. Step updates the task under the lock, then posts a note to the list that shows
 * the step and calls the watchers outside the lock. The record writes pass through to the record
 * store and the Dl functions. RecordTotal, MarkPaused and Delete also change the in-memory task.
 */
#include "DownloadTaskModel.h"

#include <vector>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"

HWND g_activeListWnd = nullptr;
HWND g_finishedListWnd = nullptr;
DownloadTaskModel g_downloadTasks;

namespace {

// The shortest span between two speed samples; a shorter span keeps the old speed.
constexpr DWORD kSpeedPeriodMs = 1000;

using Code = DownloadProgressCode;

} // namespace

// Indexing creates the task if it is missing. The first sample, or a count that went down (a new
// run), starts a new baseline with speed 0. Otherwise, once a second has passed, the speed is
// measured from the baseline.
void DownloadTaskModel::SetDone(uint16_t taskId, int64_t done) {
    LockGuard guard(lock_);
    Task& meter = tasks_[taskId];
    meter.progress.done = done;
    DWORD now = GetTickCount();
    if (meter.tick == 0 || done < meter.bytes) {
        meter.tick = now;
        meter.bytes = done;
        meter.progress.perSecond = 0;
    } else if (now - meter.tick >= kSpeedPeriodMs) {
        // For example, a baseline of 100000 bytes at tick 5000 and 400000 bytes at tick 6500 gives
        // 300000 × 1000 / 1500 = 200000 bytes per second. The unsigned tick difference still holds
        // across a GetTickCount wrap.
        meter.progress.perSecond = static_cast<double>(done - meter.bytes) * 1000.0 / (now - meter.tick);
        meter.tick = now;
        meter.bytes = done;
    }
}

void DownloadTaskModel::SetTotal(uint16_t taskId, int64_t total) {
    LockGuard guard(lock_);
    tasks_[taskId].progress.total = total;
}

TaskProgress DownloadTaskModel::Progress(uint16_t taskId) const {
    LockGuard guard(lock_);
    auto it = tasks_.find(taskId);
    return it == tasks_.end() ? TaskProgress{} : it->second.progress;
}

// Only the meter is cleared. Step, total, percent and path stay, and an unknown task is not
// created.
void DownloadTaskModel::Stopped(uint16_t taskId) {
    LockGuard guard(lock_);
    auto it = tasks_.find(taskId);
    if (it == tasks_.end()) return;
    Task& task = it->second;
    task.progress.done = 0;
    task.progress.perSecond = 0;
    task.tick = 0;
    task.bytes = 0;
}

// The copy taken under the lock is what watchers receive, so each one sees the task as of this
// step even if another thread steps it meanwhile.
void DownloadTaskModel::Step(uint16_t taskId, Code code, int64_t value, const std::wstring& path) {
    TaskProgress now;
    {
        LockGuard guard(lock_);
        TaskProgress& task = tasks_[taskId].progress;
        switch (code) {
        // Size, resume and percent reports update values but leave step and stepNumber alone. Size
        // takes its own number from the shared counter, so a reader can tell a new total from an
        // old one.
        case Code::DL_SIZE:
            task.total = value;
            task.sizeNumber = ++lastNumber_;
            break;
        case Code::DL_RESUME: task.resumedAt = value; break;
        case Code::DL_PERCENT: task.percent = static_cast<int>(value); break;
        default:
            // A new run clears the percent and resume point of the last run.
            if (code == Code::DL_START) {
                task.percent = -1;
                task.resumedAt = 0;
            }
            if (code == Code::DL_START || code == Code::DL_DONE) task.path = path;
            task.step = code;
            task.stepNumber = ++lastNumber_;
            break;
        }
        now = task;
    }
    // The window is read once, and a list that is not shown (null) gets no note.
    if (HWND list = IsInstallStep(code) ? g_finishedListWnd : g_activeListWnd)
        PostMessageW(list, WM_DOWNLOAD_TASK_CHANGED, taskId, 0);
    std::vector<StepWatcher> watchers;
    {
        LockGuard guard(lock_);
        // Watchers are copied before they are called, so a watcher that adds or removes watchers
        // does not change the map being walked.
        for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
    }
    for (const StepWatcher& watcher : watchers) watcher(taskId, code, now);
}

int DownloadTaskModel::AddStepWatcher(StepWatcher watcher) {
    LockGuard guard(lock_);
    // Ids start at 1 and are never reused.
    watchers_[++lastWatcher_] = std::move(watcher);
    return lastWatcher_;
}

void DownloadTaskModel::RemoveStepWatcher(int id) {
    LockGuard guard(lock_);
    watchers_.erase(id);
}

void DownloadTaskModel::RememberFailure(uint16_t taskId, DownloadProgressCode code) {
    LockGuard guard(lock_);
    failures_[taskId] = code;
}

void DownloadTaskModel::ForgetFailure(uint16_t taskId) {
    LockGuard guard(lock_);
    failures_.erase(taskId);
}

std::optional<DownloadProgressCode> DownloadTaskModel::Failure(uint16_t taskId) const {
    LockGuard guard(lock_);
    auto it = failures_.find(taskId);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

void DownloadTaskModel::Insert(uint16_t taskId, const std::wstring& apkFileName, const std::wstring& appName,
                               const std::wstring& version, const std::wstring& downloadUrl,
                               const std::wstring& package, const std::wstring& partialPath) {
    // The icon path starts empty; SetIconPath writes it once the icon is fetched.
    DlInsertTask(L"", apkFileName, appName, version, downloadUrl, package, taskId, partialPath);
}

void DownloadTaskModel::SetLocalFile(uint16_t taskId, const std::wstring& path) {
    g_downloadRecordStore.UpdateLocalFile(taskId, path);
}

// The record is written first, so a write that throws leaves the in-memory total unchanged.
void DownloadTaskModel::RecordTotal(uint16_t taskId, int64_t total) {
    DlUpdateFileSize(total, taskId);
    SetTotal(taskId, total);
}

void DownloadTaskModel::SetDownloading(uint16_t taskId) { DlSetStateDownloading(taskId); }

void DownloadTaskModel::SetPaused(uint16_t taskId, int64_t partialSize) {
    g_downloadRecordStore.SetPausedSize(taskId, partialSize, DL_PAUSED);
}

void DownloadTaskModel::RecordWhole(uint16_t taskId, int64_t size) { DlUpdateSizes(size, size, taskId); }

void DownloadTaskModel::SetDownloaded(uint16_t taskId, const std::wstring& finalPath, int64_t size) {
    g_downloadRecordStore.SetDownloaded(taskId, finalPath, size, DL_DOWNLOADED);
}

void DownloadTaskModel::SetIconPath(uint16_t taskId, const std::wstring& iconPath) {
    DlSetIconPath(taskId, iconPath);
}

bool DownloadTaskModel::SetInstallState(uint16_t taskId, int state) {
    return state == DL_INSTALLING  ? DlSetStateInstalling(taskId)
           : state == DL_INSTALLED ? DlSetStateInstalled(taskId)
                                   : DlSetStateInstallFailed(taskId);
}

// Bytes and speed are cleared even when the record write then fails; the result is that write's.
bool DownloadTaskModel::MarkPaused(uint16_t taskId) {
    Stopped(taskId);
    return DlSetStatePaused(taskId);
}

// The in-memory task and its failure are dropped whether or not the record delete succeeds.
bool DownloadTaskModel::Delete(uint16_t taskId) {
    {
        LockGuard guard(lock_);
        tasks_.erase(taskId);
    }
    ForgetFailure(taskId);
    return DlDeleteTask(taskId);
}

bool DownloadTaskModel::AddLocalPackage(uint16_t taskId, const std::wstring& iconPath,
                                        const std::wstring& apkFileName, const std::wstring& appName,
                                        const std::wstring& version, const std::wstring& downloadUrl,
                                        const std::wstring& package, const std::wstring& localPath, int64_t size) {
    // Downloaded and total sizes are both the whole file's size.
    DlInsertTask(iconPath, apkFileName, appName, version, downloadUrl, package, taskId, localPath);
    DlUpdateSizes(size, size, taskId);
    return DlSetStateDownloaded(taskId);
}
