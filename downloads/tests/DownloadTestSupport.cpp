/*
 * Fixture helpers for the download tests: file and picture makers, a message pump with a timeout,
 * and a DownloadTest base that gives each test its own folder, record file and HTTP server.
 * NoteWindow hooks a step watcher into g_downloadTasks and records each step as a CapturedNote,
 * either at once or through a posted message that NoteProc drains. PumpUntil must run on the
 * test's thread for those posted notes to reach notes_. TearDown undoes what SetUp and NoteWindow
 * set up.
 */
#include "DownloadTestSupport.h"

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "MessageWindow.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "TextConvert.h"

// The size and seed are passed straight to ZipPackage.
std::string TestContent(size_t size, unsigned seed) { return ZipPackage(size, seed); }

std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::wstring& path, const std::string& content) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The folder must end with a backslash, because the pattern is the folder plus "*". Subfolders are
// skipped, and the names are sorted so a test can compare them with a fixed vector.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakePicture(int width, int height, const wchar_t* mime) {
    ULONG_PTR token;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    std::string bytes;
    {
        Gdiplus::Bitmap picture(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics(&picture).Clear(Gdiplus::Color(255, 200, 40, 40));
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        std::vector<BYTE> buffer(size);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        Gdiplus::GetImageEncoders(count, size, codecs);
        // The process id keeps parallel test processes from sharing this temporary file.
        std::wstring path = GetTempDir() + L"korvessa-picture-" + std::to_wstring(GetCurrentProcessId());
        // If no encoder has the given MIME type, nothing is saved, the read finds no file, and the
        // result is empty.
        for (UINT i = 0; i < count; ++i)
            if (wcscmp(codecs[i].MimeType, mime) == 0) picture.Save(path.c_str(), &codecs[i].Clsid, nullptr);
        bytes = ReadWholeFile(path);
        DeleteFileW(path.c_str());
    }
    Gdiplus::GdiplusShutdown(token);
    return bytes;
}

// The condition is checked before any wait, so it returns true at once if already met. The
// unsigned tick subtraction still measures correctly when GetTickCount wraps.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        // This waits at most 20 ms for input. It then dispatches every queued message, which
        // delivers the kStepsTaken posts that move worker steps into notes_.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
}

void DownloadTest::SetUp() {
    wchar_t name[64];
    // The process id and tick count give each run a fresh folder.
    swprintf(name, 64, L"korvessa-dl-%lu-%lu\\", GetCurrentProcessId(), GetTickCount());
    folder_ = GetTempDir() + name;
    download_ = folder_ + L"download\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();
    }
    g_downloadRecordStore.Close();
    DownloadRecordPath = folder_ + L"dlrecords.db";
    DownloadFolderPath = download_;
    ASSERT_TRUE(server_.Start());
}

void DownloadTest::TearDown() {
    server_.Stop();
    // The watcher is removed before the window is destroyed, so no late step posts to a dead
    // window or captures this fixture.
    if (watcher_) g_downloadTasks.RemoveStepWatcher(watcher_);
    watcher_ = 0;
    if (window_) DestroyWindow(window_);
    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();
    }
    g_downloadRecordStore.Close();
    std::error_code ignored;
    // Errors are ignored, so a file still held open leaves the folder behind without failing the
    // test.
    std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
}

namespace {

constexpr UINT kStepsTaken = WM_APP + 1;   // steps of other threads wait in pending_

} // namespace

LRESULT CALLBACK DownloadTest::NoteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DownloadTest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before GWLP_USERDATA is set fall through to DefWindowProcW.
    if (self && message == kStepsTaken) {
        std::vector<CapturedNote> taken;
        {
            std::lock_guard<std::mutex> guard(self->pendingLock_);
            // Swapping under the lock lets TakeNote and onNote_ run unlocked while workers keep
            // appending.
            taken.swap(self->pending_);
        }
        for (const CapturedNote& note : taken) self->TakeNote(note);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The value of a step as the task model keeps it.
static CapturedNote NoteOf(uint16_t id, Code code, const TaskProgress& task) {
    // Codes not listed keep value 0 and empty text. For example, DL_PERCENT with percent 40 gives
    // value 40.
    CapturedNote note{id, code, 0, L""};
    if (code == Code::DL_SIZE) note.value = static_cast<LPARAM>(task.total);
    if (code == Code::DL_RESUME) note.value = static_cast<LPARAM>(task.resumedAt);
    if (code == Code::DL_PERCENT) note.value = task.percent;
    if (code == Code::DL_START || code == Code::DL_DONE) note.text = task.path;
    return note;
}

HWND DownloadTest::NoteWindow() {
    if (window_) return window_;
    window_ = CreateMessageWindow(L"DownloadTestNotes", NoteProc);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Each download step is recorded: at once when this thread took it (a
    // request run here), otherwise when this thread next runs its messages,
    // so no worker waits for the test. The install's states go to the hooks.
    DWORD thread = GetCurrentThreadId();
    // NoteOf copies the values when the step happens, so a later step cannot change what was
    // recorded.
    watcher_ = g_downloadTasks.AddStepWatcher([this, thread](uint16_t id, Code code, const TaskProgress& task) {
        if (IsInstallStep(code)) return;
        CapturedNote note = NoteOf(id, code, task);
        if (GetCurrentThreadId() == thread) return TakeNote(note);
        std::lock_guard<std::mutex> guard(pendingLock_);
        pending_.push_back(note);
        PostMessageW(window_, kStepsTaken, 0, 0);
    });
    return window_;
}

void DownloadTest::TakeNote(const CapturedNote& note) {
    notes_.push_back(note);
    if (onNote_) onNote_(note);
}

std::vector<Code> DownloadTest::NoteCodes() const {
    std::vector<Code> codes;
    // Percent steps are dropped because how many arrive depends on timing, while tests compare
    // exact code lists.
    for (auto& note : notes_)
        if (note.code != Code::DL_PERCENT) codes.push_back(note.code);
    return codes;
}

// This returns the first match. The pointer is invalidated when notes_ grows.
const CapturedNote* DownloadTest::FindNote(Code code) const {
    for (auto& note : notes_)
        if (note.code == code) return &note;
    return nullptr;
}

// Creating the watcher first ensures steps from this same-thread run are recorded at once.
int DownloadTest::RunRequest(CRWDownFile& request) {
    NoteWindow();
    return request.Execute();
}

int DownloadTest::RunNewTask(uint16_t id, const std::wstring& url, const std::wstring& apkName,
                             const std::wstring& package) {
    DownloadTaskInfo info{L"", url, apkName, L"游戏", L"1.0", package};
    CRWDownFile request(&info, id, true);
    return RunRequest(request);
}

// -1 means no record exists, for example after a newer task replaced it.
int DownloadTest::StateOf(uint16_t id) {
    CppSQLite3Query row = DlQueryState(id);
    return row.eof() ? -1 : row.getIntField(0);
}

std::string DownloadTest::LocalFileOf(uint16_t id) {
    CppSQLite3Query row = DlQueryLocalFile(id);
    return row.eof() ? "" : row.getStringField(0);
}

int64_t DownloadTest::DownSizeOf(uint16_t id) {
    LockGuard lock(DownloadRecordLock);
    // The records may be closed here since SetUp, so they are opened on demand, under the lock.
    if (!DownloadRecordDb.isOpen()) DownloadRecordDb.open(DownloadRecordPath);
    CppSQLite3Query row =
        DownloadRecordDb.execQuery("select downsize from downloadtable where dlfileid = ?;", {int64_t(id)});
    return row.eof() ? -1 : row.getInt64Field(0);
}
