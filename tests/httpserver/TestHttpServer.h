#pragma once
// A small HTTP/1.1 server of the test suite, on 127.0.0.1 only. It serves
// files from memory or from a folder, with or without Range support, and can
// misbehave on purpose: error statuses, a body cut short, reset or stalled
// mid-way, throttling. It records every request it gets, headers included.
//
// Behaviour comes from the file's registration and may be overridden per
// request by query options: status=<code>, norange=1, truncate=<bytes>,
// reset=<bytes>, stall=<bytes>, times=<n> (faults apply to the first n
// requests of the path), rate=<bytes per second>, burst=<bytes>, pause=<bytes>, pausems=<ms>, silent=1, chunked=1,
// badchunk=<bytes>, shortlength=<bytes>, novalidator=1.
// Every file has a strong ETag that changes when the file is added again
// (unless it is sent without one), and "If-Range" with another tag gets the
// whole file (unless told to ignore it). A redirect is a status
// with a location, or redirectTo; a silent path takes requests and never answers.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct HttpBehavior {
    bool ranges = true;           // honour "Range: bytes=N-[M]"
    int status = 0;               // non-zero: answer with this status and a small error page
    int64_t truncateAfter = -1;   // close cleanly after this many body bytes
    int64_t resetAfter = -1;      // reset the connection after this many body bytes
    int64_t stallAfter = -1;      // go silent after this many body bytes, the connection kept open
    int faultTimes = -1;          // status/truncate/reset only for the first n requests; -1 always
    int64_t bytesPerSecond = 0;   // 0 = as fast as possible
    int64_t burstBytes = 0;       // with a rate: this much of each reply at once, then the rate
    int64_t pauseAfter = -1;      // send nothing for pauseMs after this many body bytes, then the rest
    int pauseMs = 0;
    bool silent = false;          // never answer, the connection kept open (a fault)
    std::string redirectTo;       // answer "302 Found" with this Location
    std::string contentEncoding;  // sent as Content-Encoding (the body is sent as it is)
    std::string location;         // sent as "Location" with the error status (a redirect)
    bool chunked = false;         // the body in chunks, no Content-Length (a cut body lacks the last chunk)
    int64_t badChunkAfter = -1;   // chunked: a malformed chunk after this many body bytes, then close
    int64_t lengthShortBy = -1;   // Content-Length this many bytes below the body sent, then close
    bool noValidator = false;     // no ETag (a resume then has no If-Range)
    std::string lastModified;     // sent as "Last-Modified"; an If-Range of it names this version
    std::string etag;             // sent (and matched by If-Range) instead of the file's own: an older version again
    bool weakEtag = false;        // the ETag sent weak (W/"..."), which If-Range never names
    bool ignoreIfRange = false;   // a range is answered whatever version If-Range names (some proxies)
    int answerAfterMs = 0;        // a slow server: the answer starts this long after the request
};

// A whole zip archive of exactly `size` bytes (at least 100): one stored
// entry of noise drawn from `seed`, its CRC right. What a package looks like
// to whoever checks it.
std::string ZipPackage(size_t size, unsigned seed = 1);

struct RecordedRequest {
    std::string method;
    std::string target;                          // as sent, query included
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // as sent (Content-Length bytes)
};

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }
    std::wstring Url(const std::string& path) const;   // "http://127.0.0.1:<port><path>"

    void AddFile(const std::string& path, std::string content, HttpBehavior behavior = {});
    // A file of `size` bytes made up as it is sent ("PK\3\4" and a pattern):
    // sizes that would not fit in memory.
    void AddMadeUpFile(const std::string& path, int64_t size, HttpBehavior behavior = {});
    void SetBehavior(const std::string& path, HttpBehavior behavior);
    // Paths not added are looked up under this folder ("/a/b" -> folder\a\b).
    void ServeFolder(const std::wstring& folder);

    // The ETag a file added here is sent with; empty when sent without one.
    std::string Etag(const std::string& path);

    std::vector<RecordedRequest> Requests();
    std::vector<RecordedRequest> RequestsFor(const std::string& path);
    void ClearRequests();
    bool QuitRequested();   // "/__quit" was asked for

private:
    struct Connection;
    struct Resource;
    static DWORD WINAPI AcceptThread(LPVOID self);
    static DWORD WINAPI ConnectionThread(LPVOID connection);
    void Serve(SOCKET socket);
    bool Answer(SOCKET socket, const RecordedRequest& request);
    void HoldSilently(SOCKET socket);
    std::shared_ptr<Resource> Find(const std::string& path, HttpBehavior& behavior, int& requestNumber);

    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    HANDLE acceptThread_ = nullptr;
    volatile LONG stopping_ = 0;
    volatile LONG quit_ = 0;
    CRITICAL_SECTION lock_;
    std::map<std::string, std::shared_ptr<Resource>> files_;
    std::map<std::string, HttpBehavior> behaviors_;
    std::map<std::string, int> requestCounts_;
    std::wstring folder_;
    std::vector<RecordedRequest> requests_;
    std::vector<HANDLE> connectionThreads_;
    std::vector<SOCKET> openSockets_;
};
