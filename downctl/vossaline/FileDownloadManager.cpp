/*
 * Queues downloads per queue key and drives them all from a hidden message-only window on the
 * thread that first calls the engine. A 300 ms timer polls running tasks and then starts waiting
 * ones, and a posted message delivers the end of each direct HTTP job. Library-route tasks need
 * the outside download library; when none can be found or loaded, a single fetch downloads an
 * archive into a fresh private folder, unpacks and checks the library there, copies it to the
 * per-user folder, and then lets the waiting tasks start or fails them all. Every task end removes
 * the task from its queue before its one final report.
 */
#include "FileDownloadManager.h"

#include <shlobj.h>

#include <climits>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "CurrentModule.h"
#include "DirectDownload.h"
#include "DownloadLib.h"
#include "FileUtil.h"
#include "FreshFolder.h"
#include "SafeFileName.h"
#include "StatValues.h"
#include "TextConvert.h"
#include "RequiredSigner.h"
#include "TrustCheck.h"
#include "Unzipper.h"
#include "WebAddress.h"
#include "WindowMessages.h"

extern "C" {
// Set by the first DownloadFile; cancel, pause, continue, uninit and the speed limits do nothing
// while it is false.
VOSSALINE_API bool bLoaded = false;
}

namespace {

constexpr UINT_PTR kTimerId = 2010;
constexpr UINT kTimerMs = 300;
constexpr wchar_t kWindowClass[] = L"VossalineDownloadManager";
constexpr wchar_t kDefaultDownloadHost[] = L"dl.nimbrel.com";
constexpr wchar_t kLibMaker[] = L"Thunder Network";
// 64 MiB: caps both the bytes unpacked from the fetched archive and the copy of the library read
// back before it is kept.
constexpr uint64_t kMaxLibBytes = 64ull << 20;

// Task states; the run state says whether the task is polled.
enum TaskState { kStateNew = -1, kStateStarted = 0, kStateCancelled = 3, kStatePaused = 4, kStateResume = 5 };
// kRunFinished and kRunFailed equal kEventFinished and kEventFailed, because Poll and OnDirectDone
// pass runState straight on as the report type.
enum RunState { kRunWaiting = 0, kRunRunning = 1, kRunFinished = 2, kRunFailed = 6 };

// Held through shared pointers by its queue list, by snapshots from AllTasks and, for the fetch,
// by m_fetch, so it outlives its own Remove while a loop or report still uses it.
struct Task {
    int serial = 0;
    int queueKey = 0;
    int route = 0;
    // -1 means no task exists in the library; StopInLib resets it, so stopping twice does nothing.
    int libTaskId = -1;
    int runState = kRunWaiting;
    DWORD startTick = 0;
    int state = kStateNew;
    std::string url;
    std::string path;
    FileDownloadEvent* event = nullptr;
    bool inPoll = false;   // keeps a callback from re-entering its own task's poll
    // Set by Remove, so loops over an older snapshot skip tasks that ended earlier in the same
    // loop.
    bool removed = false;
    bool libFetch = false;
    int value = 0;
    unsigned char flag = 0;
    int64_t total = 0, done = 0;
    std::shared_ptr<DirectJob> job;
};
using TaskPtr = std::shared_ptr<Task>;

// Fits a 64-bit byte count into the int report fields: 3,000,000,000 becomes INT_MAX and -5
// becomes 0.
int Clamp(int64_t n) { return n < 0 ? 0 : n > INT_MAX ? INT_MAX : static_cast<int>(n); }

std::wstring UrlFileName(const std::wstring& url) {
    std::wstring name = url.substr(0, url.find_first_of(L"?#"));
    name = SafeFileName(name.substr(name.find_last_of(L'/') + 1));
    return name.empty() ? L"download" : name;
}

// The bytes of a file of at most `limit` bytes; empty when it cannot be read whole.
std::string ReadSmallFile(const std::wstring& path, uint64_t limit) {
    // Zero-length and over-limit files also give empty bytes, so the caller treats empty as
    // failure. One ReadFile is enough because the limit keeps the size within a DWORD.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size = {};
    std::string bytes;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) <= limit) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    CloseHandle(file);
    return bytes;
}

