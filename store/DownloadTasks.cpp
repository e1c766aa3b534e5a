/*
 * Keeps the program's queued and running download requests and routes each one's end back to the
 * user-interface thread. QueueDownloadRequest points a request's progress notes at the active list
 * and its end at a message-only window, posts it to the thread pool and lists it in
 * g_activeRequests. When a request's worker posts WM_REQUEST_ENDED, EndWindowProc unlists and
 * frees it, then calls the finished handler. Task ids are drawn so that no record and no active
 * request shares one. Start and exit repair the records, and the failure reasons live in a map
 * behind a lock.
 */
#include "DownloadTasks.h"

#include <algorithm>
#include <map>
#include <random>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "FileUtil.h"
#include "Lock.h"
#include "ThreadPool.h"
#include "WindowMessages.h"

std::wstring DownloadFolderPath = GetModuleDir() + L"download\\";
std::vector<CRWDownFile*> g_activeRequests;
HWND g_activeListWnd = nullptr;
HWND g_finishedListWnd = nullptr;
int g_currentStorePageType = 0;

namespace {

// Set by SetDownloadFinishedHandler and called only from EndWindowProc, so only on the thread that
// made the end window.
DownloadFinishedHandler g_finishedHandler;
CriticalSection g_failureLock;
// Task id to the code that stopped it; it is kept only in memory and guarded by g_failureLock,
// since workers and the window may both reach it.
std::map<uint16_t, DownloadProgressCode> g_failures;

// Ends the life of a request once its worker has let go of it: it leaves the
// active list (its slot is free again) and is freed.
LRESULT CALLBACK EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_REQUEST_ENDED) return DefWindowProcW(window, message, wParam, lParam);
    auto* request = reinterpret_cast<CRWDownFile*>(lParam);
    g_activeRequests.erase(std::remove(g_activeRequests.begin(), g_activeRequests.end(), request),
                           g_activeRequests.end());
    // The id, the outcome and the path are copied before the delete because the handler runs after
    // the request is gone; by then its slot in the active list is already free.
    uint16_t id = request->TaskId();
    bool completed = request->Completed();
    std::wstring finalPath = request->FinalPath();
    delete request;
    if (completed && g_finishedHandler) g_finishedHandler(id, finalPath);
    return 0;
}

// A message-only window on the user-interface thread (the first caller's).
HWND EndWindow() {
    // Made once, on the first call; every later call returns the same window, so ends posted from
    // any worker are handled on that first caller's thread.
    static HWND window = nullptr;
    if (window) return window;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = EndWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvessaDownloadTasks";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    return window;
}

// An id is taken when an active request looks up by it or when DlQueryState finds a row for it
// (the query is not at its end).
bool TaskIdInUse(uint16_t id) {
    if (FindActiveRequest(id)) return true;
    return !DlQueryState(id).eof();
}

} // namespace

std::wstring IconFolderPath() { return GetModuleDir() + L"tools\\icon\\"; }

bool EnsureDownloadFolders() {
    std::wstring tools = GetModuleDir() + L"tools";
    // Failures here are not checked one by one; only the final attribute test of the download
    // folder decides the result.
    CreateDirectoryW(DownloadFolderPath.c_str(), nullptr);
    CreateDirectoryW(tools.c_str(), nullptr);
    CreateDirectoryW(IconFolderPath().c_str(), nullptr);
    DWORD attributes = GetFileAttributesW(DownloadFolderPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DownloadFolderWritable() {
    if (!EnsureDownloadFolders()) return false;
    // The process id in the name keeps two running copies from racing on one probe;
    // delete-on-close removes the file at CloseHandle.
    std::wstring probe = DownloadFolderPath + L"~write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void StartDownloadManager() {
    EnsureDownloadFolders();
    // Start runs the same repair as exit, so records left downloading or installing by a run that
    // never reached exit are set right before the lists read them.
    StopDownloadManager();
}

void StopDownloadManager() {
    try {
        g_downloadRecordStore.ChangeState(DL_DOWNLOADING, DL_PAUSED);
        g_downloadRecordStore.ChangeState(DL_INSTALLING, DL_INSTALL_FAILED);
    } catch (const CppSQLite3Exception&) {
        // An unreadable record file is shown as empty lists; nothing to repair.
    }
}

uint16_t NewTaskId() {
    // Seeded once per process from both the random device and the tick count; the generator
    // persists across calls.
    static std::mt19937 draw(std::random_device{}() ^ GetTickCount());
    // The range starts at 1, so a random draw is never 0, which is the "no id" result.
    std::uniform_int_distribution<int> ids(1, 0xFFFF);
    // A thousand random tries spread ids out; only when they all collide does the scan from 1 to
    // 65535 run, and 0 comes back when every id is in use.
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
    // Both targets are set before posting so the worker can report from its first step.
    request->SetNotifyTarget(0, g_activeListWnd, WM_DOWNLOAD_PROGRESS);
    request->SetEndTarget(EndWindow(), WM_REQUEST_ENDED);
    // A refused request may still sit in the pool's queue (a wake-up owed),
    // so it is not freed here; if it ever runs, its end frees it.
    if (!g_threadPool.PostRequest(request)) return false;
    // Listed only after the pool accepts it, so a refused request never holds a slot.
    g_activeRequests.push_back(request);
    return true;
}

bool ResumeDownloadTask(uint16_t taskId) {
    // Checking the limit and a running copy of the same task here keeps two workers off one
    // record.
    if (g_activeRequests.size() >= kMaxActiveDownloads || FindActiveRequest(taskId)) return false;
    auto* request = new CRWDownFile(nullptr, taskId, false);
    request->SetLookupId(taskId);
    return QueueDownloadRequest(request);
}

void SetDownloadFinishedHandler(DownloadFinishedHandler handler) { g_finishedHandler = std::move(handler); }

void RememberTaskFailure(uint16_t taskId, DownloadProgressCode code) {
    LockGuard guard(g_failureLock);
    // A second failure of the same task overwrites the first.
    g_failures[taskId] = code;
}

void ForgetTaskFailure(uint16_t taskId) {
    LockGuard guard(g_failureLock);
    g_failures.erase(taskId);
}

std::optional<DownloadProgressCode> TaskFailure(uint16_t taskId) {
    LockGuard guard(g_failureLock);
    auto it = g_failures.find(taskId);
    if (it == g_failures.end()) return std::nullopt;
    return it->second;
}
