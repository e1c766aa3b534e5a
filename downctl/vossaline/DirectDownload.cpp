#include "DirectDownload.h"

#include <wininet.h>

#include <string>

namespace {

constexpr DWORD kPieceBytes = 1023;
constexpr size_t kMaxInMemoryBytes = 16 << 20;
constexpr DWORD kNetworkTimeoutMs = 30000;

struct ThreadStart {
    std::shared_ptr<DirectJob> job;
    HWND window;
    UINT message;
    HMODULE module;
};

struct InternetHandle {
    HINTERNET handle;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
};

int64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

DWORD QueryNumber(HINTERNET request, DWORD what) {
    DWORD value = 0, size = sizeof value;
    if (!HttpQueryInfoW(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr)) return 0;
    return value;
}

int64_t ContentLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return 0;
    return _wtoi64(text);
}

void Run(DirectJob& job) {
    InternetHandle session(InternetOpenW(L"HTTP Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.handle) {
        job.error = "internet session failed";
        return;
    }
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
        InternetSetOptionW(session.handle, option, const_cast<DWORD*>(&kNetworkTimeoutMs), sizeof kNetworkTimeoutMs);

    int64_t offset = job.partPath.empty() ? 0 : FileSize(job.partPath);
    std::wstring headers = offset > 0 ? L"Range: bytes=" + std::to_wstring(offset) + L"-\r\n" : L"";
    InternetHandle request(InternetOpenUrlW(session.handle, job.url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                            static_cast<DWORD>(headers.size()),
                                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0));
    if (!request.handle) {
        job.error = "connection failed (" + std::to_string(GetLastError()) + ")";
        return;
    }
    DWORD status = QueryNumber(request.handle, HTTP_QUERY_STATUS_CODE);
    if (status == 416 && offset > 0) DeleteFileW(job.partPath.c_str());  // the next try starts over
    if (status != 200 && !(status == 206 && offset > 0)) {
        job.error = "HTTP " + std::to_string(status);
        return;
    }
    if (status == 200) offset = 0;  // the server ignored the range: start over
    int64_t length = ContentLength(request.handle);
    job.total = length > 0 ? offset + length : 0;
    job.done = offset;

    HANDLE file = INVALID_HANDLE_VALUE;
    if (!job.partPath.empty()) {
        file = CreateFileW(job.partPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           offset > 0 ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            job.error = "cannot write the file";
            return;
        }
        SetFilePointer(file, 0, nullptr, FILE_END);
    }
    char piece[kPieceBytes];
    for (;;) {
        if (job.stop) {
            job.result = DirectJob::kStopped;
            break;
        }
        DWORD got = 0;
        if (!InternetReadFile(request.handle, piece, kPieceBytes, &got)) {
            job.error = "read failed (" + std::to_string(GetLastError()) + ")";
            break;
        }
        if (got == 0) {
            if (job.total > 0 && job.done != job.total) {
                job.error = "connection ended early";
            } else {
                job.result = DirectJob::kDone;
            }
            break;
        }
        if (file != INVALID_HANDLE_VALUE) {
            DWORD wrote = 0;
            if (!WriteFile(file, piece, got, &wrote, nullptr) || wrote != got) {
                job.error = "cannot write the file";
                break;
            }
        } else if (job.data.size() + got > kMaxInMemoryBytes) {
            job.error = "answer too large";
            break;
        } else {
            job.data.append(piece, got);
        }
        job.done += got;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

DWORD WINAPI DirectThread(void* param) {
    auto* start = static_cast<ThreadStart*>(param);
    HMODULE module = start->module;
    Run(*start->job);
    if (start->job->result == DirectJob::kRunning) start->job->result = DirectJob::kFailed;
    auto* handoff = new std::shared_ptr<DirectJob>(std::move(start->job));
    if (!PostMessageW(start->window, start->message, 0, reinterpret_cast<LPARAM>(handoff))) delete handoff;
    delete start;
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

bool IsHttpUrl(const std::wstring& url) {
    return _wcsnicmp(url.c_str(), L"http://", 7) == 0 || _wcsnicmp(url.c_str(), L"https://", 8) == 0;
}

bool StartDirectJob(const std::shared_ptr<DirectJob>& job, HWND window, UINT message) {
    auto* start = new ThreadStart{job, window, message, nullptr};
    // The thread keeps the engine's module loaded until it has ended.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DirectThread),
                            &start->module)) {
        delete start;
        return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, DirectThread, start, 0, nullptr);
    if (!thread) {
        FreeLibrary(start->module);
        delete start;
        return false;
    }
    CloseHandle(thread);
    return true;
}

std::shared_ptr<DirectJob> TakeDirectJob(LPARAM lParam) {
    auto* handoff = reinterpret_cast<std::shared_ptr<DirectJob>*>(lParam);
    std::shared_ptr<DirectJob> job = std::move(*handoff);
    delete handoff;
    return job;
}
