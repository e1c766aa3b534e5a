#include "DownloadTasks.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "DownloadRecordStore.h"
#include "DetachedWork.h"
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

// A package that a killed download had moved to its final name, checked on
// a worker at start while its row says so; its record is written once the
// check has ended (OnLeftPackageChecked). User-interface thread.
struct LeftPackageCheck {
    std::wstring package;
    int64_t size = 0;
    std::atomic<bool> stop{false};    // the task gave way to a new one
    std::atomic<bool> whole{false};
};
std::map<uint16_t, std::shared_ptr<LeftPackageCheck>> g_leftPackageChecks;
// Every task a request was queued for in this run. User-interface thread.
std::set<uint16_t> g_tasksOfThisRun;

void OnLeftPackageChecked(uint16_t id, const LeftPackageCheck* ended);

// Ends the life of a request once its worker has let go of it: it leaves the
// active list (its slot is free again) and is freed.
LRESULT CALLBACK EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LEFT_PACKAGE_CHECKED) {
        OnLeftPackageChecked(static_cast<uint16_t>(wParam), reinterpret_cast<const LeftPackageCheck*>(lParam));
        return 0;
    }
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
    if (auto check = g_leftPackageChecks.find(id); check != g_leftPackageChecks.end()) check->second->stop = true;
    if (CRWDownFile* running = FindActiveRequest(id)) running->RequestPause();
    return replaced;
}

// Tasks this run has taken up (downloaded, even if only tried, installed,
// their package being checked): the start's tidy-up leaves them and their
// files alone, whenever it runs. A new task that failed at once may have
// taken over an older task's package, which stays.
bool TakenUpThisRun(uint16_t id) {
    return g_tasksOfThisRun.count(id) || g_leftPackageChecks.count(id) ||
           g_downloadTasks.Progress(id).step == DownloadProgressCode::DL_INSTALLING;
}

void StartLeftPackageCheck(uint16_t id, const std::wstring& package, int64_t size) {
    auto check = std::make_shared<LeftPackageCheck>();
    check->package = package;
    check->size = size;
    g_leftPackageChecks[id] = check;
    g_downloadTasks.Step(id, DownloadProgressCode::DL_CHECKING);
    HWND window = EndWindow();
    auto work = [check, window, id] {
        check->whole = CheckZipArchive(check->package, [&check] { return check->stop.load(); }) == ZipCheck::Whole;
        PostMessageW(window, WM_LEFT_PACKAGE_CHECKED, id, reinterpret_cast<LPARAM>(check.get()));
    };
    if (!RunDetached(work)) work();
}

// A record whose partial file is gone while its package's name holds a
// file: a download killed between the package's move and the record's
// "downloaded". Before the move the record took the package's size, so a
// file of that size is checked as that whole package (true: on a worker).
// Anything else there (a part, another version left by a task this one
// replaced) goes: the task fetches the package again under its own name.
bool TakePackageOfKilledFinish(const DownloadRecordStore::UnfinishedTask& task) {
    if (!FileExists(task.package) || !IsInDownloadFolder(task.package) || DlCountByLocalFile(task.package) != 0)
        return false;
    // The partial file's tag may outlive it; on a file system that cuts
    // long names it could be the package itself.
    std::wstring partial = PartialPathOf(task.package);
    if (!IsSameFile(ResumeTagPath(partial), task.package)) WriteResumeTag(partial, {});
    int64_t size = GetFileLength(task.package);
    if (task.downSize > 0 && size == task.downSize) {
        StartLeftPackageCheck(task.taskId, task.package, size);
        return true;
    }
    DeleteFileW(task.package.c_str());
    return false;
}

// Written only while the record is still the one the start found: a task
// that gave way to a new one of the same package, or runs again, keeps what
// it has now (the new task may have taken the package over).
void OnLeftPackageChecked(uint16_t id, const LeftPackageCheck* ended) {
    auto found = g_leftPackageChecks.find(id);
    if (found == g_leftPackageChecks.end() || found->second.get() != ended) return;
    std::shared_ptr<LeftPackageCheck> check = found->second;
    g_leftPackageChecks.erase(found);
    if (check->stop || FindActiveRequest(id)) return;
    try {
        CppSQLite3Query state = DlQueryState(id);
        int now = state.eof() ? -1 : state.getIntField(0);
        state.finalize();
        CppSQLite3Query local = DlQueryLocalFile(id);
        std::wstring file = local.eof() ? L"" : Utf8ToWide(local.getStringField(0));
        local.finalize();
        if ((now != DL_DOWNLOADING && now != DL_PAUSED) || PackagePathOf(file) != check->package) return;
        if (check->whole && GetFileLength(check->package) == check->size) {
            g_downloadTasks.SetDownloaded(id, check->package, check->size);
        } else {
            DeleteFileW(check->package.c_str());
            g_downloadTasks.SetPaused(id, 0);
        }
    } catch (const CppSQLite3Exception&) {
        return;
    }
    if (HWND active = g_activeListWnd) PostMessageW(active, WM_RELOAD_ACTIVE_LIST, 0, 0);
    if (HWND finished = g_finishedListWnd) PostMessageW(finished, WM_RELOAD_FINISHED_LIST, 0, 0);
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
        // package moved to its final name before the record said so. Only
        // the records read here are repaired, and of them only those of
        // tasks this run has not taken up: a task a later start's link began
        // meanwhile may write its record while this runs.
        std::set<uint16_t> repair;
        for (const auto& task : g_downloadRecordStore.UnfinishedTasks()) {
            if (TakenUpThisRun(task.taskId)) continue;
            if (task.state != DL_INSTALLING && !task.package.empty()) {
                std::wstring partial = PartialPathOf(task.package);
                DeleteFileW(FreshBodyPath(partial).c_str());
                if (FileExists(partial) && GetFileLength(partial) == 0) ForgetPartialFile(partial);
                if (!FileExists(partial) && TakePackageOfKilledFinish(task)) continue;
            }
            repair.insert(task.taskId);
        }
        TaskSelection found = TaskSelection::Only(std::move(repair));
        g_downloadRecordStore.RecordPartialSizes(found);
        g_downloadRecordStore.ChangeState(DL_DOWNLOADING, DL_PAUSED, found);
        g_downloadRecordStore.ChangeState(DL_INSTALLING, DL_INSTALL_FAILED, found);
    } catch (const CppSQLite3Exception&) {
        // An unreadable record file is shown as empty lists; nothing to repair.
    }
}

bool IsCheckingLeftPackage(uint16_t taskId) { return g_leftPackageChecks.count(taskId) != 0; }

void StopDownloadManager() {
    // A package still being checked keeps its record as the start found it
    // (its size tells the package at the next start).
    std::set<uint16_t> checking;
    for (const auto& check : g_leftPackageChecks) checking.insert(check.first);
    try {
        g_downloadRecordStore.RecordPartialSizes(checking);
        g_downloadRecordStore.ChangeState(DL_DOWNLOADING, DL_PAUSED, checking);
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
    g_tasksOfThisRun.insert(request->GetLookupId());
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
