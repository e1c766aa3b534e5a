#include "DownloadRequest.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>

#include "DownloadFolders.h"
#include "DownloadRecords.h"
#include "DownloadTaskModel.h"
#include "FileFollower.h"
#include "FileUtil.h"
#include "HttpHeaders.h"
#include "InternetHandle.h"
#include "ResumeTag.h"
#include "SafeFileName.h"
#include "TaskFileName.h"
#include "TaskIcon.h"
#include "TextConvert.h"
#include "WatchedReader.h"
#include "ZipArchive.h"
#include "WebAddress.h"
#include "WebRequest.h"

using Code = DownloadProgressCode;

namespace {

constexpr const wchar_t* kPackageExtension = L".apk";
// Every package (an APK is a zip file) starts with a zip entry.
constexpr char kZipSignature[] = "PK\x03\x04";
constexpr const wchar_t* kRequestHeaders =
    L"Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kReceiveTimeoutMs = 30000;
// A server that keeps the connection open but sends nothing for this long is
// treated as a broken connection, and the download resumes from what arrived.
constexpr DWORD kStallLimitMs = 30000;
std::atomic<DWORD> g_stallLimitMs{kStallLimitMs};
// Another request may still be letting go of the same partial file (a
// package downloaded again while its older task stops).
constexpr DWORD kPartialFileWaitMs = 30000;
// Redirects are followed here, each hop counted: a redirect loop costs a few
// requests and ends as a network error.
constexpr int kMaxRedirects = 10;
// A connection that breaks is resumed from what arrived, after a wait that
// grows while attempts bring nothing new; those attempts are limited, and so
// is the total, after which the task waits paused with the network error.
constexpr int kMaxFruitlessAttempts = 3;
constexpr int kMaxAttempts = 20;
constexpr DWORD kRetryAfterProgressMs = 250;
constexpr DWORD kFirstFruitlessWaitMs = 1000;
constexpr DWORD kPausePollMs = 50;
// A full disk that also holds the record leaves no room for the record's
// journal: the partial file gives back this much of its end (fetched again
// on resume) so that the record can say paused.
constexpr int64_t kRoomForRecord = 64 * 1024;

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

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
    size_t n = wcslen(suffix);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool StartsAsZip(const std::wstring& path) {
    char head[4] = {};
    DWORD got = 0;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL read = ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    return read && got == sizeof head && memcmp(head, kZipSignature, sizeof head) == 0;
}

} // namespace

void SetDownloadStallLimitForTests(DWORD limitMs) { g_stallLimitMs = limitMs ? limitMs : kStallLimitMs; }

DownloadProgressCode WriteFailure(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? Code::DL_ERR_DISK_FULL : Code::DL_ERR_FILE;
}

std::wstring CRWDownFile::PackageFileName(const std::wstring& apkFileName, const std::wstring& packageName) {
    std::wstring name = SafeFileName(apkFileName);
    if (name.empty()) name = SafeFileName(packageName);
    if (name.empty()) name = L"package";
    if (!EndsWithNoCase(name, kPackageExtension)) name = SafeFileName(name + kPackageExtension);
    return name;
}

CRWDownFile::CRWDownFile(const DownloadTaskInfo* info, uint16_t taskId, bool newTask)
    : taskId_(taskId), newTask_(newTask) {
    if (newTask && info) {
        info_ = *info;
        url_ = info_.downloadUrl;
    }
}

CRWDownFile::~CRWDownFile() { CloseFile(); }

void CRWDownFile::SetEndTarget(HWND window, UINT message) {
    endWindow_ = window;
    endMessage_ = message;
}

void CRWDownFile::SetReplacedRecord(const std::wstring& localFile, int64_t fileSize) {
    replacedFile_ = localFile;
    replacedPackage_ = PackagePathOf(localFile);
    replacedSize_ = fileSize;
}

void CRWDownFile::Notify(DownloadProgressCode code, int64_t value, const std::wstring& path) {
    g_downloadTasks.Step(taskId_, code, value, path);
}

void CRWDownFile::CloseFile() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

