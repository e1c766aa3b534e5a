/*
 * A loopback HTTP/1.1 server for tests. An accept thread starts one thread per connection. Serve
 * parses each request head and body and records it in requests_. Answer then finds the resource,
 * which is held in memory, made up from its offset, or read from a served folder, and replies,
 * honouring single byte ranges and If-Range. A per-path HttpBehavior, which the query string can
 * override, injects errors, redirects, resets, truncation, stalls, bad chunks, short lengths,
 * pauses and throttling on the path's first faultTimes requests. lock_ guards the shared maps and
 * lists, and stopping_ is polled so Stop finishes within bounded waits.
 */
#include "TestHttpServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <zlib.h>

namespace {

// A head over 64 KiB ends the connection; a body is read up to 1 MiB; file and made-up bodies are
// sent in 256 KiB pieces; a quiet connection closes after 15 s, checked every 200 ms.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr long long kMaxBodyBytes = 1024 * 1024;
constexpr size_t kChunk = 256 * 1024;
constexpr DWORD kIdleTimeoutMs = 15000;
constexpr DWORD kPollMs = 200;

struct Guard {
    // Enters on construction and leaves on destruction, so every return path inside a guarded
    // block releases lock_.
    explicit Guard(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~Guard() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION& cs_;
};

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t a = text.find_first_not_of(" \t");
    // The right side also trims carriage returns, e.g. " x\r" becomes "x"; if a finds a character,
    // so does b.
    size_t b = text.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

bool SendAll(SOCKET socket, const char* data, size_t size) {
    while (size > 0) {
        // Each send takes at most 1 MiB, so the cast to int cannot overflow for large sizes.
        int n = send(socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void ResetConnection(SOCKET socket) {
    linger hard = {1, 0};
    // With a zero linger time, the closesocket done later by the connection thread aborts with a
    // reset instead of a FIN.
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Other codes get a generic reason phrase; the status line still carries the number.
    default: return "Status";
    }
}

// Overrides from the query string ("?status=500&reset=1000").
void ApplyQuery(const std::string& query, HttpBehavior& behavior) {
    // Items without '=' are skipped, and atoll turns a value that is not a number into 0; e.g.
    // "status=500&times=2" gives error 500 on the first two requests.
    size_t pos = 0;
    while (pos < query.size()) {
        size_t amp = query.find('&', pos);
        std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        pos = amp == std::string::npos ? query.size() : amp + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string key = item.substr(0, eq);
        long long value = atoll(item.c_str() + eq + 1);
        if (key == "status") behavior.status = static_cast<int>(value);
        else if (key == "norange") behavior.ranges = value == 0;
        else if (key == "truncate") behavior.truncateAfter = value;
        else if (key == "reset") behavior.resetAfter = value;
        else if (key == "stall") behavior.stallAfter = value;
        else if (key == "times") behavior.faultTimes = static_cast<int>(value);
        else if (key == "rate") behavior.bytesPerSecond = value;
        else if (key == "burst") behavior.burstBytes = value;
        else if (key == "pause") behavior.pauseAfter = value;
        else if (key == "pausems") behavior.pauseMs = static_cast<int>(value);
        else if (key == "silent") behavior.silent = value != 0;
        else if (key == "chunked") behavior.chunked = value != 0;
        else if (key == "badchunk") behavior.badChunkAfter = value, behavior.chunked = true;
        else if (key == "shortlength") behavior.lengthShortBy = value;
        else if (key == "novalidator") behavior.noValidator = value != 0;
    }
}

void PutLe(std::string& out, size_t at, uint32_t value, int bytes) {
    // Writes the low `bytes` bytes of value, least significant first; e.g. 0x0102 over two bytes
    // becomes 0x02, 0x01.
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// Builds a zip archive of exactly `size` bytes with one stored entry named "a" whose data is
// pseudo-random bytes set by seed; the same seed and size always give the same bytes.
std::string ZipPackage(size_t size, unsigned seed) {
    static const char kName[] = "a";
    constexpr size_t kLocal = 30 + 1, kCentral = 46 + 1, kEnd = 22;
    // The headers take 31 + 47 + 22 = 100 bytes, so smaller sizes grow to 100 with empty data;
    // e.g. size 1000 leaves 900 data bytes.
    if (size < kLocal + kCentral + kEnd) size = kLocal + kCentral + kEnd;
    size_t dataSize = size - kLocal - kCentral - kEnd;
    std::string zip(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < dataSize; ++i) {
        x = x * 1103515245u + 12345u;
        // Each step keeps only the state's top byte as the next data byte.
        zip[kLocal + i] = static_cast<char>(x >> 24);
    }
    // The CRC covers just the stored data, and both headers below carry it.
    auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zip.data() + kLocal), static_cast<uInt>(dataSize)));
    auto data = static_cast<uint32_t>(dataSize);
    // Local header: signature, version 10, flags 0, stored, time/date 0, crc, sizes, name length.
    PutLe(zip, 0, 0x04034b50, 4);
    // Fields left zero by the string's initialisation: flags, method (stored), time, date and
    // extra-field length.
    PutLe(zip, 4, 10, 2);
    PutLe(zip, 14, crc, 4);
    PutLe(zip, 18, data, 4);
    PutLe(zip, 22, data, 4);
    PutLe(zip, 26, 1, 2);
    zip[30] = kName[0];
    // The central directory record starts right after the data.
    size_t central = kLocal + dataSize;
    PutLe(zip, central, 0x02014b50, 4);
    // Version made by is 20 and version needed is 10; the remaining fields stay zero.
    PutLe(zip, central + 4, 20, 2);
    PutLe(zip, central + 6, 10, 2);
    PutLe(zip, central + 16, crc, 4);
    PutLe(zip, central + 20, data, 4);
    PutLe(zip, central + 24, data, 4);
    PutLe(zip, central + 28, 1, 2);
    PutLe(zip, central + 42, 0, 4);   // the local header's offset
    zip[central + 46] = kName[0];
    size_t end = central + kCentral;
    PutLe(zip, end, 0x06054b50, 4);
    // The end record counts one entry on this disk and one in total, then gives the directory's
    // size (47) and its offset.
    PutLe(zip, end + 8, 1, 2);
    PutLe(zip, end + 10, 1, 2);
    PutLe(zip, end + 12, static_cast<uint32_t>(kCentral), 4);
    PutLe(zip, end + 16, static_cast<uint32_t>(central), 4);
    return zip;
}

struct TestHttpServer::Resource {
    // Exactly one of the three sources is used, and size holds the total length for each of them.
    std::string content;      // in memory, or
    std::wstring filePath;    // on disk, or
    bool madeUp = false;      // made up as it is sent
    int64_t size = 0;
    std::string etag;
};

namespace {

std::string NextEtag() {
    static volatile LONG version = 0;
    // The counter is process-wide, so each added file, even one replacing a path, gets a new
    // strong tag such as "v1" in quotes, then "v2".
    return "\"v" + std::to_string(InterlockedIncrement(&version)) + "\"";
}

// The made-up file's bytes from `offset` on.
void MakeUp(char* out, int64_t offset, size_t count) {
    static const char kHead[] = "PK\x03\x04";
    for (size_t i = 0; i < count; ++i) {
        int64_t at = offset + static_cast<int64_t>(i);
        // Each byte depends only on its position, so a range starting anywhere gets the same bytes
        // as a full download; the first four are a zip signature.
        out[i] = at < 4 ? kHead[at] : static_cast<char>((at * 131 + (at >> 12)) & 0xFF);
    }
}

} // namespace

struct TestHttpServer::Connection {
    TestHttpServer* server;
    SOCKET socket;
};

TestHttpServer::TestHttpServer() {
    InitializeCriticalSection(&lock_);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

TestHttpServer::~TestHttpServer() {
    Stop();
    DeleteCriticalSection(&lock_);
    WSACleanup();
}

bool TestHttpServer::Start(uint16_t port) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int length = sizeof address;
    // Port 0 lets the system choose, and getsockname reads the real port back for Url.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Clearing the flag lets the server be started again after a Stop.
    stopping_ = 0;
    acceptThread_ = CreateThread(nullptr, 0, AcceptThread, this, 0, nullptr);
    return acceptThread_ != nullptr;
}

void TestHttpServer::Stop() {
    if (listener_ == INVALID_SOCKET) return;
    // Returns at once when the server is not running, so a repeated Stop or the destructor after
    // Stop does nothing.
    InterlockedExchange(&stopping_, 1);
    // Closing a listening socket does not wake a blocked accept under Wine:
    // a connection of our own does.
    SOCKET wake = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Waits at most 5 s for the accept thread, then closes the listener regardless.
    WaitForSingleObject(acceptThread_, 5000);
    closesocket(wake);
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
    CloseHandle(acceptThread_);
    acceptThread_ = nullptr;
    std::vector<HANDLE> threads;
    {
        Guard guard(lock_);
        // shutdown wakes connection threads blocked in recv or select; each thread closes its own
        // socket.
        for (SOCKET s : openSockets_) shutdown(s, SD_BOTH);
        // The handles are taken out under the lock, but the threads are awaited outside it, since
        // each thread takes lock_ as it finishes.
        threads.swap(connectionThreads_);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
}

std::wstring TestHttpServer::Url(const std::string& path) const {
    wchar_t text[64];
    swprintf(text, 64, L"http://127.0.0.1:%u", port_);
    return text + std::wstring(path.begin(), path.end());
}

void TestHttpServer::AddFile(const std::string& path, std::string content, HttpBehavior behavior) {
    auto resource = std::make_shared<Resource>();
    resource->size = static_cast<int64_t>(content.size());
    resource->content = std::move(content);
    resource->etag = NextEtag();
    Guard guard(lock_);
    files_[path] = resource;
    // Re-adding a path replaces content and behavior and restarts its request count, so faultTimes
    // counts from the new file's first request.
    behaviors_[path] = behavior;
    requestCounts_[path] = 0;
}

void TestHttpServer::AddMadeUpFile(const std::string& path, int64_t size, HttpBehavior behavior) {
    auto resource = std::make_shared<Resource>();
    resource->madeUp = true;
    resource->size = size;
    resource->etag = NextEtag();
    Guard guard(lock_);
    files_[path] = resource;
    behaviors_[path] = behavior;
    requestCounts_[path] = 0;
}

void TestHttpServer::SetBehavior(const std::string& path, HttpBehavior behavior) {
    Guard guard(lock_);
    behaviors_[path] = behavior;
    // Restarting the count lets a new behavior fault from the next request, even on a path already
    // requested.
    requestCounts_[path] = 0;
}

void TestHttpServer::ServeFolder(const std::wstring& folder) {
    Guard guard(lock_);
    folder_ = folder;
}

std::vector<RecordedRequest> TestHttpServer::Requests() {
    Guard guard(lock_);
    return requests_;
}

std::vector<RecordedRequest> TestHttpServer::RequestsFor(const std::string& path) {
    std::vector<RecordedRequest> found;
    for (auto& request : Requests())
        if (request.target.substr(0, request.target.find('?')) == path) found.push_back(request);
    return found;
}

std::string TestHttpServer::Etag(const std::string& path) {
    Guard guard(lock_);
    auto f = files_.find(path);
    auto b = behaviors_.find(path);
    // Matches the ETag header Answer would send: none for an unknown path or with noValidator,
    // otherwise the behavior's override or the stored tag, prefixed W/ when weak.
    if (f == files_.end()) return "";
    if (b == behaviors_.end()) return f->second->etag;
    if (b->second.noValidator) return "";
    return (b->second.weakEtag ? "W/" : "") + (b->second.etag.empty() ? f->second->etag : b->second.etag);
}

void TestHttpServer::ClearRequests() {
    Guard guard(lock_);
    requests_.clear();
}

bool TestHttpServer::QuitRequested() { return quit_ != 0; }

DWORD WINAPI TestHttpServer::AcceptThread(LPVOID self) {
    auto* server = static_cast<TestHttpServer*>(self);
    while (!server->stopping_) {
        SOCKET socket = accept(server->listener_, nullptr, nullptr);
        // On a failed accept the loop waits 10 ms and retries unless stopping; the waking
        // connection from Stop is accepted and closed here.
        if (socket == INVALID_SOCKET || server->stopping_) {
            if (socket != INVALID_SOCKET) closesocket(socket);
            if (server->stopping_) break;
            Sleep(10);
            continue;
        }
        BOOL noDelay = TRUE;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        auto* connection = new Connection{server, socket};
        // The socket and its thread are registered under one hold of lock_, so Stop's swap sees
        // both or neither.
        Guard guard(server->lock_);
        server->openSockets_.push_back(socket);
        HANDLE thread = CreateThread(nullptr, 0, ConnectionThread, connection, 0, nullptr);
        if (thread) {
            server->connectionThreads_.push_back(thread);
        } else {
            closesocket(socket);
            delete connection;
        }
    }
    return 0;
}

DWORD WINAPI TestHttpServer::ConnectionThread(LPVOID parameter) {
    auto* connection = static_cast<Connection*>(parameter);
    connection->server->Serve(connection->socket);
    {
        Guard guard(connection->server->lock_);
        auto& open = connection->server->openSockets_;
        // The socket leaves the list before it is closed, so Stop's shutdown never reaches a
        // closed handle.
        open.erase(std::remove(open.begin(), open.end(), connection->socket), open.end());
    }
    closesocket(connection->socket);
    delete connection;
    return 0;
}

// Reads requests off one connection until it closes or a fault ends it.
void TestHttpServer::Serve(SOCKET socket) {
    std::string buffer;
    char chunk[4096];
    DWORD idle = 0;
    while (!stopping_) {
        size_t end;
        // Reads until a blank line ends the head; bytes after it stay in buffer for the body or a
        // pipelined next request.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes) return;
            // An idle kept-alive connection is polled, so Stop() never waits for it.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket, &readable);
            timeval poll = {0, static_cast<long>(kPollMs * 1000)};
            int ready = select(0, &readable, nullptr, nullptr, &poll);
            // A quiet poll counts toward the idle limit: after 15000 / 200 = 75 quiet polls, or on
            // Stop or a select error, the connection ends.
            if (ready == 0 && !stopping_ && (idle += kPollMs) < kIdleTimeoutMs) continue;
            if (ready <= 0) return;
            int n = recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            idle = 0;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);

        RecordedRequest request;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // In "GET /x HTTP/1.1", s1 is the first space and s2 the last, and the target lies between
        // them; a line with one space or none ends the connection.
        size_t s1 = first.find(' '), s2 = first.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) return;
        request.method = first.substr(0, s1);
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            size_t colon = line.find(':');
            // Names are trimmed and lower-cased, so lookups like "content-length" match any case;
            // a repeated header keeps its last value.
            if (colon != std::string::npos) request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        }
        auto length = request.headers.find("content-length");
        if (length != request.headers.end()) {
            // The body is capped at 1 MiB, and any further bytes stay in buffer and are parsed as
            // the next request.
            size_t wanted = static_cast<size_t>(std::min<long long>(atoll(length->second.c_str()), kMaxBodyBytes));
            // This read is not polled: it blocks until data arrives or Stop's shutdown ends it.
            while (buffer.size() < wanted && !stopping_) {
                int n = recv(socket, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                buffer.append(chunk, static_cast<size_t>(n));
            }
            request.body = buffer.substr(0, wanted);
            buffer.erase(0, wanted);
        }
        {
            Guard guard(lock_);
            // Recorded before answering, so a test sees the request even when its answer faults or
            // ends the connection.
            requests_.push_back(request);
        }
        if (!Answer(socket, request)) return;
        // Without "Connection: close" the connection is kept alive for the next request.
        if (Lower(request.headers["connection"]) == "close") return;
    }
}

std::shared_ptr<TestHttpServer::Resource> TestHttpServer::Find(const std::string& path, HttpBehavior& behavior,
                                                               int& requestNumber) {
    Guard guard(lock_);
    // Every request counts, even for unknown paths. The behavior is copied out, so a SetBehavior
    // during the answer does not change it.
    requestNumber = ++requestCounts_[path];
    auto b = behaviors_.find(path);
    if (b != behaviors_.end()) behavior = b->second;
    auto f = files_.find(path);
    if (f != files_.end()) return f->second;
    // The folder is used only when no file is registered for the path, and paths holding ".." or
    // ':' get a 404.
    if (folder_.empty() || path.find("..") != std::string::npos || path.find(':') != std::string::npos) return nullptr;
    std::wstring file = folder_;
    // Slashes become backslashes, e.g. folder C:\w and "/d/f.bin" give C:\w\d\f.bin.
    for (char c : path) file += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    auto resource = std::make_shared<Resource>();
    resource->filePath = file;
    resource->size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The tag combines the low part of the last write time with the size, so rewriting the file
    // changes it in the usual case.
    resource->etag = "\"" + std::to_string(data.ftLastWriteTime.dwLowDateTime) + "-" + std::to_string(resource->size) + "\"";
    return resource;
}

// Sends one answer; false when the connection must end.
bool TestHttpServer::Answer(SOCKET socket, const RecordedRequest& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    size_t q = request.target.find('?');
    if (path == "/__quit") {
        InterlockedExchange(&quit_, 1);
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(socket, reply, sizeof reply - 1);
        return false;
    }

    HttpBehavior behavior;
    int requestNumber = 0;
    auto resource = Find(path, behavior, requestNumber);
    if (q != std::string::npos) ApplyQuery(request.target.substr(q + 1), behavior);
    // A negative faultTimes makes every request faulty; otherwise requests 1 to faultTimes are,
    // e.g. with times=2 the third is served normally.
    bool fault = behavior.faultTimes < 0 || requestNumber <= behavior.faultTimes;
    bool head = request.method == "HEAD";
    // The delay runs in 200 ms sleeps, so it rounds up to a multiple of 200 and ends early on
    // Stop.
    for (DWORD start = GetTickCount(); !stopping_ && GetTickCount() - start < DWORD(behavior.answerAfterMs);)
        Sleep(kPollMs);
    // Silent: a path that does not exist, or the faulty requests of one that does.
    if (behavior.silent && (!resource || fault)) {
        HoldSilently(socket);
        return false;
    }
    char header[2560];
    // A redirect answers every request of an existing path, faulty or not.
    if (resource && !behavior.redirectTo.empty()) {
        snprintf(header, sizeof header, "HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n",
                 behavior.redirectTo.substr(0, 2000).c_str());
        return SendAll(socket, header, strlen(header));
    }
    // An unknown path always gets 404; a known one gets its error status only on faulty requests
    // with a nonzero status.
    if (!resource || (fault && behavior.status != 0)) {
        int status = resource ? behavior.status : 404;
        std::string page = "<html><body>error " + std::to_string(status) + "</body></html>";
        std::string location = behavior.location.empty() ? "" : "Location: " + behavior.location.substr(0, 2000) + "\r\n";
        snprintf(header, sizeof header,
                 "HTTP/1.1 %d %s\r\n%sContent-Type: text/html\r\nContent-Length: %zu\r\n\r\n", status,
                 Reason(status), location.c_str(), page.size());
        // HEAD gets only the headers; the connection stays open either way.
        return SendAll(socket, header, strlen(header)) && (head || SendAll(socket, page.data(), page.size()));
    }

    int64_t from = 0, to = resource->size - 1;
    int status = 200;
    auto range = request.headers.find("range");
    auto ifRange = request.headers.find("if-range");
    const std::string etag = behavior.etag.empty() ? resource->etag : behavior.etag;
    // The range is honoured when there is no If-Range, when ignoreIfRange is set, or when If-Range
    // equals the strong tag or lastModified. A weak tag never matches, so the full body goes out
    // with 200.
    bool sameVersion = behavior.ignoreIfRange || ifRange == request.headers.end() ||
                       (!behavior.weakEtag && ifRange->second == etag) ||
                       (!behavior.lastModified.empty() && ifRange->second == behavior.lastModified);
    // Only "bytes=N-" and "bytes=N-M" are used; a suffix range such as "bytes=-5" has its dash at
    // 0 and gets the full 200.
    if (behavior.ranges && sameVersion && range != request.headers.end() && range->second.rfind("bytes=", 0) == 0) {
        std::string rangeText = range->second.substr(6);
        size_t dash = rangeText.find('-');
        if (dash != std::string::npos && dash > 0) {
            from = atoll(rangeText.c_str());
            // The end is clamped to the last byte, e.g. size 100 with "bytes=90-200" sends bytes
            // 90 to 99 as a 206.
            if (dash + 1 < rangeText.size()) to = std::min<int64_t>(to, atoll(rangeText.c_str() + dash + 1));
            // A start at or past the end, or after the range's end, gets 416, e.g. size 100 with
            // "bytes=100-".
            if (from >= resource->size || from > to) {
                snprintf(header, sizeof header,
                         "HTTP/1.1 416 %s\r\nContent-Range: bytes */%lld\r\nContent-Length: 0\r\n\r\n", Reason(416),
                         static_cast<long long>(resource->size));
                return SendAll(socket, header, strlen(header));
            }
            status = 206;
        }
    }
    int64_t length = to - from + 1;
    std::string extra = behavior.noValidator ? "" : "ETag: " + std::string(behavior.weakEtag ? "W/" : "") + etag + "\r\n";
    if (!behavior.lastModified.empty()) extra += "Last-Modified: " + behavior.lastModified + "\r\n";
    if (!behavior.contentEncoding.empty()) extra += "Content-Encoding: " + behavior.contentEncoding + "\r\n";
    // The framing: chunks, or a Content-Length (below the body's when told
    // to lie, and then the connection ends after the body).
    bool lie = fault && behavior.lengthShortBy > 0;
    if (behavior.chunked) {
        extra += "Transfer-Encoding: chunked\r\n";
    } else {
        // E.g. length 1000 with shortlength 10 announces 990 but sends all 1000, and the
        // connection then ends.
        extra += "Content-Length: " + std::to_string(lie ? std::max<int64_t>(0, length - behavior.lengthShortBy) : length) + "\r\n";
        if (lie) extra += "Connection: close\r\n";
    }
    if (status == 206)
        snprintf(header, sizeof header,
                 "HTTP/1.1 206 %s\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n%s"
                 "Content-Range: bytes %lld-%lld/%lld\r\n\r\n",
                 Reason(206), extra.c_str(), static_cast<long long>(from), static_cast<long long>(to),
                 static_cast<long long>(resource->size));
    else
        snprintf(header, sizeof header, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n%s%s\r\n",
                 behavior.ranges ? "Accept-Ranges: bytes\r\n" : "", extra.c_str());
    if (!SendAll(socket, header, strlen(header))) return false;
    if (head) return true;

    int64_t limit = length;
    bool reset = false, truncate = false, stall = false, badChunk = false;
    // Only cutoffs below the body length apply, and each later check that cuts earlier wins and
    // clears the others; e.g. reset=1000 with truncate=500 truncates at 500.
    if (fault && behavior.resetAfter >= 0 && behavior.resetAfter < limit) limit = behavior.resetAfter, reset = true;
    if (fault && behavior.truncateAfter >= 0 && behavior.truncateAfter < limit)
        limit = behavior.truncateAfter, truncate = true, reset = false;
    if (fault && behavior.stallAfter >= 0 && behavior.stallAfter < limit)
        limit = behavior.stallAfter, stall = true, truncate = reset = false;
    if (fault && behavior.chunked && behavior.badChunkAfter >= 0 && behavior.badChunkAfter < limit)
        limit = behavior.badChunkAfter, badChunk = true, stall = truncate = reset = false;

    HANDLE file = INVALID_HANDLE_VALUE;
    if (!resource->filePath.empty()) {
        // Write sharing lets a test change the file while it is being served.
        file = CreateFileW(resource->filePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER offset;
        offset.QuadPart = from;
        SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    }
    std::vector<char> data(file != INVALID_HANDLE_VALUE || resource->madeUp ? kChunk : 0);
    // A slow link sends a piece every 50 ms (after its burst, at once).
    size_t step = kChunk;
    if (behavior.bytesPerSecond > 0)
        step = std::min(kChunk, static_cast<size_t>(std::max<int64_t>(1, behavior.bytesPerSecond / 20)));
    // The first burstBytes go out without waiting; throttling counts only the bytes after them.
    int64_t burst = behavior.bytesPerSecond > 0 ? std::max<int64_t>(behavior.burstBytes, 0) : 0;
    DWORD started = GetTickCount();
    int64_t sent = 0;
    bool ok = true;
    while (ok && sent < limit && !stopping_) {
        size_t n = static_cast<size_t>(
            std::min<int64_t>(sent < burst ? burst - sent : static_cast<int64_t>(step), limit - sent));
        n = std::min(n, kChunk);
        // A piece stops at pauseAfter, so the pause starts exactly at that byte.
        if (behavior.pauseAfter > sent) n = static_cast<size_t>(std::min<int64_t>(n, behavior.pauseAfter - sent));
        const char* bytes;
        if (file != INVALID_HANDLE_VALUE) {
            DWORD got = 0;
            // A file that is shorter than expected ends the loop early, and the answer then
            // returns false.
            if (!ReadFile(file, data.data(), static_cast<DWORD>(n), &got, nullptr) || got == 0) break;
            n = got;
            bytes = data.data();
        } else if (resource->madeUp) {
            MakeUp(data.data(), from + sent, n);
            bytes = data.data();
        } else {
            // In-memory content is indexed from the range start, with no copy.
            bytes = resource->content.data() + from + sent;
        }
        if (behavior.chunked) {
            char size[24];
            snprintf(size, sizeof size, "%zx\r\n", n);
            ok = SendAll(socket, size, strlen(size)) && SendAll(socket, bytes, n) && SendAll(socket, "\r\n", 2);
        } else {
            ok = SendAll(socket, bytes, n);
        }
        sent += static_cast<int64_t>(n);
        if (sent == behavior.pauseAfter) {
            Sleep(static_cast<DWORD>(behavior.pauseMs));
            // The pause is added to started, so it is not counted as throttled time.
            started += static_cast<DWORD>(behavior.pauseMs);
        }
        if (burst > 0 && sent == burst) started = GetTickCount();   // the slow part starts now
        if (behavior.bytesPerSecond > 0 && sent > burst) {
            // due is how long the bytes after the burst should take, e.g. 500 bytes at 1000
            // bytes/s give 500 ms; the difference is slept.
            int64_t due = (sent - burst) * 1000 / behavior.bytesPerSecond;
            int64_t elapsed = GetTickCount() - started;
            if (due > elapsed) Sleep(static_cast<DWORD>(due - elapsed));
        }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // The connection thread's closesocket then sends the reset, after exactly limit body bytes.
    if (reset) {
        ResetConnection(socket);
        return false;
    }
    if (badChunk) {
        const char garbage[] = "zz\r\nnot a chunk\r\n";
        SendAll(socket, garbage, sizeof garbage - 1);
        // After the broken chunk the server ends its sending side, so the client sees garbage
        // followed by end of stream.
        shutdown(socket, SD_SEND);
        return false;
    }
    if (truncate) {
        shutdown(socket, SD_SEND);   // a chunked body then lacks its last chunk
        return false;
    }
    if (stall) {
        // The stall keeps the connection open after limit bytes, until the client closes it or the
        // server stops.
        HoldSilently(socket);
        return false;
    }
    // The terminating zero-size chunk is sent only after the whole body.
    if (ok && behavior.chunked && sent == length) ok = SendAll(socket, "0\r\n\r\n", 5);
    // A lying Content-Length also returns false, so the connection ends after the extra bytes.
    return ok && sent == length && !lie;
}

// Sends nothing more and keeps the connection open until the client lets go
// of it or the server stops.
void TestHttpServer::HoldSilently(SOCKET socket) {
    char chunk[4096];
    while (!stopping_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval poll = {0, static_cast<long>(kPollMs * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &poll);
        if (ready < 0) return;
        // Whatever the client sends is read and discarded; the hold ends when the client closes,
        // on an error, or on Stop.
        if (ready > 0 && recv(socket, chunk, sizeof chunk, 0) <= 0) return;
    }
}
