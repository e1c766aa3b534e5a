#include "DownloadTasks.h"

#include <algorithm>
#include <random>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "MessageWindow.h"
#include "ProductName.h"
#include "ResumeTag.h"
#include "TaskFileName.h"
#include "TextConvert.h"
#include "ThreadPool.h"
#include "ZipArchive.h"
#include "WindowMessages.h"

std::vector<CRWDownFile*> g_activeRequests;
int (WINAPI* g_downloadMessageBox)(HWND, const wchar_t*, const wchar_t*, UINT) = MessageBoxW;
int g_currentStorePageType = 0;

namespace {

DownloadFinishedHandler g_finishedHandler;

// Ends the life of a request once its worker has let go of it: it leaves the
// active list (its slot is free again) and is freed.
LRESULT CALLBACK EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TASK_FINISHED) {
        auto id = static_cast<uint16_t>(wParam);
        std::wstring path;
        try {
            CppSQLite3Query query = DlQueryLocalFile(id);
            if (!query.eof()) path = Utf8ToWide(query.getStringField(0));
        } catch (const CppSQLite3Exception&) {
        }
        if (!path.empty() && g_finishedHandler) g_finishedHandler(id, path);
        return 0;
    }
    if (message != WM_REQUEST_ENDED) return DefWindowProcW(window, message, wParam, lParam);
    auto* request = reinterpret_cast<CRWDownFile*>(lParam);
    g_activeRequests.erase(std::remove(g_activeRequests.begin(), g_activeRequests.end(), request),
                           g_activeRequests.end());
    uint16_t id = request->TaskId();
    bool completed = request->Completed();
    std::wstring finalPath = request->FinalPath();
    delete request;
    if (completed && g_finishedHandler) g_finishedHandler(id, finalPath);
    return 0;
}

// A message-only window on the user-interface thread (the first caller's).
HWND EndWindow() {
    static HWND window = nullptr;
    if (!window) window = CreateMessageWindow(L"KorvessaDownloadTasks", EndWindowProc);
    return window;
}

bool TaskIdInUse(uint16_t id) {
    if (FindActiveRequest(id)) return true;
    return !DlQueryState(id).eof();
}

// The older record of the same package gives way to the new task; its
// request, if one still runs, is asked to stop so that only the new task
// writes the package's partial file (which the new task then resumes). The
// new task learns the older record's file and size.
struct ReplacedRecord {
    std::wstring localFile;
    int64_t fileSize = 0;
};

ReplacedRecord ReplaceOlderTask(const std::wstring& packageName) {
    if (DlCountByPackage(packageName) <= 0) return {};
    CppSQLite3Query older = DlQueryIdByPackage(packageName);
    auto id = static_cast<uint16_t>(older.eof() ? 0 : older.getIntField(0));
    older.finalize();
    CppSQLite3Query local = DlQueryLocalFile(id);
    std::wstring file = local.eof() ? L"" : Utf8ToWide(local.getStringField(0));
    local.finalize();
    ReplacedRecord replaced{file, DlGetFileSize(id)};
    g_downloadTasks.Delete(id);
    if (CRWDownFile* running = FindActiveRequest(id)) running->RequestPause();
    return replaced;
}

// A record whose partial file is gone while its package's name holds a
// file: a download killed between the package's move and the record's
// "downloaded". Before the move the record took the package's size, so the
// file is recorded as downloaded when it is that whole package. Anything
// else there (a part, another version left by a task this one replaced)
// goes: the task fetches the package again under its own name.
void TakePackageOfKilledFinish(const DownloadRecordStore::UnfinishedTask& task) {
    if (!FileExists(task.package) || !IsInDownloadFolder(task.package) || DlCountByLocalFile(task.package) != 0)
        return;
    // The partial file's tag may outlive it; on a file system that cuts
    // long names it could be the package itself.
    std::wstring partial = PartialPathOf(task.package);
    if (!IsSameFile(ResumeTagPath(partial), task.package)) WriteResumeTag(partial, L"");
    int64_t size = GetFileLength(task.package);
    if (task.downSize > 0 && size == task.downSize && CheckZipArchive(task.package) == ZipCheck::Whole)
        g_downloadTasks.SetDownloaded(task.taskId, task.package, size);
    else
        DeleteFileW(task.package.c_str());
}

} // namespace

