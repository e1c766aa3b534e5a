// Test double of the outside download library (interface in
// DownloadInterface.h). Downloads over HTTP on one thread per task into
// "<name>.td" beside the target, continues that partial file with a Range
// request, and renames it when complete. Stopped and deleted tasks keep
// their partial file.
// Failure knobs, from the environment variable DOWNLOAD_INTERFACE_KNOBS:
//   init_fail    init() answers 0
//   start_fail   start_task() answers 0
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "DownloadInterface.h"

namespace {

// One download task. state, total, done and stop are atomics because the worker thread writes them
// while the exported calls read them. start_task sets thread, and StopAndWait clears it.
struct Task {
    std::wstring url, folder, name;
    std::atomic<int> state{kLibTaskWaiting};
    std::atomic<int64_t> total{0}, done{0};
    std::atomic<bool> stop{false};
    HANDLE thread = nullptr;
    std::wstring failure;
    // Bytes accumulate in "<folder>\<name>.td", which is renamed to Final() when complete.
    std::wstring Partial() const { return folder + L"\\" + name + L".td"; }
    std::wstring Final() const { return folder + L"\\" + name; }
};

// g_lock guards g_tasks and g_nextId. It is initialised in init(), so every other export relies on
// init having run first.
CRITICAL_SECTION g_lock;
std::map<int, std::shared_ptr<Task>> g_tasks;
// Pre-increment means the first id issued is 1, and 0 is never used as an id.
int g_nextId = 0;

// A substring search, so the variable can list several knobs, such as "init_fail,start_fail". At
// most 255 characters are read.
bool Knob(const char* name) {
    char value[256] = {};
    GetEnvironmentVariableA("DOWNLOAD_INTERFACE_KNOBS", value, sizeof value);
    return strstr(value, name) != nullptr;
}

// Returns a shared_ptr copy, so the task stays alive for the caller even if delete_task removes it
// from the map.
std::shared_ptr<Task> Find(int id) {
    EnterCriticalSection(&g_lock);
    auto it = g_tasks.find(id);
    auto task = it == g_tasks.end() ? nullptr : it->second;
    LeaveCriticalSection(&g_lock);
    return task;
}

// A missing file counts as size 0, so a task without a partial file sends no Range header.
int64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // Joins the two 32-bit halves: high 1 and low 0 give 4294967296.
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Fail(Task& task, const std::wstring& why) {
    task.failure = why;
    task.state = kLibTaskFailed;
}

DWORD WINAPI TaskThread(void* param) {
    // Takes its own reference to the task and frees the heap holder that start_task allocated for
    // it.
    std::shared_ptr<Task> task = *static_cast<std::shared_ptr<Task>*>(param);
    delete static_cast<std::shared_ptr<Task>*>(param);
    HINTERNET session = InternetOpenW(L"download_interface double", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    int64_t offset = SizeOf(task->Partial());
    // An existing partial file sets the start of the range: 61440 bytes already on disk give
    // "Range: bytes=61440-".
    std::wstring headers = offset ? L"Range: bytes=" + std::to_wstring(offset) + L"-\r\n" : L"";
    // RELOAD and NO_CACHE_WRITE make every request reach the server instead of the cache, so tests
    // count real requests.
    HINTERNET request = session ? InternetOpenUrlW(session, task->url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                                   static_cast<DWORD>(headers.size()),
                                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                : nullptr;
    DWORD status = 0, size = sizeof status;
    if (request) HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    if (!request) {
        Fail(*task, L"connection failed");
    } else if (status != 200 && status != 206) {
        Fail(*task, L"HTTP " + std::to_wstring(status));
    } else {
        // A 200 answer to a range request carries the whole file, so the offset is dropped and the
        // partial file is recreated below.
        if (status == 200) offset = 0;
        wchar_t length[32] = {};
        DWORD lengthSize = sizeof length;
        HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr);
        // total is the offset plus the remaining length. A missing Content-Length reads as 0, so
        // total then equals offset.
        task->total = offset + _wtoi64(length);
        task->done = offset;
        // OPEN_ALWAYS keeps the existing bytes when continuing, while CREATE_ALWAYS truncates for
        // a fresh start. The file pointer then moves to the end so writes append.
        HANDLE file = CreateFileW(task->Partial().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  offset ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
        SetFilePointer(file, 0, nullptr, FILE_END);
        char piece[4096];
        DWORD got = 0;
        bool ok = file != INVALID_HANDLE_VALUE;
        // stop is checked only between 4 KiB pieces. A read of 0 bytes marks the end of the body.
        while (ok && !task->stop) {
            if (!InternetReadFile(request, piece, sizeof piece, &got)) ok = false;
            if (!ok || got == 0) break;
            DWORD wrote = 0;
            ok = WriteFile(file, piece, got, &wrote, nullptr) && wrote == got;
            task->done += got;
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        // A stopped task keeps its .td file and its current state. Otherwise, success needs every
        // declared byte, or no declared length, plus a rename that replaces any existing target.
        if (!task->stop) {
            if (ok && (task->total == 0 || task->done == task->total) &&
                MoveFileExW(task->Partial().c_str(), task->Final().c_str(), MOVEFILE_REPLACE_EXISTING))
                task->state = kLibTaskFinished;
            else
                Fail(*task, L"transfer failed");
        }
    }
    if (request) InternetCloseHandle(request);
    if (session) InternetCloseHandle(session);
    return 0;
}

// Shared by the new and continued constructors. Returns 0 if any pointer is null. A new task
// deletes any old partial file first, while a continued task keeps it for the worker to resume.
int CreateTask(const wchar_t* url, const wchar_t* folder, const wchar_t* name, int* id, bool continued) {
    if (!url || !folder || !name || !id) return 0;
    auto task = std::make_shared<Task>();
    task->url = url;
    task->folder = folder;
    task->name = name;
    if (!continued) DeleteFileW(task->Partial().c_str());
    EnterCriticalSection(&g_lock);
    *id = ++g_nextId;
    g_tasks[*id] = task;
    LeaveCriticalSection(&g_lock);
    return 1;
}

// Waits up to 10 s for the worker and then closes its handle either way. The stop flag stays set
// afterwards.
void StopAndWait(Task& task) {
    task.stop = true;
    if (task.thread) {
        WaitForSingleObject(task.thread, 10000);
        CloseHandle(task.thread);
        task.thread = nullptr;
    }
}

}  // namespace

extern "C" {

#ifdef NEEDS_NEIGHBOUR
// The variant that imports a library lying beside it (see tests/CMakeLists.txt).
__declspec(dllimport) int __cdecl tp_neighbour();
#endif

__declspec(dllexport) int __cdecl init() {
#ifdef NEEDS_NEIGHBOUR
    tp_neighbour();
#endif
    // The lock is initialised here, before init_fail is checked.
    InitializeCriticalSection(&g_lock);
    return Knob("init_fail") ? 0 : 1;
}

__declspec(dllexport) void __cdecl uninit() {
    EnterCriticalSection(&g_lock);
    // Copies and clears the map under the lock, then waits for each worker outside it, so the long
    // waits do not hold the lock.
    auto tasks = g_tasks;
    g_tasks.clear();
    LeaveCriticalSection(&g_lock);
    for (auto& [id, task] : tasks) StopAndWait(*task);
}

__declspec(dllexport) int __cdecl create_new_task(const wchar_t* url, const wchar_t* folder, const wchar_t* name, int* id) {
    return CreateTask(url, folder, name, id, false);
}

__declspec(dllexport) int __cdecl create_continued_task(const wchar_t* url, const wchar_t* folder, const wchar_t* name,
                                                        int* id) {
    return CreateTask(url, folder, name, id, true);
}

__declspec(dllexport) int __cdecl is_tempfile_exist(const wchar_t* folder, const wchar_t* name) {
    if (!folder || !name) return 0;
    // Reports whether "<folder>\<name>.td" exists, using the same naming as Task::Partial.
    return GetFileAttributesW((std::wstring(folder) + L"\\" + name + L".td").c_str()) != INVALID_FILE_ATTRIBUTES;
}

__declspec(dllexport) int __cdecl start_task(int id) {
    auto task = Find(id);
    // Refuses an unknown id, the start_fail knob, and a task whose thread handle is still held.
    if (!task || Knob("start_fail") || task->thread) return 0;
    task->state = kLibTaskRunning;
    // The heap-allocated shared_ptr carries a reference into the worker, which deletes it. The
    // state is set to running before the thread starts.
    task->thread = CreateThread(nullptr, 0, TaskThread, new std::shared_ptr<Task>(task), 0, nullptr);
    return task->thread ? 1 : 0;
}

__declspec(dllexport) int __cdecl stop_task(int id) {
    auto task = Find(id);
    if (!task) return 0;
    StopAndWait(*task);
    return 1;
}

// Stops the worker and then forgets the task; its .td file stays on disk for a later continued
// task.
__declspec(dllexport) int __cdecl delete_task(int id) {
    auto task = Find(id);
    if (!task) return 0;
    StopAndWait(*task);
    EnterCriticalSection(&g_lock);
    g_tasks.erase(id);
    LeaveCriticalSection(&g_lock);
    return 1;
}

__declspec(dllexport) int __cdecl query_task_info(int id, DownloadTaskInfo* info) {
    auto task = Find(id);
    if (!task || !info) return 0;
    info->state = task->state;
    info->total = task->total;
    info->done = task->done;
    // Copies at most 259 characters of the name plus the terminating null.
    lstrcpynW(info->fileName, task->name.c_str(), 260);
    return 1;
}

__declspec(dllexport) int __cdecl get_failure_detail(int id, wchar_t* text, int chars) {
    auto task = Find(id);
    if (!task || !text || chars <= 0) return 0;
    // Copies at most chars-1 characters plus a null, so text always ends up terminated.
    lstrcpynW(text, task->failure.c_str(), chars);
    return 1;
}

// The speed-limit calls are accepted and ignored; each of them returns 1.
__declspec(dllexport) int __cdecl set_speed_limit(int) { return 1; }
__declspec(dllexport) int __cdecl cancel_speed_limit() { return 1; }
__declspec(dllexport) int __cdecl set_upload_speed_limit(int, int) { return 1; }

}  // extern "C"
