/*
 * Runs small HTTP(S) exchanges over WinINet, each on a pinned thread of its own under a stall
 * watchdog. RunWatched shares a Watch between the caller and the exchange: the exchange calls
 * Progress whenever bytes arrive and checks GaveUp, while the caller waits until the exchange is
 * done or stallMs pass without progress. FetchUrl and FetchToFile hold everything the exchange
 * touches by value or in shared state, since the exchange may run on after the caller gave up.
 * OpenFollowing turns off WinINet's own redirects and follows each one itself, so that
 * RedirectAllowed checks every hop.
 */
#include "WebRequest.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>
#include "HttpHeaders.h"
#include "PinnedThread.h"
#include "WebAddress.h"

namespace {

// Set as the connect, receive and send time-outs of every session; the watchdog's stall limit is
// separate.
constexpr DWORD kTimeoutMs = 30000;
// The loop opens at most kMaxRedirects + 1 addresses: the sixth redirect in a row fails with
// ERROR_HTTP_REDIRECT_FAILED.
constexpr int kMaxRedirects = 5;
using Clock = std::chrono::steady_clock;

// Held by shared_ptr so it lives as long as either thread needs it; every field is read and
// written under `lock`.
struct Watch final : StallWatch {
    mutable std::mutex lock;
    std::condition_variable changed;
    Clock::time_point last = Clock::now();
    bool done = false;
    bool gaveUp = false;

    // This does not notify: the waiting caller wakes at its old deadline, then recomputes the
    // deadline from the newer `last`.
    void Progress() override {
        std::lock_guard<std::mutex> hold(lock);
        last = Clock::now();
    }
    bool GaveUp() const override {
        std::lock_guard<std::mutex> hold(lock);
        return gaveUp;
    }
};

struct UrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::wstring host, path;
    INTERNET_PORT port = 0;
};

bool Crack(const std::wstring& url, UrlParts& parts) {
    if (!IsWebAddress(url)) return false;
    wchar_t host[256] = {}, path[2048] = {}, extra[2048] = {};
    URL_COMPONENTSW c{};
    c.dwStructSize = sizeof c;
    c.lpszHostName = host;
    c.dwHostNameLength = ARRAYSIZE(host);
    c.lpszUrlPath = path;
    c.dwUrlPathLength = ARRAYSIZE(path);
    c.lpszExtraInfo = extra;
    c.dwExtraInfoLength = ARRAYSIZE(extra);
    if (!::InternetCrackUrlW(url.c_str(), 0, 0, &c)) return false;
    if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
    parts.scheme = c.nScheme;
    parts.host = host;
    parts.port = c.nPort;
    parts.path = std::wstring(path[0] ? path : L"/") + extra;
    return true;
}

// Reads the body into `reply` up to maxBytes, telling the watch of each piece.
void ReadBody(HINTERNET request, size_t maxBytes, WebReply& reply, StallWatch& watch) {
    // With maxBytes 5000, the first read keeps 4096 bytes and the second keeps only 904, after
    // which the loop stops. `ended` is set only by a read of 0 bytes, so a body cut at maxBytes,
    // even an exact fit, is never `whole`.
    char buffer[4096];
    DWORD got = 0;
    bool ended = false;
    while (reply.body.size() < maxBytes && !watch.GaveUp() && ::InternetReadFile(request, buffer, sizeof buffer, &got)) {
        if (got == 0) {
            ended = true;
            break;
        }
        watch.Progress();
        reply.body.append(buffer, std::min<size_t>(got, maxBytes - reply.body.size()));
    }
    int64_t length = ReplyLength(request);
    reply.whole = ended && (length < 0 || static_cast<int64_t>(reply.body.size()) == length);
}

