/*
 * Runs one HTTP GET through WinINet on a thread of its own and hands the finished job back to a
 * window by a posted message. The body goes either to a partial file or into memory. Run opens a
 * session with fixed timeouts and asks OpenForRest for the rest of any partial file. It then
 * checks the status and reads pieces until the body ends or the stop flag is set, raising done as
 * it goes. The resume tag beside the partial file gets the validators of a fresh response, is sent
 * back as If-Range, and is cleared when the file completes or a 416 answer drops it.
 */
#include "DirectDownload.h"

#include <wininet.h>

#include <string>

#include "FileUtil.h"
#include "FreshFolder.h"
#include "HttpHeaders.h"
#include "InternetHandle.h"
#include "PinnedThread.h"
#include "ResumeTag.h"
#include "TextConvert.h"
#include "WebRequest.h"

namespace {

constexpr DWORD kPieceBytes = 1023;
constexpr size_t kMaxInMemoryBytes = 16 << 20;
constexpr DWORD kNetworkTimeoutMs = 30000;

// Opens the address, asking for the rest of a partial file of `offset`
// bytes. The part is continued only when the server answers 206 from
// exactly that byte (and, with a validator, the same version of the file);
// any other answer starts the file anew, so no two versions are spliced.
InternetHandle OpenForRest(DirectJob& job, HINTERNET session, int64_t& offset, DWORD& status) {
    // The loop runs at most twice: once with the Range header, and, when the answer is not the
    // rest of our part, once more with offset 0, which always returns.
    for (;;) {
        std::wstring headers;
        if (offset > 0) {
            headers = L"Range: bytes=" + std::to_wstring(offset) + L"-\r\n";
            std::wstring tag = ReadResumeTag(job.partPath).IfRange();
            if (!tag.empty()) headers += L"If-Range: " + tag + L"\r\n";
        }
        InternetHandle request(InternetOpenUrlW(session, job.url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                                static_cast<DWORD>(headers.size()),
                                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI,
                                                0));
        if (!request) return request;
        status = ReplyStatus(request.Get());
        if (offset == 0 || status != 206) return request;
        std::optional<ContentRange> range = ParseContentRange(ReplyHeader(request.Get(), HTTP_QUERY_CONTENT_RANGE));
        // Example: a 5000-byte part asks for bytes=5000-; a 206 whose Content-Range starts at 0
        // does not match, so the whole file is asked for again.
        if (range && range->first == offset) return request;
        offset = 0;  // not the rest of our part: ask for the whole file
    }
}

void Run(DirectJob& job) {
    InternetHandle session(InternetOpenW(L"HTTP Downloader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        job.error = "internet session failed";
        return;
    }
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
        InternetSetOptionW(session.Get(), option, const_cast<DWORD*>(&kNetworkTimeoutMs), sizeof kNetworkTimeoutMs);

    int64_t offset = job.partPath.empty() ? 0 : GetFileLength(job.partPath);
    DWORD status = 0;
    InternetHandle request = OpenForRest(job, session.Get(), offset, status);
    if (!request) {
        job.error = "connection failed (" + std::to_string(GetLastError()) + ")";
        return;
    }
    // 416 says the asked range lies past the file; the part and its tag are dropped so the next
    // try starts over, and this try still fails below with HTTP 416.
    if (status == 416 && offset > 0) {  // the next try starts over
        DeleteFileW(job.partPath.c_str());
        WriteResumeTag(job.partPath, {});
    }
    // A 200 is always accepted; a 206 is accepted only when a range was asked for.
    if (status != 200 && !(status == 206 && offset > 0)) {
        job.error = "HTTP " + std::to_string(status);
        return;
    }
    // A 200 answer is the whole file even after a range request, so writing restarts at byte 0 and
    // the file is opened without continuing.
    if (status == 200) offset = 0;  // the whole file: start over
    int64_t length = ReplyLength(request.Get());
    // Example: a 4000-byte part and a Content-Length of 6000 for the rest give total 10000 and
    // done 4000; an unknown length leaves total 0.
    job.total = length > 0 ? offset + length : 0;
    job.done = offset;

    HANDLE file = INVALID_HANDLE_VALUE;
    if (!job.partPath.empty()) {
        // Runs elevated into folders the user can write: a link planted at
        // the name is refused, never written through.
        file = OpenUnlinkedForWrite(job.partPath, offset > 0);
        if (file == INVALID_HANDLE_VALUE) {
            job.error = "cannot write the file";
            return;
        }
        // Continuing appends at the end; a new file instead records this response's validators for
        // the next If-Range.
        if (offset > 0)
            SetFilePointer(file, 0, nullptr, FILE_END);
        else
            WriteResumeTag(job.partPath, ResponseValidators(request.Get()));
    }
    char piece[kPieceBytes];
    for (;;) {
        if (job.stop) {
            job.result = DirectJob::kStopped;
            break;
        }
        DWORD got = 0;
        if (!InternetReadFile(request.Get(), piece, kPieceBytes, &got)) {
            job.error = "read failed (" + std::to_string(GetLastError()) + ")";
            break;
        }
        if (got == 0) {
            // With a known total, a body that ends before done reaches it is a failure; without a
            // total, any end counts as done.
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
    // The tag is cleared only on completion; a stop or failure keeps it for resuming.
    if (job.result == DirectJob::kDone && !job.partPath.empty()) WriteResumeTag(job.partPath, {});
}

}  // namespace

bool StartDirectJob(const std::shared_ptr<DirectJob>& job, HWND window, UINT message) {
    HANDLE thread = StartPinnedThread([job, window, message] {
        Run(*job);
        // Run sets only error on its failure paths and leaves result at kRunning; this turns that
        // into kFailed, so the receiver sees an end state.
        if (job->result == DirectJob::kRunning) job->result = DirectJob::kFailed;
        // A heap copy of the shared pointer keeps the job alive across the post; the receiver
        // frees it in TakeDirectJob, or it is freed here when the post fails.
        auto* handoff = new std::shared_ptr<DirectJob>(job);
        if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(handoff))) delete handoff;
    });
    if (!thread) return false;
    // Nothing waits for the thread, so its handle is closed at once.
    CloseHandle(thread);
    return true;
}


std::shared_ptr<DirectJob> TakeDirectJob(LPARAM lParam) {
    auto* handoff = reinterpret_cast<std::shared_ptr<DirectJob>*>(lParam);
    // Moves the job out and frees the heap shared pointer made by the thread, so each posted
    // lParam must be taken exactly once.
    std::shared_ptr<DirectJob> job = std::move(*handoff);
    delete handoff;
    return job;
}