bool StartDownload(const DownloadTaskInfo& info, HWND owner) {
    if (g_activeRequests.size() >= kMaxActiveDownloads) {
        g_downloadMessageBox(owner, L"当前已有10个应用APP正在下载，考虑到您的网速，请稍等片刻后再下载新的APP！",
                             kProductName, MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    // Without a folder to write to, the task could neither be recorded nor
    // downloaded: the user learns it here rather than never.
    if (!DownloadFolderWritable()) {
        g_downloadMessageBox(owner, (L"下载目录无法写入，请检查程序目录的写入权限：\n" + DownloadFolderPath).c_str(),
                             kProductName, MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    ReplacedRecord replaced;
    uint16_t id = 0;
    try {
        replaced = ReplaceOlderTask(info.packageName);
        id = NewTaskId();
    } catch (const CppSQLite3Exception&) {
        id = 0;
    }
    if (id == 0) {
        g_downloadMessageBox(owner, L"下载记录无法读写，请检查程序目录下的 dlrecords.db。", kProductName,
                             MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    g_taskPageType.Set(id, g_currentStorePageType);

    auto* request = new CRWDownFile(&info, id, true);
    request->SetLookupId(id);
    request->SetReplacedRecord(replaced.localFile, replaced.fileSize);
    return QueueDownloadRequest(request);
}

void StartDownloadManager() {
    EnsureDownloadFolders();
    try {
        // What a killed download left: a whole body that was being fetched
        // beside its partial file, a partial file that got no byte, and a
        // package moved to its final name before the record said so.
        for (const auto& task : g_downloadRecordStore.UnfinishedTasks()) {
            std::wstring partial = PartialPathOf(task.package);
            DeleteFileW(FreshBodyPath(partial).c_str());
            if (FileExists(partial) && GetFileLength(partial) == 0) ForgetPartialFile(partial);
            if (!FileExists(partial)) TakePackageOfKilledFinish(task);
        }
    } catch (const CppSQLite3Exception&) {
    }
    StopDownloadManager();
}

void StopDownloadManager() {
    try {
        g_downloadRecordStore.RecordPartialSizes();
        g_downloadRecordStore.ChangeState(DL_DOWNLOADING, DL_PAUSED);
        g_downloadRecordStore.ChangeState(DL_INSTALLING, DL_INSTALL_FAILED);
    } catch (const CppSQLite3Exception&) {
        // An unreadable record file is shown as empty lists; nothing to repair.
    }
}

uint16_t NewTaskId() {
    static std::mt19937 draw(std::random_device{}() ^ GetTickCount());
    std::uniform_int_distribution<int> ids(1, 0xFFFF);
    for (int tries = 0; tries < 1000; ++tries) {
        auto id = static_cast<uint16_t>(ids(draw));
        if (!TaskIdInUse(id)) return id;
    }
    for (uint32_t id = 1; id <= 0xFFFF; ++id)
        if (!TaskIdInUse(static_cast<uint16_t>(id))) return static_cast<uint16_t>(id);
    return 0;
}

CRWDownFile* FindActiveRequest(uint16_t taskId) {
    for (CRWDownFile* request : g_activeRequests)
        if (request->GetLookupId() == taskId) return request;
    return nullptr;
}

bool QueueDownloadRequest(CRWDownFile* request) {
    request->SetEndTarget(EndWindow(), WM_REQUEST_ENDED);
    // The workers start with the first download: an idle worker costs about
    // a megabyte, and many starts of the program download nothing.
    if (!g_threadPool.IsCreated()) g_threadPool.Create(static_cast<uint16_t>(kMaxActiveDownloads), &g_outputLogger);
    // A refused request may still sit in the pool's queue (a wake-up owed),
    // so it is not freed here; if it ever runs, its end frees it.
    if (!g_threadPool.PostRequest(request)) return false;
    g_activeRequests.push_back(request);
    return true;
}

bool ResumeDownloadTask(uint16_t taskId) {
    if (g_activeRequests.size() >= kMaxActiveDownloads || FindActiveRequest(taskId)) return false;
    auto* request = new CRWDownFile(nullptr, taskId, false);
    request->SetLookupId(taskId);
    return QueueDownloadRequest(request);
}

void SetDownloadFinishedHandler(DownloadFinishedHandler handler) { g_finishedHandler = std::move(handler); }

void PostDownloadFinished(uint16_t taskId) { PostMessageW(EndWindow(), WM_TASK_FINISHED, taskId, 0); }
