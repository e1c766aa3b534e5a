#pragma once
// Small HTTP(S) exchanges over WinINet: a form posted to an address, an
// address fetched into memory or into a file. Every exchange runs under a
// watchdog: one that receives nothing for the stall limit ends with
// ERROR_INTERNET_TIMEOUT, also where WinINet's own time-outs do not hold
// (Wine). Redirects never go from https to http, and stay on the host asked
// for unless the caller allows any host. Users link wininet.
#include <windows.h>
#include <wininet.h>
#include <cstdint>
#include <functional>
#include <string>
#include "InternetHandle.h"

constexpr DWORD kWebStallLimitMs = 30000;

// A session with the system's proxy settings and time-outs of 30 seconds.
InternetHandle OpenWebSession(const wchar_t* agent);

// Told by an exchange whenever bytes arrived.
class StallWatch {
public:
    virtual void Progress() = 0;
    // True once the caller has stopped waiting: the exchange cleans up.
    virtual bool GaveUp() const = 0;

protected:
    ~StallWatch() = default;
};

// Runs `exchange` on a thread of its own and waits while it makes progress.
// False when nothing arrived for stallMs: the caller goes on at once, and
// the exchange finishes on its own later (it must own all it touches).
bool RunWatched(std::function<void(StallWatch&)> exchange, DWORD stallMs = kWebStallLimitMs);

struct WebReply {
    bool answered = false;   // a reply arrived (whatever its status)
    DWORD status = 0;        // the HTTP status of the reply
    DWORD error = 0;         // the system's error when no reply arrived
    std::string body;        // at most the bytes asked for
    bool whole = false;      // body is all of the reply's (and all its Content-Length said)
};

enum class WebRedirects {
    sameHost,   // only to the host asked for
    anyHost,    // to any host (a file server's mirrors)
};

struct WebOptions {
    const wchar_t* agent = L"korvessa";
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES;
    DWORD stallMs = kWebStallLimitMs;
    WebRedirects redirects = WebRedirects::sameHost;
    // FetchToFile only: refuse a reply that does not tell a length above 0, and
    // hear of each piece written (length -1 when unknown) on the exchange's
    // own thread, never after the caller stopped waiting.
    bool needLength = false;
    std::function<void(int64_t written, int64_t length)> progress;
    // FetchToFile only: asked before each read; true ends the exchange at
    // once (ERROR_CANCELLED, no file left).
    std::function<bool()> cancelled;
};

// GETs the address and reads at most maxBytes of the reply.
WebReply FetchUrl(const std::wstring& url, size_t maxBytes, const WebOptions& options = {});
// GETs the address into a new file (created anew, shared as `shareMode`
// says), in reads of `chunk` bytes. True when a 200 reply was written whole
// (all its Content-Length, when it gives one); otherwise the file is removed
// and `error` tells why.
bool FetchToFile(const std::wstring& url, const std::wstring& path, DWORD chunk, DWORD shareMode,
                 const WebOptions& options = {}, DWORD* error = nullptr);

// The HTTP status of an opened request; 0 when it has none.
DWORD ReplyStatus(HINTERNET request);
// A header of the reply as text; empty when it has none.
std::wstring ReplyHeader(HINTERNET request, DWORD what);
// The Content-Length of the reply; -1 when it has none or a malformed one.
int64_t ReplyLength(HINTERNET request);
// True for the statuses that send the client elsewhere (301, 302, 303, 307, 308).
bool IsRedirectStatus(DWORD status);
// The absolute address a redirect reply points to, a relative one taken
// from `from`; empty when it names none.
std::wstring RedirectTarget(HINTERNET reply, const std::wstring& from);

// True when a redirect from `from` to `to` does not leave https for http
// and, for sameHost, stays on the same host.
bool RedirectAllowed(const std::wstring& from, const std::wstring& to,
                     WebRedirects redirects = WebRedirects::sameHost);