// A partial file that holds no byte is no resume point: it goes.
void CRWDownFile::DropEmptyPartialFile() {
    CloseFile();
    if (!tempPath_.empty() && FileExists(tempPath_) && GetFileLength(tempPath_) == 0) ForgetPartialFile(tempPath_);
}

// Every failure keeps the partial file's bytes (on a full disk all but its
// last piece, when the record needs the room) and leaves the task paused,
// its reason kept for the lists.
void CRWDownFile::Fail(DownloadProgressCode code) {
    DropEmptyPartialFile();
    if (!RecordPaused() && code == Code::DL_ERR_DISK_FULL && GiveBackRoom()) RecordPaused();
    g_downloadTasks.RememberFailure(taskId_, code);
    Notify(code);
}

bool CRWDownFile::RecordPaused() {
    try {
        g_downloadTasks.SetPaused(taskId_, PartialLength());
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

// The partial file, closed, gives back its last kRoomForRecord bytes; an
// empty one goes.
bool CRWDownFile::GiveBackRoom() {
    HANDLE file = CreateFileW(tempPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {}, end = {};
    bool cut = GetFileSizeEx(file, &size) && size.QuadPart > 0;
    end.QuadPart = std::max<int64_t>(0, size.QuadPart - kRoomForRecord);
    cut = cut && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (cut) DropEmptyPartialFile();
    return cut;
}

CRWDownFile::Step CRWDownFile::Pause() {
    DropEmptyPartialFile();
    try {
        g_downloadTasks.SetPaused(taskId_, GetFileLength(tempPath_));
    } catch (const CppSQLite3Exception&) {
    }
    Notify(Code::DL_PAUSED);
    return Step::Stop;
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
    CloseFile();
    g_downloadTasks.Stopped(taskId_);
    // From here on the request may be freed by its owner.
    if (endWindow_) PostMessageW(endWindow_, endMessage_, 0, reinterpret_cast<LPARAM>(this));
    return ok ? 0 : 1;
}

bool CRWDownFile::PrepareNewTask() {
    // The same package again takes the name of the task it replaced: it
    // continues that task's partial file, and that task's package gives way
    // to the new one once it is whole, so neither stays without a record.
    std::wstring fileName = IsInDownloadFolder(replacedPackage_)
                                ? replacedPackage_.substr(replacedPackage_.find_last_of(L'\\') + 1)
                                : PackageFileName(info_.apkFileName, info_.packageName);
    {
        LockGuard guard(g_fileNameLock);
        fileName = UnclaimedFileName(fileName, PackageFileName(L"", info_.packageName), replacedPackage_);
        finalPath_ = DownloadFolderPath + fileName;
        tempPath_ = PartialPathOf(finalPath_);
        // The record names the partial file from the start: it is where the
        // bytes go. The page's own file name is kept: the page asks by it.
        g_downloadTasks.Insert(taskId_, info_.apkFileName, info_.appName, info_.versionName, url_,
                               info_.packageName, tempPath_);
        recordDownloading_ = true;   // a new record starts downloading
    }
    // Continuing the replaced record's partial file, the task shows its size
    // until the server tells it again.
    if (replacedSize_ > 0 && FileNameKey(replacedFile_) == FileNameKey(tempPath_) && GetFileLength(tempPath_) > 0)
        g_downloadTasks.RecordTotal(taskId_, replacedSize_);
    if (HWND list = g_activeListWnd) PostMessageW(list, WM_RELOAD_ACTIVE_LIST, 0, 0);
    // The icon comes on its own thread, after the record: a slow icon server
    // neither delays the download nor holds its slot.
    FetchTaskIconLater(taskId_, info_.iconUrl, info_.appName);
    return true;
}

bool CRWDownFile::PrepareResumedTask() {
    CppSQLite3Query record = DlQueryUrlAndLocalFile(taskId_);
    if (record.eof()) {
        Notify(Code::DL_ERR_OTHER);
        return false;
    }
    url_ = Utf8ToWide(record.getStringField(0));
    finalPath_ = PackagePathOf(Utf8ToWide(record.getStringField(1)));
    tempPath_ = PartialPathOf(finalPath_);
    return true;
}

bool CRWDownFile::Run() {
    g_downloadTasks.ForgetFailure(taskId_);
    if (!IsWebAddress(url_)) {
        Fail(Code::DL_ERR_NOT_URL);
        return false;
    }

    Notify(Code::DL_START, 0, tempPath_);
    if (!newTask_) g_downloadTasks.SetLocalFile(taskId_, tempPath_);
    if (!OpenPartialFile()) {
        if (IsPauseRequested()) Pause();
        else Fail(Code::DL_ERR_CREATE);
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

    // A file that is no whole package is fetched once more from its start;
    // a second one like it is removed.
    for (int pass = 0;; ++pass) {
        if (!Attempts(session.Get())) return false;
        CloseFile();   // the check reads the file on its own
        switch (CheckPackage()) {
        case ZipCheck::Whole: session.Reset(); return Finish();
        case ZipCheck::Stopped: Pause(); return false;
        case ZipCheck::Broken: break;
        }
        bool startsAsPackage = StartsAsZip(tempPath_);
        if (pass == 1 || !startsAsPackage) {
            ForgetPartialFile(tempPath_);
            Fail(startsAsPackage ? Code::DL_ERR_INCOMPLETE : Code::DL_ERR_NOT_PACKAGE);
            return false;
        }
        wholeAgain_ = true;
        if (!OpenPartialFile()) {
            Fail(Code::DL_ERR_CREATE);
            return false;
        }
    }
}

// Transfers until the partial file holds the whole body (true), or the task
// stopped (paused or failed, told).
bool CRWDownFile::Attempts(HINTERNET session) {
    Step step = Step::Retry;
    int fruitless = 0;
    for (int attempt = 0; step == Step::Retry; ++attempt, ++attempts_) {
        if (attempt == kMaxAttempts || fruitless == kMaxFruitlessAttempts) {
            Fail(Code::DL_ERR_NETWORK);   // the connection kept breaking
            return false;
        }
        if (IsPauseRequested() || (attempt > 0 && !WaitBeforeRetry(fruitless))) {
            Pause();
            return false;
        }
        bool progressed = false;
        step = Transfer(session, progressed);
        fruitless = progressed ? 0 : fruitless + 1;
    }
    return step == Step::Done;
}

// Runs on the download's worker, the task shown downloading (a partial file
// a resume found whole was not yet) and checking, so that a pause reaches it.
ZipCheck CRWDownFile::CheckPackage() {
    try {
        RecordDownloading();
    } catch (const CppSQLite3Exception&) {
    }
    TellChecking();
    return CheckZipArchive(tempPath_, [this] { return IsPauseRequested(); }, &seen_, &inflated_);
}

void CRWDownFile::TellChecking() {
    if (!checkingTold_) Notify(Code::DL_CHECKING);
    checkingTold_ = true;
}

// Waits longer after each attempt that brought nothing (1 s, then 2 s); false
// when a pause request came meanwhile.
bool CRWDownFile::WaitBeforeRetry(int fruitless) {
    DWORD wait = fruitless == 0 ? kRetryAfterProgressMs : kFirstFruitlessWaitMs << (fruitless - 1);
    for (DWORD waited = 0; waited < wait; waited += kPausePollMs) {
        if (IsPauseRequested()) return false;
        Sleep(kPausePollMs);
    }
    return !IsPauseRequested();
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

// Opens the address, following its redirects; Done when a response is open.
CRWDownFile::Step CRWDownFile::Open(WatchedReader& reader, HINTERNET session, const std::wstring& headers,
                                    InternetHandle& response) {
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    std::wstring address = url_;
    for (int hop = 0;; ++hop) {
        switch (reader.Open(session, address, headers, flags, response)) {
        case WatchedReader::Result::Ok: break;
        case WatchedReader::Result::Stopped: return Pause();
        case WatchedReader::Result::Stalled: return Step::Retry;   // a silent server: as a broken connection
        default:
            if (IsBrokenConnection(GetLastError())) return Step::Retry;
            Fail(Code::DL_ERR_NETWORK);
            return Step::Stop;
        }
        if (!IsRedirectStatus(ReplyStatus(response.Get()))) return Step::Done;
        // Any host may serve the package (mirrors), but never over http
        // once the address was https.
        std::wstring next = RedirectTarget(response.Get(), address);
        response.Reset();
        if (hop == kMaxRedirects || !IsWebAddress(next) || !RedirectAllowed(address, next, WebRedirects::anyHost)) {
            Fail(hop < kMaxRedirects && !IsWebAddress(next) ? Code::DL_ERR_NOT_URL : Code::DL_ERR_NETWORK);
            return Step::Stop;
        }
        address = next;
    }
}

// One response. Only a body that continues the partial file exactly, from
// the same version of the server's file, is ever written to it; a whole body
// goes beside it (ReceiveFresh).
CRWDownFile::Step CRWDownFile::Transfer(HINTERNET session, bool& progressed) {
    int64_t offset = PartialLength();
    // Only the validator of the reply the partial file came from tells that
    // the rest is of the same file (a package re-signed at the same size
    // differs in a few bytes only): without one, the whole file comes again.
    ResumeTag tag = offset > 0 ? ReadResumeTag(tempPath_) : ResumeTag{};
    bool ranged = offset > 0 && !wholeAgain_ && !tag.IfRange().empty();
    std::wstring headers = kRequestHeaders;
    if (offset > 0 && attempts_ == 0) Notify(Code::DL_RESUME, offset);
    if (ranged) headers += L"Range: bytes=" + std::to_wstring(offset) + L"-\r\nIf-Range: " + tag.IfRange() + L"\r\n";
    LARGE_INTEGER end = {};
    SetFilePointerEx(file_, end, nullptr, FILE_END);

    WatchedReader reader(g_stallLimitMs, [this] { return IsPauseRequested(); });
    InternetHandle response;
    Step opened = Open(reader, session, headers, response);
    if (opened != Step::Done) return opened;

    DWORD status = ReplyStatus(response.Get());
    int64_t length = ReplyLength(response.Get());
    ContentRange range =
        ParseContentRange(ReplyHeader(response.Get(), HTTP_QUERY_CONTENT_RANGE)).value_or(ContentRange{});
    std::wstring encoding = ReplyHeader(response.Get(), HTTP_QUERY_CONTENT_ENCODING);

    int64_t total = -1;
    bool fresh = false;
    if (status == 206 && ranged && range.first == offset) {
        // A server or proxy that ignores If-Range (or honours a date that a
        // new version kept) answers with the rest of whatever version it has
        // now, and its validators say which: the rest of another version (or
        // of one it does not name) is never joined to the partial file; the
        // whole file comes again beside it.
        if (!tag.SameVersion(ResponseValidators(response.Get()))) {
            wholeAgain_ = true;
            return Step::Retry;
        }
        total = range.total >= 0 ? range.total : (length >= 0 ? offset + length : -1);
    } else if (status == 200) {
        // The whole body comes (again): the server ignores ranges, its file
        // is another one than the partial file's, or it is no file at all (a
        // portal's page). It goes beside the partial file while that holds bytes.
        fresh = offset > 0;
        total = length;
        if (!fresh) WriteResumeTag(tempPath_, ResponseValidators(response.Get()));
    } else if (status == 416 && ranged) {
        if (range.total == offset) return Step::Done;   // the partial file is already whole
        wholeAgain_ = true;                              // longer than the server's file: not its start
        return Step::Retry;
    } else {
        Fail(Code::DL_ERR_NETWORK);   // an error page or an answer that does not fit the file
        return Step::Stop;
    }
    // A compressed body is not the package's bytes; bytes already kept stay.
    if (!encoding.empty() && _wcsicmp(encoding.c_str(), L"identity") != 0) {
        if (offset == 0) ForgetPartialFile(tempPath_);
        Fail(offset > 0 ? Code::DL_ERR_NETWORK : Code::DL_ERR_NOT_PACKAGE);
        return Step::Stop;
    }

    // The record takes the size before the lists are told (while the body
    // begins to arrive); an unknown total is recorded as what the partial
    // file holds. A fresh body's size counts once that body has taken the
    // partial file's place.
    auto meanwhile = [this, fresh, total, offset] {
        if (!fresh) RecordSize(total < 0 ? offset : total);
        RecordDownloading();
        checkingTold_ = false;
        Notify(Code::DL_RUNNING);
    };
    if (fresh) return ReceiveFresh(reader, response, total, progressed, meanwhile);
    int64_t copied = 0;
    WatchedReader::Result result =
        Receive(reader, response, file_, tempPath_, offset, total, copied, seen_, inflated_, meanwhile, false);
    progressed = copied > 0;
    return AfterBody(result, offset + copied, total);
}

// The record says downloading once per request (a new record from its start).
void CRWDownFile::RecordDownloading() {
    if (!recordDownloading_) g_downloadTasks.SetDownloading(taskId_);
    recordDownloading_ = true;
}

void CRWDownFile::RecordSize(int64_t size) {
    try {
        g_downloadTasks.RecordTotal(taskId_, size);
    } catch (const CppSQLite3Exception&) {
    }
    Notify(Code::DL_SIZE, size);
}

// Copies the body into `file` (at `path`), which holds `start` bytes before it.
WatchedReader::Result CRWDownFile::Receive(WatchedReader& reader, InternetHandle& response, HANDLE file,
                                           const std::wstring& path, int64_t start, int64_t total, int64_t& copied,
                                           BlockCrcs& seen, InflatedEntries& inflated,
                                           const std::function<void()>& meanwhile, bool fresh) {
    // A fresh body counts once it shows itself a package: until then the
    // row keeps showing the partial file, and a page in its place (a
    // portal's) never fills the bar.
    enum class Counts { Unknown, Yes, No } counts = fresh ? Counts::Unknown : Counts::Yes;
    auto progress = [&](int64_t done) {
        if (counts == Counts::Unknown && done >= static_cast<int64_t>(sizeof kZipSignature - 1))
            counts = StartsAsZip(path) ? Counts::Yes : Counts::No;
        if (counts != Counts::Yes) return;
        g_downloadTasks.SetDone(taskId_, start + done);
        if (total <= 0) return;
        int percent = static_cast<int>(static_cast<double>(start + done) * 100.0 / static_cast<double>(total));
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        Notify(Code::DL_PERCENT, percent);
    };
    // The blocks summed and the deflated entries inflated beside the
    // download, on one thread that reads each piece written back once (a
    // second reader would copy every byte again, which costs the download
    // its rate where cores are few), up to the last byte written unless the
    // download was paused.
    bool inflating = inflated.Continues(start);
    FileFollower following(path, start,
                           [&seen, &inflated, inflating](int64_t at, const char* data, size_t size,
                                                         const std::atomic<bool>& stop) {
                               seen.Add(at, data, size);
                               if (inflating) inflated.Add(at, data, size, &stop);
                           });
    auto wrote = [&following, start](int64_t written) { following.Wrote(start + written); };
    WatchedReader::Result result = reader.CopyBody(response, file, meanwhile, progress, copied, wrote);
    // Every byte is there: the row says so while the reading back catches up
    // (a large entry may take seconds to inflate), and a pause reaches it.
    if (result == WatchedReader::Result::Ok && (total < 0 || start + copied == total) && counts == Counts::Yes)
        TellChecking();
    if (result != WatchedReader::Result::Stopped)
        following.ReadTo(start + copied, [this] { return IsPauseRequested(); });
    return result;
}

// What the end of a body written to the partial file, which now holds
// `have` bytes, means for the download.
CRWDownFile::Step CRWDownFile::AfterBody(WatchedReader::Result result, int64_t have, int64_t total) {
    switch (result) {
    case WatchedReader::Result::Stopped: return Pause();
    case WatchedReader::Result::Stalled: return Step::Retry;   // a silent server: as a broken connection
    case WatchedReader::Result::WriteFailed: Fail(WriteFailure(GetLastError())); return Step::Stop;
    case WatchedReader::Result::Failed:
        if (IsBrokenConnection(GetLastError())) return Step::Retry;
        Fail(Code::DL_ERR_NETWORK);
        return Step::Stop;
    case WatchedReader::Result::Ok: break;
    }
    if (total >= 0 && have < total) return Step::Retry;   // the body ended early
    if (total >= 0 && have > total) {
        Fail(Code::DL_ERR_OTHER);
        return Step::Stop;
    }
    return Step::Done;
}

// A whole body while the partial file holds bytes: written beside it, it
// replaces the partial file only once it starts as a package. Anything else
// (a login or portal page) leaves the partial file as it was, and the task
// waits paused with a network error.
CRWDownFile::Step CRWDownFile::ReceiveFresh(WatchedReader& reader, InternetHandle& response, int64_t total,
                                            bool& progressed, const std::function<void()>& meanwhile) {
    std::wstring freshPath = FreshBodyPath(tempPath_);
    ResumeTag tag = ResponseValidators(response.Get());
    HANDLE fresh = CreateFileW(freshPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
        Fail(Code::DL_ERR_CREATE);
        return Step::Stop;
    }
    int64_t copied = 0;
    BlockCrcs freshSeen;
    InflatedEntries freshInflated;
    WatchedReader::Result result =
        Receive(reader, response, fresh, freshPath, 0, total, copied, freshSeen, freshInflated, meanwhile, true);
    CloseHandle(fresh);
    if (!StartsAsZip(freshPath)) {
        DeleteFileW(freshPath.c_str());
        bool shownOther = copied >= 4 || result == WatchedReader::Result::Ok;
        if (result == WatchedReader::Result::Stopped || !shownOther) return AfterBody(result, 0, -1);
        Fail(Code::DL_ERR_NETWORK);
        return Step::Stop;
    }
    CloseFile();
    if (!TakeFreshBody(tempPath_, tag)) {
        DeleteFileW(freshPath.c_str());
        Fail(Code::DL_ERR_FILE);
        return Step::Stop;
    }
    seen_ = std::move(freshSeen);
    inflated_ = std::move(freshInflated);
    wholeAgain_ = false;
    progressed = true;
    RecordSize(total < 0 ? copied : total);
    if (!OpenPartialFile()) {
        Fail(Code::DL_ERR_CREATE);
        return Step::Stop;
    }
    return AfterBody(result, copied, total);
}

// The package takes its final name before the record says downloaded, so
// whoever acts on "downloaded" finds the file, and it is looked for there
// first. The record and the disk never disagree: when the record cannot be
// written, the file gets its partial name back, which the record still
// holds, and a resumed task finds it whole.
bool CRWDownFile::Finish() {
    int64_t size = PartialLength();
    CloseFile();
    ResumeTag tag = ReadResumeTag(tempPath_);
    // The record takes the package's size first: a start after a kill
    // between the move and "downloaded" tells the package by it.
    try {
        g_downloadTasks.RecordWhole(taskId_, size);
    } catch (const CppSQLite3Exception&) {
        Fail(Code::DL_ERR_OTHER);
        return false;
    }
    if (!MovePackageToFreeName(tempPath_, finalPath_, replacedPackage_)) {
        Sleep(1000);
        if (!MovePackageToFreeName(tempPath_, finalPath_, replacedPackage_)) {
            Fail(Code::DL_ERR_FILE);
            return false;
        }
    }
    // A file system that cuts long names may have made the tag's name the
    // package's: removing it then would remove the package.
    if (!IsSameFile(ResumeTagPath(tempPath_), finalPath_)) WriteResumeTag(tempPath_, {});
    if (GetFileLength(finalPath_) != size || IsSameFile(tempPath_, finalPath_)) {
        Fail(Code::DL_ERR_FILE);
        return false;
    }
    try {
        g_downloadTasks.SetDownloaded(taskId_, finalPath_, size);
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());
        MoveFileExW(finalPath_.c_str(), tempPath_.c_str(), MOVEFILE_REPLACE_EXISTING);
        WriteResumeTag(tempPath_, tag);
        Fail(Code::DL_ERR_OTHER);
        return false;
    }
    Notify(Code::DL_DONE, 0, finalPath_);
    return true;
}
