#include "DownloadTaskModel.h"

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"

HWND g_activeListWnd = nullptr;
HWND g_finishedListWnd = nullptr;
DownloadTaskModel g_downloadTasks;

namespace {

constexpr DWORD kSpeedPeriodMs = 1000;

} // namespace

void DownloadTaskModel::SetDone(uint16_t taskId, int64_t done) {
    LockGuard guard(lock_);
    Meter& meter = tasks_[taskId];
    meter.progress.done = done;
    DWORD now = GetTickCount();
    if (meter.tick == 0 || done < meter.bytes) {
        meter.tick = now;
        meter.bytes = done;
        meter.progress.perSecond = 0;
    } else if (now - meter.tick >= kSpeedPeriodMs) {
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

void DownloadTaskModel::Stopped(uint16_t taskId) {
    LockGuard guard(lock_);
    tasks_.erase(taskId);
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
    DlInsertTask(L"", apkFileName, appName, version, downloadUrl, package, taskId, partialPath);
}

void DownloadTaskModel::SetLocalFile(uint16_t taskId, const std::wstring& path) {
    g_downloadRecordStore.UpdateLocalFile(taskId, path);
}

void DownloadTaskModel::RecordTotal(uint16_t taskId, int64_t total) {
    DlUpdateFileSize(total, taskId);
    SetTotal(taskId, total);
}

void DownloadTaskModel::SetDownloading(uint16_t taskId) { DlSetStateDownloading(taskId); }

void DownloadTaskModel::SetPaused(uint16_t taskId, int64_t partialSize) {
    g_downloadRecordStore.SetPausedSize(taskId, partialSize, DL_PAUSED);
}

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

int64_t DownloadTaskModel::NoteSize(uint16_t taskId, int64_t noteSize) {
    int64_t size = noteSize;
    int64_t recorded = DlGetFileSize(taskId);
    if (recorded > size && static_cast<uint32_t>(recorded) == static_cast<uint32_t>(size)) size = recorded;
    else DlUpdateFileSize(size, taskId);
    SetTotal(taskId, size);
    return size;
}

bool DownloadTaskModel::MarkPaused(uint16_t taskId) {
    Stopped(taskId);
    return DlSetStatePaused(taskId);
}

bool DownloadTaskModel::Delete(uint16_t taskId) {
    Stopped(taskId);
    ForgetFailure(taskId);
    return DlDeleteTask(taskId);
}

bool DownloadTaskModel::AddLocalPackage(uint16_t taskId, const std::wstring& iconPath,
                                        const std::wstring& apkFileName, const std::wstring& appName,
                                        const std::wstring& version, const std::wstring& downloadUrl,
                                        const std::wstring& package, const std::wstring& localPath, int64_t size) {
    DlInsertTask(iconPath, apkFileName, appName, version, downloadUrl, package, taskId, localPath);
    DlUpdateSizes(size, size, taskId);
    return DlSetStateDownloaded(taskId);
}
