#include "DownloadRequest.h"

#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InternetHandle.h"
#include "SafeFileName.h"
#include "WatchedReader.h"
#include "TaskIcon.h"
#include "TextConvert.h"

using Code = DownloadProgressCode;

namespace {

constexpr const wchar_t* kPartialSuffix = L".df!";
constexpr const wchar_t* kRequestHeaders =
    L"Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
// InternetReadFile waits until the buffer is full, so the read size follows
// the link: large reads keep a fast link busy, small ones keep a slow link's
// pause requests and progress notes timely.
constexpr DWORD kMinReadSize = 16 * 1024;
constexpr DWORD kMaxReadSize = 1024 * 1024;
constexpr DWORD kFirstReadSize = 64 * 1024;
constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kReceiveTimeoutMs = 30000;
// A server that keeps the connection open but sends nothing for this long is
// treated as a broken connection, and the download resumes from what arrived.
constexpr DWORD kStallLimitMs = 30000;
std::atomic<DWORD> g_stallLimitMs{kStallLimitMs};
// Another request may still be letting go of the same partial file (a
// package downloaded again while its older task stops).
constexpr DWORD kPartialFileWaitMs = 30000;
// A connection that breaks is resumed from what arrived; attempts that bring
// nothing new are limited, and so is the total.
constexpr int kMaxFruitlessAttempts = 3;
constexpr int kMaxAttempts = 100;

bool IsBrokenConnection(DWORD error) {
    return error == ERROR_INTERNET_CONNECTION_RESET || error == ERROR_INTERNET_CONNECTION_ABORTED ||
           error == ERROR_INTERNET_TIMEOUT;
}

// Asking for the connection state is slow; the answer is kept for the run.
DWORD InternetAccessType() {
    static const DWORD access = [] {
        DWORD connected = 0;
        InternetGetConnectedState(&connected, 0);
        return (connected & INTERNET_CONNECTION_PROXY) ? DWORD(INTERNET_OPEN_TYPE_PRECONFIG)
                                                       : DWORD(INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
    }();
    return access;
}

std::wstring QueryHeader(HINTERNET response, DWORD info) {
    wchar_t buffer[256];
    DWORD size = sizeof buffer;
    if (!HttpQueryInfoW(response, info, buffer, &size, nullptr)) return L"";
    return std::wstring(buffer, size / sizeof(wchar_t));
}

int64_t ParseNumber(const std::wstring& text, size_t& pos) {
    if (pos >= text.size() || !iswdigit(text[pos])) return -1;
    int64_t value = 0;
    while (pos < text.size() && iswdigit(text[pos])) value = value * 10 + (text[pos++] - L'0');
    return value;
}

// "bytes <first>-<last>/<total>" or "bytes */<total>"; -1 where absent.
struct ContentRange {
    int64_t first = -1, last = -1, total = -1;
};
ContentRange ParseContentRange(const std::wstring& text) {
    ContentRange range;
    if (text.compare(0, 6, L"bytes ") != 0) return range;
    size_t pos = 6;
    if (pos < text.size() && text[pos] == L'*') {
        ++pos;
    } else {
        range.first = ParseNumber(text, pos);
        if (pos < text.size() && text[pos] == L'-') ++pos;
        range.last = ParseNumber(text, pos);
    }
    if (pos < text.size() && text[pos] == L'/') ++pos;
    range.total = ParseNumber(text, pos);
    return range;
}

} // namespace

void SetDownloadStallLimitForTests(DWORD limitMs) { g_stallLimitMs = limitMs ? limitMs : kStallLimitMs; }

CRWDownFile::CRWDownFile(const DownloadTaskInfo* info, uint16_t taskId, bool newTask)
    : taskId_(taskId), newTask_(newTask) {
    if (newTask && info) {
        info_ = *info;
        url_ = info_.downloadUrl;
    }
}

CRWDownFile::~CRWDownFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void CRWDownFile::SetNotifyTarget(DWORD threadId, HWND window, UINT message) {
    notifyThread_ = threadId;
    notifyWindow_ = window;
    notifyMessage_ = message;
}

void CRWDownFile::SetEndTarget(HWND window, UINT message) {
    endWindow_ = window;
    endMessage_ = message;
}

void CRWDownFile::Notify(DownloadProgressCode code, LPARAM value) {
    WPARAM wParam = MakeProgressParam(taskId_, code);
    if (notifyWindow_) SendMessageW(notifyWindow_, notifyMessage_, wParam, value);
    if (notifyThread_) PostThreadMessageW(notifyThread_, notifyMessage_, wParam, value);
}

// Every failure keeps the partial file and leaves the task paused.
void CRWDownFile::Fail(DownloadProgressCode code) {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    try {
        g_downloadRecordStore.SetPausedSize(taskId_, PartialLength(), DL_PAUSED);
    } catch (const CppSQLite3Exception&) {
    }
    Notify(code);
}

int64_t CRWDownFile::PartialLength() const {
    if (file_ != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        if (GetFileSizeEx(file_, &size)) return size.QuadPart;
    }
    return GetFileLength(tempPath_);
}

int CRWDownFile::Execute() {
    bool ok = false;
    try {
        if (newTask_ ? PrepareNewTask() : PrepareResumedTask()) ok = Run();
    } catch (...) {
        Fail(Code::DL_ERR_OTHER);
        ok = false;
    }
    completed_ = ok;
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    // From here on the request may be freed by its owner.
    if (endWindow_) PostMessageW(endWindow_, endMessage_, 0, reinterpret_cast<LPARAM>(this));
    return ok ? 0 : 1;
}

bool CRWDownFile::PrepareNewTask() {
    std::wstring fileName = SafeFileName(info_.apkFileName);
    if (fileName.empty()) fileName = SafeFileName(info_.packageName + L".apk");
    if (fileName.empty()) fileName = L"package.apk";
    finalPath_ = DownloadFolderPath + fileName;
    tempPath_ = finalPath_ + kPartialSuffix;

    // The icon is fetched here rather than on the user-interface thread: a
    // slow icon server must not freeze the window.
    std::wstring iconPath = FetchTaskIcon(info_.iconUrl, info_.appName);

    // The record names the partial file from the start: it is where the bytes go.
    DlInsertTask(iconPath, fileName, info_.appName, info_.versionName, url_, info_.packageName, taskId_,
                 tempPath_);
    if (notifyWindow_) PostMessageW(notifyWindow_, WM_RELOAD_ACTIVE_LIST, 0, 0);
    return true;
}

bool CRWDownFile::PrepareResumedTask() {
    CppSQLite3Query record = DlQueryUrlAndLocalFile(taskId_);
    if (record.eof()) {
        Notify(Code::DL_ERR_OTHER);
        return false;
    }
    url_ = Utf8ToWide(record.getStringField(0));
    std::wstring local = Utf8ToWide(record.getStringField(1));
    size_t suffix = wcslen(kPartialSuffix);
    bool partial = local.size() > suffix && local.compare(local.size() - suffix, suffix, kPartialSuffix) == 0;
    finalPath_ = partial ? local.substr(0, local.size() - suffix) : local;
    tempPath_ = finalPath_ + kPartialSuffix;
    return true;
}

bool CRWDownFile::Run() {
    if (!IsDownloadAddress(url_)) {
        Fail(Code::DL_ERR_NOT_URL);
        return false;
    }

    Notify(Code::DL_START, reinterpret_cast<LPARAM>(tempPath_.c_str()));
    if (!newTask_) g_downloadRecordStore.UpdateLocalFile(taskId_, tempPath_);
    if (!OpenPartialFile()) {
        Fail(Code::DL_ERR_CREATE);
        return false;
    }

    DWORD access = InternetAccessType();
    std::wstring agent = L"Update Downloading... " + std::wstring(PathFindFileNameW(finalPath_.c_str()));
    InternetHandle session(InternetOpenW(agent.c_str(), access, nullptr, nullptr, 0));
    if (!session) {
        Fail(Code::DL_ERR_NETWORK);
        return false;
    }
    DWORD connectTimeout = kConnectTimeoutMs, receiveTimeout = kReceiveTimeoutMs;
    InternetSetOptionW(session.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connectTimeout, sizeof connectTimeout);
    InternetSetOptionW(session.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout);

    Step step = Step::Retry;
    int fruitless = 0;
    for (int attempt = 0; step == Step::Retry && attempt < kMaxAttempts && fruitless < kMaxFruitlessAttempts;
         ++attempt) {
        if (attempt > 0) Sleep(fruitless * 500);
        bool progressed = false;
        step = Transfer(session.Get(), attempt == 0, progressed);
        fruitless = progressed ? 0 : fruitless + 1;
    }
    session.Reset();
    if (step == Step::Retry) Fail(Code::DL_ERR_NETWORK);   // the connection kept breaking
    return step == Step::Done && Finish();
}

// Claims the partial file for this request alone: other requests (and
// programs) may read it but never write to it while it is being filled.
bool CRWDownFile::OpenPartialFile() {
    EnsureDownloadFolders();
    DWORD waited = 0;
    for (;;) {
        file_ = CreateFileW(tempPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) return true;
        if (GetLastError() != ERROR_SHARING_VIOLATION || waited >= kPartialFileWaitMs || IsPauseRequested())
            return false;
        Sleep(250);
        waited += 250;
    }
}

// One response. Only a body that continues the partial file exactly is ever
// written to it.
CRWDownFile::Step CRWDownFile::Transfer(HINTERNET session, bool firstAttempt, bool& progressed) {
    int64_t offset = PartialLength();
    std::wstring headers = kRequestHeaders;
    if (offset > 0) {
        if (firstAttempt) Notify(Code::DL_RESUME, static_cast<LPARAM>(offset));
        wchar_t range[64];
        swprintf(range, 64, L"Range: bytes=%lld-\r\n", static_cast<long long>(offset));
        headers += range;
    }
    LARGE_INTEGER end = {};
    SetFilePointerEx(file_, end, nullptr, FILE_END);

    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_UI;
    InternetHandle response(
        InternetOpenUrlW(session, url_.c_str(), headers.c_str(), static_cast<DWORD>(headers.size()), flags, 1));
    if (!response) {
        if (IsBrokenConnection(GetLastError())) return Step::Retry;
        Fail(Code::DL_ERR_NETWORK);
        return Step::Stop;
    }

    DWORD status = 0, size = sizeof status;
    HttpQueryInfoW(response.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    std::wstring lengthText = QueryHeader(response.Get(), HTTP_QUERY_CONTENT_LENGTH);
    size_t pos = 0;
    int64_t length = ParseNumber(lengthText, pos);
    ContentRange range = ParseContentRange(QueryHeader(response.Get(), HTTP_QUERY_CONTENT_RANGE));

    int64_t total = -1;
    if (status == 206 && offset > 0 && range.first == offset) {
        total = range.total >= 0 ? range.total : (length >= 0 ? offset + length : -1);
    } else if (status == 200) {
        // The whole body comes again (the server ignores ranges): start over.
        if (offset > 0) {
            LARGE_INTEGER zero = {};
            if (!SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
                Fail(Code::DL_ERR_FILE);
                return Step::Stop;
            }
            offset = 0;
        }
        total = length;
    } else if (status == 416 && offset > 0 && range.total == offset) {
        return Step::Done;   // the partial file is already whole
    } else {
        Fail(Code::DL_ERR_NETWORK);   // an error page or an answer that does not fit the file
        return Step::Stop;
    }

    Notify(Code::DL_SIZE, static_cast<LPARAM>(total < 0 ? offset : total));
    if (!(newTask_ && firstAttempt)) DlSetStateDownloading(taskId_);   // a new record starts downloading
    Notify(Code::DL_RUNNING);
    return ReceiveBody(response, total, progressed);
}

CRWDownFile::Step CRWDownFile::ReceiveBody(InternetHandle& response, int64_t total, bool& progressed) {
    WatchedReader reader(response, g_stallLimitMs);
    std::vector<char> buffer(kMaxReadSize);
    DWORD readSize = kFirstReadSize;
    int64_t have = PartialLength();
    for (;;) {
        if (IsPauseRequested()) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
            g_downloadRecordStore.SetPausedSize(taskId_, GetFileLength(tempPath_), DL_PAUSED);
            Notify(Code::DL_PAUSED);
            return Step::Stop;
        }
        DWORD got = 0;
        DWORD started = GetTickCount();
        WatchedReader::Result read = reader.Read(buffer.data(), readSize, got);
        if (read == WatchedReader::Result::Stalled) return Step::Retry;   // silent server: as a broken connection
        if (read == WatchedReader::Result::Failed) {
            if (IsBrokenConnection(GetLastError())) return Step::Retry;
            Fail(Code::DL_ERR_NETWORK);
            return Step::Stop;
        }
        if (got == 0) {
            if (total >= 0 && have < total) return Step::Retry;   // the body ended early
            if (total >= 0 && have > total) {
                Fail(Code::DL_ERR_OTHER);
                return Step::Stop;
            }
            return Step::Done;
        }
        DWORD written = 0;
        if (!WriteFile(file_, buffer.data(), got, &written, nullptr) || written != got) {
            Fail(Code::DL_ERR_FILE);
            return Step::Stop;
        }
        have += got;
        progressed = true;
        DWORD took = GetTickCount() - started;
        if (took < 50 && got == readSize && readSize < kMaxReadSize) readSize *= 2;
        else if (took > 200 && readSize > kMinReadSize) readSize /= 2;
        if (total > 0) {
            int percent = static_cast<int>(static_cast<double>(have) * 100.0 / static_cast<double>(total));
            if (percent != lastPercent_) {
                lastPercent_ = percent;
                Notify(Code::DL_PERCENT, percent);
            }
        }
    }
}

// The package takes its final name before the record says downloaded, so
// whoever acts on "downloaded" finds the file. The record and the disk never
// disagree: when the record cannot be written, the file gets its partial name
// back, which the record still holds, and a resumed task finds it whole.
bool CRWDownFile::Finish() {
    int64_t size = PartialLength();
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Sleep(1000);
        if (!MoveFileExW(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            Fail(Code::DL_ERR_FILE);
            return false;
        }
    }
    try {
        g_downloadRecordStore.SetDownloaded(taskId_, finalPath_, size, DL_DOWNLOADED);
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());
        MoveFileExW(finalPath_.c_str(), tempPath_.c_str(), MOVEFILE_REPLACE_EXISTING);
        Fail(Code::DL_ERR_OTHER);
        return false;
    }
    Notify(Code::DL_DONE, reinterpret_cast<LPARAM>(finalPath_.c_str()));
    return true;
}