// The single engine instance; every member runs on the thread that owns m_window.
class Manager {
public:
    static Manager& Get();

    int Download(FileDownloadEvent* event, const FileDownloadSetting& setting);
    int Cancel(const std::string& url);
    int Pause(const std::string& url);
    int Continue(const std::string& url);
    void Uninit();
    void Fetch(FileDownloadEvent* event);
    // Searches the disk on each call, so it can be true while no library is loaded yet.
    bool HasLib() const { return !FindDownloadLib(m_libPath, m_refused).empty(); }
    bool HasTasks() const { return !m_queues.empty(); }
    DownloadLib& Lib() { return m_lib; }
    // Caps only concurrent library-route tasks; Process starts direct tasks without counting them.
    unsigned long maxRunning = 3;
    unsigned long downloadLimit = 0, uploadLimit = 0;

private:
    Manager();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    TaskPtr FindActive(const std::string& url) const;
    std::vector<TaskPtr> AllTasks() const;
    void EnsureLib();
    void Process();
    bool StartLibTask(const TaskPtr& task);
    void StartDirect(const TaskPtr& task);
    void StopInLib(Task& task);
    void Remove(const TaskPtr& task);
    void UpdateTimer();
    void OnTimer();
    void Poll(const TaskPtr& task);
    void OnDirectDone(const std::shared_ptr<DirectJob>& job);
    void FinishFetch(const TaskPtr& task, bool ok, const std::string& why);
    bool PlaceFetchedLib(const std::wstring& zip, std::string* why);
    void FailWaitingLibTasks(const std::string& why);
    void Fail(const TaskPtr& task, const std::string& why);
    void Report(const TaskPtr& task, int type, const std::string& status);

    HWND m_window = nullptr;
    bool m_timerOn = false;
    int m_nextSerial = 0;
    // Ordered by key, so AllTasks and Process visit lower queue keys first and each queue in
    // arrival order. Emptied lists are erased, which keeps HasTasks meaning "some task is queued".
    std::map<int, std::list<TaskPtr>> m_queues;
    // Non-null while the library fetch runs. It blocks a second fetch and every library task start
    // until FinishFetch clears it. The fetch task is never put in m_queues.
    TaskPtr m_fetch;
    std::wstring m_fetchFolder;   // the fetch's own private folder while it runs
    DownloadLib m_lib;
    // The library path last found usable, tried first by FindDownloadLib; it is cleared when that
    // library is refused.
    std::wstring m_libPath;
    std::set<std::wstring> m_refused;  // libraries that failed to load; a fetch replaces them
    std::wstring m_signer;
    std::wstring m_host;
};

// The first call creates the message window, so the calling thread owns the timer and all messages
// from then on.
Manager& Manager::Get() {
    // Never destroyed: the library may unload while the process lives on,
    // and nothing may be waited for then.
    static Manager* manager = new Manager();
    return *manager;
}

Manager::Manager() {
    HMODULE self = CurrentModule();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = self;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    // A message-only window: it is never shown and exists only to receive the timer and the
    // direct-job messages.
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
    std::wstring config = LibraryConfigPath();
    // Loaded into the elevated downloader: the signer is built in, not a setting.
    m_signer = RequiredSigner(kLibMaker);
    m_host = ReadConfigText(config, L"DownloadHost", kDefaultDownloadHost, 259);
}