// Opens the address for a GET and follows the redirects that are allowed.
InternetHandle OpenFollowing(HINTERNET session, std::wstring url, DWORD flags, WebRedirects redirects,
                             StallWatch& watch, DWORD& error) {
    // INTERNET_FLAG_NO_AUTO_REDIRECT makes WinINet hand back the 3xx reply itself, so every hop
    // passes RedirectAllowed.
    for (int hop = 0; hop <= kMaxRedirects && !watch.GaveUp(); ++hop) {
        UrlParts parts;
        if (!Crack(url, parts)) {
            error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
            return InternetHandle();
        }
        InternetHandle request(
            ::InternetOpenUrlW(session, url.c_str(), nullptr, 0, flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        if (!request) {
            error = ::GetLastError();
            return InternetHandle();
        }
        watch.Progress();
        // Any status that is not a redirect is returned as the reply, 404 included; the caller
        // judges it.
        if (!IsRedirectStatus(ReplyStatus(request.Get()))) return request;
        std::wstring next = RedirectTarget(request.Get(), url);
        if (next.empty() || !RedirectAllowed(url, next, redirects)) {
            error = ERROR_HTTP_REDIRECT_FAILED;
            return InternetHandle();
        }
        url = next;
    }
    error = ERROR_HTTP_REDIRECT_FAILED;
    return InternetHandle();
}

// Returned in place of the exchange's reply, which the still-running exchange thread keeps
// writing.
WebReply TimedOut() {
    WebReply reply;
    reply.error = ERROR_INTERNET_TIMEOUT;
    return reply;
}

} // namespace

InternetHandle OpenWebSession(const wchar_t* agent) {
    InternetHandle session(::InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session)
        for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
            ::InternetSetOptionW(session.Get(), option, const_cast<DWORD*>(&kTimeoutMs), sizeof kTimeoutMs);
    return session;
}

bool RunWatched(std::function<void(StallWatch&)> exchange, DWORD stallMs) {
    auto watch = std::make_shared<Watch>();
    HANDLE thread = StartPinnedThread([watch, exchange = std::move(exchange)] {
        exchange(*watch);
        std::lock_guard<std::mutex> hold(watch->lock);
        watch->done = true;
        watch->changed.notify_all();
    });
    // The handle is closed at once because the thread is never joined; its end is seen only
    // through `done`.
    if (!thread) return false;
    ::CloseHandle(thread);
    std::unique_lock<std::mutex> hold(watch->lock);
    for (;;) {
        if (watch->done) return true;
        // With stallMs 30000 and the last progress at 10 s, the caller gives up at 40 s unless the
        // exchange is done by then.
        Clock::time_point deadline = watch->last + std::chrono::milliseconds(stallMs);
        if (Clock::now() >= deadline) {
            // Set under the lock, so the exchange sees it at its next GaveUp check and stops
            // reading.
            watch->gaveUp = true;
            return false;
        }
        watch->changed.wait_until(hold, deadline);
    }
}

DWORD ReplyStatus(HINTERNET request) {
    DWORD status = 0, size = sizeof status;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return status;
}

std::wstring ReplyHeader(HINTERNET request, DWORD what) {
    wchar_t text[2048];
    DWORD size = sizeof text;
    // On success `size` holds bytes without the terminator, hence the division. A header too long
    // for the buffer also yields empty text.
    if (!::HttpQueryInfoW(request, what, text, &size, nullptr)) return L"";
    return std::wstring(text, size / sizeof(wchar_t));
}

int64_t ReplyLength(HINTERNET request) { return ParseByteCount(ReplyHeader(request, HTTP_QUERY_CONTENT_LENGTH)); }

bool IsRedirectStatus(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring RedirectTarget(HINTERNET reply, const std::wstring& from) {
    std::wstring location = ReplyHeader(reply, HTTP_QUERY_LOCATION);
    if (location.empty()) return {};
    wchar_t combined[INTERNET_MAX_URL_LENGTH] = {};
    DWORD length = ARRAYSIZE(combined);
    // Resolves a relative Location against `from`. ICU_NO_ENCODE leaves its characters as they
    // are.
    if (!::InternetCombineUrlW(from.c_str(), location.c_str(), combined, &length, ICU_NO_ENCODE)) return {};
    return combined;
}

bool RedirectAllowed(const std::wstring& from, const std::wstring& to, WebRedirects redirects) {
    UrlParts a, b;
    if (!Crack(from, a) || !Crack(to, b)) return false;
    // http to https is allowed, the reverse never. Hosts are compared case-insensitively; ports
    // are not compared.
    if (a.scheme == INTERNET_SCHEME_HTTPS && b.scheme != INTERNET_SCHEME_HTTPS) return false;
    return redirects == WebRedirects::anyHost || ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.host.c_str(), -1, b.host.c_str(), -1) == CSTR_EQUAL;
}

WebReply FetchUrl(const std::wstring& url, size_t maxBytes, const WebOptions& options) {
    // Kept in shared_ptr and captured by value, because a late exchange must not write into this
    // frame.
    auto reply = std::make_shared<WebReply>();
    std::wstring agent = options.agent;
    DWORD flags = options.flags;
    WebRedirects redirects = options.redirects;
    bool finished = RunWatched([reply, url, maxBytes, agent, flags, redirects](StallWatch& watch) {
        InternetHandle session = OpenWebSession(agent.c_str());
        if (!session) {
            reply->error = ::GetLastError();
            return;
        }
        InternetHandle request = OpenFollowing(session.Get(), url, flags, redirects, watch, reply->error);
        if (!request) return;
        // Set before the body is read, so a reply that stalls mid-body is still answered with its
        // status.
        reply->answered = true;
        reply->status = ReplyStatus(request.Get());
        ReadBody(request.Get(), maxBytes, *reply, watch);
    }, options.stallMs);
    // After a give-up, any partial reply is dropped in favour of the time-out one.
    return finished ? *reply : TimedOut();
}

bool FetchToFile(const std::wstring& url, const std::wstring& path, DWORD chunk, DWORD shareMode,
                 const WebOptions& options, DWORD* error) {
    auto outcome = std::make_shared<std::pair<bool, DWORD>>(false, 0);
    std::wstring agent = options.agent;
    // `agent` is a caller's pointer that may dangle, so its text travels in the wstring and the
    // copy's pointer is cleared.
    WebOptions copied = options;   // the exchange may outlive the caller's options
    copied.agent = nullptr;
    bool finished = RunWatched([outcome, url, path, chunk, shareMode, agent, copied](StallWatch& watch) {
        DWORD& failure = outcome->second;
        InternetHandle session = OpenWebSession(agent.c_str());
        if (!session) {
            failure = ::GetLastError();
            return;
        }
        InternetHandle request = OpenFollowing(session.Get(), url, copied.flags, copied.redirects, watch, failure);
        if (!request) return;
        // Only 200 is written; any other status, 206 included, is reported as
        // ERROR_INTERNET_INVALID_URL.
        if (ReplyStatus(request.Get()) != 200) {
            failure = ERROR_INTERNET_INVALID_URL;
            return;
        }
        // Without the length a body cut short cannot be told from a whole one.
        const int64_t length = ReplyLength(request.Get());
        // Refuses both a missing length (-1) and a length of 0.
        if (copied.needLength && length <= 0) {
            failure = ERROR_HTTP_HEADER_NOT_FOUND;
            return;
        }
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, shareMode, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            failure = ::GetLastError();
            return;
        }
        std::vector<char> buffer(chunk);
        int64_t total = 0;
        bool complete = false;
        for (;;) {
            DWORD got = 0, written = 0;
            // ERROR_CANCELLED is set here so that the error report after the loop picks it up.
            if (copied.cancelled && copied.cancelled()) {
                ::SetLastError(ERROR_CANCELLED);
                break;
            }
            if (watch.GaveUp() || !::InternetReadFile(request.Get(), buffer.data(), chunk, &got)) break;
            if (got == 0) {
                // The only way to complete: a read of 0 bytes, with the total matching the length
                // when one was given.
                complete = length < 0 || total == length;
                break;
            }
            watch.Progress();
            // A reply longer than its Content-Length stops before the surplus is written.
            if ((length >= 0 && total + got > length) || !::WriteFile(file, buffer.data(), got, &written, nullptr) ||
                written != got)
                break;
            total += got;
            if (copied.progress && !watch.GaveUp()) copied.progress(total, length);
        }
        // Takes the error left by the step that broke the loop; a short write or surplus bytes
        // without one becomes ERROR_INTERNET_CONNECTION_ABORTED.
        if (!complete) failure = ::GetLastError() ? ::GetLastError() : ERROR_INTERNET_CONNECTION_ABORTED;
        // The file is closed in every case. A failed close or a give-up that came meanwhile also
        // makes the fetch fail.
        complete = ::CloseHandle(file) && complete && !watch.GaveUp();
        if (!complete) ::DeleteFileW(path.c_str());   // also when the caller gave up meanwhile
        outcome->first = complete;
    }, options.stallMs);
    // A fresh pair, so the caller never reads the one the late exchange still writes.
    if (!finished) outcome = std::make_shared<std::pair<bool, DWORD>>(false, ERROR_INTERNET_TIMEOUT);
    if (error) *error = outcome->second;
    return outcome->first;
}