// Handles only the engine's timer and the direct-job end. For the job end, lParam carries the
// heap-held shared pointer posted by StartDirect or by the direct job itself.
LRESULT CALLBACK Manager::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_TIMER && wParam == kTimerId) {
            Get().OnTimer();
            return 0;
        }
        if (message == WM_DIRECT_DOWNLOAD_DONE) {
            Get().OnDirectDone(TakeDirectJob(lParam));
            return 0;
        }
    } catch (...) {
        return 0;  // nothing may unwind into the system's window code
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns a copy, so callers may Remove or Fail tasks while they loop over it.
std::vector<TaskPtr> Manager::AllTasks() const {
    std::vector<TaskPtr> all;
    for (const auto& [key, list] : m_queues) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Finished and failed tasks are already removed, so the same address can be downloaded again after
// its end.
TaskPtr Manager::FindActive(const std::string& url) const {
    for (const auto& [key, list] : m_queues)
        for (const auto& task : list)
            if (task->url == url && task->state != kStateCancelled) return task;
    return nullptr;
}

// Returns 0 both for a new task and for an address that is already queued.
int Manager::Download(FileDownloadEvent* event, const FileDownloadSetting& setting) {
    if (TaskPtr existing = FindActive(setting.url)) {
        // Still waiting for a usable library: asking again looks (or fetches) again.
        if (existing->route != kRouteDirect && existing->state == kStateNew) EnsureLib();
        return 0;
    }
    auto task = std::make_shared<Task>();
    task->serial = ++m_nextSerial;
    task->queueKey = setting.queueKey;
    task->route = setting.route;
    task->url = setting.url;
    task->path = setting.path;
    task->event = event;
    task->value = setting.value;
    task->flag = static_cast<unsigned char>(setting.flagA);
    // Queued before it starts, so a Fail during the start finds it and removes it.
    m_queues[setting.queueKey].push_back(task);
    if (task->route == kRouteDirect)
        StartDirect(task);
    else
        EnsureLib();
    return 0;
}

// While a fetch runs nothing happens here; FinishFetch calls Process when the fetch ends.
void Manager::EnsureLib() {
    if (m_fetch) return;
    if (HasLib())
        Process();
    else
        Fetch(nullptr);
}

// Counts running library tasks first, then starts waiting ones in queue order. For example, with
// maxRunning 3 and two running, only one more library task starts in this pass; the rest wait for
// a later timer tick. A failed start does not use a slot.
void Manager::Process() {
    unsigned long running = 0;
    for (const auto& task : AllTasks())
        if (task->route != kRouteDirect && task->runState == kRunRunning) ++running;
    for (const auto& task : AllTasks()) {
        bool wants = task->state == kStateNew || task->state == kStateResume;
        // Paused, cancelled and already started tasks are skipped, as are tasks removed earlier in
        // this pass.
        if (!wants || task->removed || task->runState == kRunRunning) continue;
        if (task->route == kRouteDirect) {
            StartDirect(task);
        } else if (running < maxRunning && StartLibTask(task)) {
            ++running;
        }
    }
    UpdateTimer();
}

// False when the task did not start: it waits for a fetch still running,
// or it has failed and been reported.
bool Manager::StartLibTask(const TaskPtr& task) {
    if (m_fetch) return false;
    if (!m_lib.Loaded()) {
        std::wstring path = FindDownloadLib(m_libPath, m_refused);
        std::wstring why;
        if (path.empty()) {
            Fail(task, "no download library");
            return false;
        }
        // A library that fails the check is not loaded.
        if (!m_lib.Load(path, m_signer, &why)) {
            OutputDebugStringW((L"vossaline: download library refused: " + why).c_str());
            // Never tried again; one we fetched is removed, so the next attempt fetches anew.
            m_refused.insert(path);
            // Compared without regard to case against the place where a fetched library is kept.
            bool fetched = _wcsicmp(path.c_str(), (FetchedLibFolder() + kLibFileName).c_str()) == 0;
            if (fetched) DeleteFileW(path.c_str());
            if (m_libPath == path) m_libPath.clear();
            // One found on the machine may be replaced by a fetched one; a
            // fetched one that is refused ends the wait.
            if (fetched)
                Fail(task, "download library unusable: " + WideToAnsi(why));
            else
                Fetch(nullptr);
            return false;
        }
        m_libPath = path;
    }
    // For "C:\d\f.bin" the folder is "C:\d" and the name is "f.bin". A bare "f.bin" uses folder
    // "."; an empty path uses the engine's temporary folder and the address's file name.
    std::wstring target = AnsiToWide(task->path);
    std::wstring folder, name;
    if (target.empty()) {
        folder = AnsiToWide(CFileDownloadManager::GetDownloadTempPath());
        name = UrlFileName(AnsiToWide(task->url));
    } else {
        size_t slash = target.find_last_of(L"\\/");
        folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
        name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    }
    if (folder.size() > 259 || name.size() > 259 || name.empty() || !CreateFolderTree(folder)) {
        Fail(task, "cannot make the target folder");
        return false;
    }
    // The engine runs elevated: a link planted at the target is refused.
    if (IsLinkedPath(folder + L"\\" + name)) {
        Fail(task, "the target is a link");
        return false;
    }
    std::wstring url = AnsiToWide(task->url);
    int id = -1;
    // When the library already has a partial file for this target, a continued task is created so
    // the download resumes instead of restarting.
    bool continued = m_lib.is_tempfile_exist(folder.c_str(), name.c_str()) == 1;
    DlCreateTaskFn create = continued ? m_lib.create_continued_task : m_lib.create_new_task;
    if (create(url.c_str(), folder.c_str(), name.c_str(), &id) != 1) {
        Fail(task, "the download library cannot create the task");
        return false;
    }
    if (m_lib.start_task(id) != 1) {
        // The created task is deleted so that no orphan remains in the library.
        m_lib.delete_task(id);
        Fail(task, "the download library cannot start the task");
        return false;
    }
    task->libTaskId = id;
    task->runState = kRunRunning;
    task->state = kStateStarted;
    task->startTick = GetTickCount();
    // The full chosen path is stored, because Poll later derives the target folder from it.
    task->path = WideToAnsi(folder + L"\\" + name);
    return true;
}

void Manager::StartDirect(const TaskPtr& task) {
    if (task->job && task->job->result == DirectJob::kRunning) return;  // resumes when the old thread has stopped
    auto job = std::make_shared<DirectJob>();
    job->url = AnsiToWide(task->url);
    // An empty part path keeps the data in memory. Otherwise bytes go to "<path>.part", which
    // OnDirectDone moves over the target on success.
    job->partPath = task->path.empty() ? L"" : AnsiToWide(task->path) + L".part";
    job->taskSerial = task->serial;
    task->job = job;
    task->runState = kRunRunning;
    task->state = kStateStarted;
    task->startTick = GetTickCount();
    std::string why;
    if (!IsWebAddress(job->url)) why = "not an http address";
    if (why.empty() && !job->partPath.empty()) {
        std::wstring target = AnsiToWide(task->path);
        size_t slash = target.find_last_of(L"\\/");
        if (slash != std::wstring::npos && !CreateFolderTree(target.substr(0, slash))) why = "cannot make the target folder";
        // The engine runs elevated: a link planted at the target is refused.
        else if (IsLinkedPath(target)) why = "the target is a link";
    }
    if (why.empty() && !StartDirectJob(job, m_window, WM_DIRECT_DOWNLOAD_DONE)) why = "cannot start the download";
    // runState is already running, so the posted failure goes through OnDirectDone's normal end
    // path.
    if (!why.empty()) {
        // Reported like any other end, from the window's message, never from inside the caller's call.
        job->result = DirectJob::kFailed;
        job->error = why;
        PostMessageW(m_window, WM_DIRECT_DOWNLOAD_DONE, 0, reinterpret_cast<LPARAM>(new std::shared_ptr<DirectJob>(job)));
    }
    UpdateTimer();
}

void Manager::StopInLib(Task& task) {
    // Direct tasks and tasks never started in the library have id -1 and are left alone.
    if (task.libTaskId < 0 || !m_lib.Loaded()) return;
    m_lib.stop_task(task.libTaskId);
    m_lib.delete_task(task.libTaskId);
    task.libTaskId = -1;
}

// The fetch task is not in any queue; for it only the removed flag changes.
void Manager::Remove(const TaskPtr& task) {
    task->removed = true;
    auto it = m_queues.find(task->queueKey);
    if (it == m_queues.end()) return;
    it->second.remove(task);
    if (it->second.empty()) m_queues.erase(it);
}

// The timer runs while a fetch or any task is running. m_timerOn becomes true only when SetTimer
// succeeds, so a failed SetTimer is tried again on the next call.
void Manager::UpdateTimer() {
    bool running = m_fetch != nullptr;
    for (const auto& task : AllTasks()) running = running || task->runState == kRunRunning;
    if (running && !m_timerOn) m_timerOn = SetTimer(m_window, kTimerId, kTimerMs, nullptr) != 0;
    if (!running && m_timerOn) {
        KillTimer(m_window, kTimerId);
        m_timerOn = false;
    }
}

void Manager::Report(const TaskPtr& task, int type, const std::string& status) {
    if (!task->event) return;
    FileDownloadEventData data;
    data.queueKey = task->queueKey;
    data.flag = task->flag;
    data.url = task->url;
    data.path = task->path;
    data.total = Clamp(task->total);
    data.done = Clamp(task->done);
    // Unsigned subtraction keeps elapsed correct across one wrap of the tick count. Example:
    // 600,000 bytes after 3,000 ms gives speed 200; zero elapsed gives 0.
    DWORD elapsed = GetTickCount() - task->startTick;
    data.speed = elapsed ? static_cast<float>(task->done) / static_cast<float>(elapsed) : 0.0f;
    data.type = type;
    data.status = status;
    data.value = task->value;
    task->event->OnEvent(&data);
}

// Ends a task that cannot run with one report of type 6; asking again queues it anew.
void Manager::Fail(const TaskPtr& task, const std::string& why) {
    task->runState = kRunFailed;
    Remove(task);
    Report(task, kEventFailed, why);
}

// Only tasks still waiting to start are failed; library tasks already running keep using the
// loaded library.
void Manager::FailWaitingLibTasks(const std::string& why) {
    for (const auto& task : AllTasks())
        if (task->route != kRouteDirect && !task->removed && task->runState != kRunRunning &&
            (task->state == kStateNew || task->state == kStateResume))
            Fail(task, why);
}

// A direct task only copies its job's counters and reports progress, since its end arrives by
// message. A library task whose query fails gets no report on this tick.
void Manager::Poll(const TaskPtr& task) {
    std::string status;
    if (task->route == kRouteDirect) {
        task->done = task->job ? task->job->done.load() : 0;
        task->total = task->job ? task->job->total.load() : 0;
    } else {
        DownloadTaskInfo info = {};
        if (m_lib.query_task_info(task->libTaskId, &info) != 1) return;
        task->done = info.done;
        task->total = info.total;
        if (info.state == kLibTaskFinished) {
            std::wstring target = AnsiToWide(task->path);
            // The final file is the name the library reports, in the target folder. If that name
            // is empty or no such file exists, the parent of that folder is used: target
            // "C:\d\sub\f.bin" tries "C:\d\sub\f.bin", then "C:\d\f.bin".
            std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
            // Forces the name to end by index 259 before it is read.
            info.fileName[259] = 0;
            std::wstring name = SafeFileName(info.fileName);
            std::wstring final = folder + L"\\" + name;
            if (name.empty() || GetFileAttributesW(final.c_str()) == INVALID_FILE_ATTRIBUTES)
                final = folder.substr(0, folder.find_last_of(L'\\')) + L"\\" + name;
            status = WideToAnsi(final);
            StopInLib(*task);
            task->runState = kRunFinished;
        } else if (info.state == kLibTaskFailed) {
            wchar_t detail[256] = {};
            // A 256-character buffer with a limit of 255 keeps the last character zero.
            m_lib.get_failure_detail(task->libTaskId, detail, 255);
            status = WideToAnsi(detail);
            StopInLib(*task);
            task->runState = kRunFailed;
        }
    }
    // An ended task leaves its queue before the report, and the report type is its run state, 2 or
    // 6.
    if (task->runState != kRunRunning) Remove(task);
    Report(task, task->runState == kRunRunning ? kEventProgress : task->runState, status);
}

void Manager::OnTimer() {
    for (const auto& task : AllTasks()) {
        // inPoll stops a callback that pumps messages from polling the same task inside its own
        // report; paused tasks are not polled.
        if (task->removed || task->inPoll || task->runState != kRunRunning || task->state == kStatePaused) continue;
        task->inPoll = true;
        Poll(task);
        task->inPoll = false;
    }
    // Runs after polling, so slots freed by tasks that ended on this tick are filled on the same
    // tick.
    Process();
}

void Manager::OnDirectDone(const std::shared_ptr<DirectJob>& job) {
    // The fetch is recognised only by its serial, because it is not in any queue.
    if (m_fetch && m_fetch->serial == job->taskSerial) {
        TaskPtr fetch = m_fetch;
        std::wstring zip = AnsiToWide(fetch->path);
        bool ok = job->result == DirectJob::kDone && MoveFileExW(job->partPath.c_str(), zip.c_str(),
                                                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        FinishFetch(fetch, ok, ok ? "" : job->error);
        return;
    }
    TaskPtr task;
    for (const auto& t : AllTasks())
        if (t->serial == job->taskSerial) task = t;
    // A job from an earlier run of a task that has since been restarted is also ignored here.
    if (!task || task->job != job) return;  // cancelled meanwhile; its partial file stays
    task->done = job->done;
    task->total = job->total;
    // A stop comes from Pause. If Continue has already asked for a resume, the task restarts now,
    // since StartDirect returned early while the old thread was still running.
    if (job->result == DirectJob::kStopped) {
        task->runState = kRunWaiting;
        if (task->state == kStateResume) StartDirect(task);
        UpdateTimer();
        return;
    }
    std::string status;
    if (job->result == DirectJob::kDone) {
        if (job->partPath.empty()) {
            status = job->data;
        } else if (MoveFileExW(job->partPath.c_str(), AnsiToWide(task->path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            status = task->path;
        } else {
            // A failed move turns a completed download into a failure with its own reason.
            job->result = DirectJob::kFailed;
            job->error = "cannot write the file";
        }
    }
    task->runState = job->result == DirectJob::kDone ? kRunFinished : kRunFailed;
    if (task->runState == kRunFailed) status = job->error;
    Remove(task);
    Report(task, task->runState, status);
    UpdateTimer();
}

// Internal callers pass no event, so only a fetch started through PrepareDownloadLib reports to a
// caller. A second call while a fetch runs is ignored, even when it brings an event.
void Manager::Fetch(FileDownloadEvent* event) {
    if (m_fetch) return;
    m_fetch = std::make_shared<Task>();
    m_fetch->serial = ++m_nextSerial;
    m_fetch->route = kRouteDirect;
    m_fetch->libFetch = true;
    m_fetch->event = event;
    m_fetch->url = WideToAnsi(L"http://" + m_host + L"/pcdeps/tp.zip");
    m_fetch->startTick = GetTickCount();
    // Elevated, the archive is written and unpacked only in a new folder
    // nobody else can change; the library leaves it only once checked.
    DeleteFreshFolders(GetTempDir(), L"vossaline", L"");
    m_fetchFolder = MakeFreshFolder(GetTempDir(), L"vossaline");
    if (m_fetchFolder.empty()) {
        FinishFetch(m_fetch, false, "cannot make a private folder");
        return;
    }
    m_fetch->path = WideToAnsi(m_fetchFolder + L"\\tp.zip");
    auto job = std::make_shared<DirectJob>();
    job->url = AnsiToWide(m_fetch->url);
    job->partPath = m_fetchFolder + L"\\tp.zip.part";
    job->taskSerial = m_fetch->serial;
    m_fetch->job = job;
    if (!StartDirectJob(job, m_window, WM_DIRECT_DOWNLOAD_DONE)) {
        FinishFetch(m_fetch, false, "cannot start the download");
        return;
    }
    UpdateTimer();
}

// Unpacks the library alone from the archive into the fetch's private
// folder, checks its signer there, and only then copies it to where it is
// kept: "<local application data>\Thunder Network\tp\".
bool Manager::PlaceFetchedLib(const std::wstring& zip, std::string* why) {
    // The library is unpacked into, and checked in, the fetch's private folder; only the checked
    // bytes are copied out.
    std::wstring checked = m_fetchFolder + L"\\" + kLibFileName;
    CUnzipper archive;
    archive.SetTotalLimit(kMaxLibBytes);
    bool unpacked = archive.Open(zip) && archive.GotoFile(kLibFileName) && archive.UnzipFile(m_fetchFolder, true);
    archive.Close();
    if (!unpacked) {
        *why = "fetched library unusable: not in the archive";
        return false;
    }
    VerifiedFile check;
    if (!check.Open(checked, m_signer)) {
        *why = "fetched library unusable: " + WideToAnsi(check.Error());
        return false;
    }
    check.Close();
    std::wstring folder = FetchedLibFolder();
    std::wstring kept = folder + kLibFileName;
    std::string bytes = ReadSmallFile(checked, kMaxLibBytes);
    HANDLE out = folder.empty() || !CreateFolderTree(folder) ? INVALID_HANDLE_VALUE : OpenUnlinkedForWrite(kept, false, 0);
    DWORD wrote = 0;
    bool placed = out != INVALID_HANDLE_VALUE && !bytes.empty() &&
                  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!placed) {
        // A partly written copy is deleted, so the kept path never holds half a library.
        if (out != INVALID_HANDLE_VALUE) DeleteFileW(kept.c_str());
        *why = "fetched library cannot be kept";
        return false;
    }
    return true;
}

// m_fetch is cleared before the report and before Process, so library tasks can start and a
// callback may begin a new fetch. The private folder is deleted on success and on failure alike.
void Manager::FinishFetch(const TaskPtr& fetch, bool ok, const std::string& why) {
    std::string status = why;
    if (ok) {
        std::wstring kept = FetchedLibFolder() + kLibFileName;
        ok = PlaceFetchedLib(AnsiToWide(fetch->path), &status);
        if (ok) {
            m_libPath = kept;
            // Taken off the refused set, so an earlier refusal of this path does not block the
            // newly kept library.
            m_refused.erase(kept);
            status = WideToAnsi(kept);
        }
    }
    if (!m_fetchFolder.empty()) DeleteTree(m_fetchFolder);
    m_fetchFolder.clear();
    m_fetch.reset();
    if (fetch->job) {
        fetch->done = fetch->job->done;
        fetch->total = fetch->job->total;
    }
    Report(fetch, ok ? kEventFinished : kEventFailed, status);
    // Without a usable library the waiting downloads end: nobody waits for ever.
    if (!ok) FailWaitingLibTasks("no download library: " + status);
    Process();
}

// Returns 1 when a task was found. A direct job is told to stop; its later end is ignored because
// the task has left its queue. Process then fills the freed slot.
int Manager::Cancel(const std::string& url) {
    TaskPtr task = FindActive(url);
    if (!task) return 0;
    StopInLib(*task);
    if (task->job) task->job->stop = true;
    task->state = kStateCancelled;
    task->runState = kRunWaiting;
    Remove(task);
    Process();
    return 1;
}

// A library task is deleted in the library; resuming creates it again, and StartLibTask continues
// from the partial file when one exists.
int Manager::Pause(const std::string& url) {
    TaskPtr task = FindActive(url);
    if (!task) return 0;
    StopInLib(*task);
    if (task->job) task->job->stop = true;
    if (task->route != kRouteDirect) task->runState = kRunWaiting;  // a direct task waits for its thread's end
    task->state = kStatePaused;
    UpdateTimer();
    return 1;
}

// Only a paused task can resume; Process or the direct job's stop message starts it again.
int Manager::Continue(const std::string& url) {
    TaskPtr task = FindActive(url);
    if (!task || task->state != kStatePaused) return 0;
    task->state = kStateResume;
    Process();
    return 1;
}

// Stops every queued task and unloads the library; tasks are marked removed so that late job ends
// find nothing.
void Manager::Uninit() {
    if (m_timerOn) KillTimer(m_window, kTimerId);
    m_timerOn = false;
    for (const auto& task : AllTasks()) {
        StopInLib(*task);
        if (task->job) task->job->stop = true;
        task->removed = true;
    }
    m_queues.clear();
    m_lib.Unload();
}

}  // namespace

// Exceptions become 0, so none crosses into the caller's module.
int CFileDownloadManager::DownloadFile(FileDownloadEvent* event, FileDownloadSetting* setting) {
    try {
        if (!setting) return 0;
        bLoaded = true;
        return Manager::Get().Download(event, *setting);
    } catch (...) {
        return 0;
    }
}

// Each address uses the default settings: library route, queue 0 and no target path.
void CFileDownloadManager::DownloadFileEz(FileDownloadEvent* event, std::deque<std::string>* urls) {
    try {
        if (!urls) return;
        for (const auto& url : *urls) {
            FileDownloadSetting setting;
            setting.url = url;
            DownloadFile(event, &setting);
        }
    } catch (...) {
    }
}

int CFileDownloadManager::CancelDownloadFile(const std::string& url) {
    try {
        return bLoaded ? Manager::Get().Cancel(url) : 0;
    } catch (...) {
        return 0;
    }
}

int CFileDownloadManager::PauseDownloadFile(const std::string& url) {
    try {
        return bLoaded ? Manager::Get().Pause(url) : 0;
    } catch (...) {
        return 0;
    }
}

int CFileDownloadManager::ContinueDownloadFile(const std::string& url) {
    try {
        return bLoaded ? Manager::Get().Continue(url) : 0;
    } catch (...) {
        return 0;
    }
}

int CFileDownloadManager::Uninit() {
    try {
        if (bLoaded) Manager::Get().Uninit();
    } catch (...) {
    }
    return 0;
}

// Computed once. It stays empty when the folder lookup fails; a failure to create the folder, for
// example because it already exists, is not checked.
const std::string& CFileDownloadManager::GetDownloadTempPath() {
    static std::string path = [] {
        wchar_t roaming[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming))) return std::string();
        std::wstring folder = std::wstring(roaming) + L"\\orvanel";
        CreateDirectoryW(folder.c_str(), nullptr);
        return WideToAnsi(folder);
    }();
    return path;
}

void CFileDownloadManager::PrepareDownloadLib(FileDownloadEvent* event) {
    try {
        Manager::Get().Fetch(event);
    } catch (...) {
    }
}

bool CFileDownloadManager::HasDownloadLib() {
    try {
        return Manager::Get().HasLib();
    } catch (...) {
        return false;
    }
}

void CFileDownloadManager::SetDownloadSpeedLimit(unsigned long kib) {
    if (!bLoaded || !Manager::Get().HasTasks()) return;
    Manager& m = Manager::Get();
    m.downloadLimit = kib;
    if (!m.Lib().Loaded()) return;
    // Zero cancels the limit, but only when the library exports that function.
    if (kib == 0 && m.Lib().cancel_speed_limit)
        m.Lib().cancel_speed_limit();
    else if (kib)
        m.Lib().set_speed_limit(static_cast<int>(kib));
}

void CFileDownloadManager::SetUploadSpeedLimit(unsigned long kib) {
    if (!bLoaded || !Manager::Get().HasTasks()) return;
    Manager& m = Manager::Get();
    m.uploadLimit = kib;
    // Zero means no limit and is passed as -1 for both values.
    int value = kib ? static_cast<int>(kib) : -1;
    if (m.Lib().Loaded() && m.Lib().set_upload_speed_limit) m.Lib().set_upload_speed_limit(value, value);
}

void CFileDownloadManager::SetMaxTaskLimit(unsigned long count) {
    // Zero becomes 1, so at least one library task can run.
    Manager::Get().maxRunning = count ? count : 1;
}
