/*
 * Serves one TCP connection at a time on a worker thread, either accepted from a loopback listener
 * or dialled out, and reads requests from it byte by byte. Each request is a 15-character code,
 * optionally followed by page digits or a body line. It is appended to requests_ and picks the
 * next scripted answer for its code. Once that code's queue is empty, the last answer taken
 * repeats. Test threads read requests_, received_ and connections_ under mutex_. Stop, Reset and
 * HangUp steer the worker through the stopping_ and hangUp_ flags, which the reads check between
 * 20 ms waits.
 */
#include "FakePhone.h"
#include <ws2tcpip.h>
#include <cctype>
#include <cstdio>

// Codes whose request carries a JSON body after the code.
static bool HasBody(const std::string& code)
{
    // For these codes the body is read up to and including its first line feed; every other code
    // ends after its 15 characters, unless it is a page code.
    return code == "SMS_MOB_SENDMSG" || code == "SET_MOB_RINGMSC" || code == "MOB_FILE_DELETE" ||
           code == "PICS_EXIST_FILE" || code == "install_app_xxx" || code == "uninstall_app_x";
}

static bool HasPage(const std::string& code)
{
    // Only these two codes are followed by a page number, of which at least five characters are
    // read.
    return code == "PMV_MOB_ALBUMES" || code == "PMV_MOB_OTHERES";
}

FakePhone::FakePhone()
{
    WSADATA data;
    // Each instance starts Winsock, and the destructor balances it with WSACleanup; the start
    // count is per call, so several fakes can coexist.
    WSAStartup(MAKEWORD(2, 2), &data);
}

FakePhone::~FakePhone()
{
    // The worker is joined before WSACleanup, so no socket call of the thread runs after Winsock
    // is released.
    Stop();
    WSACleanup();
}

SOCKET FakePhone::ListenLoopback(unsigned short& port, int backlog)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL reuse = TRUE;
    // SO_REUSEADDR lets a port be bound again right after an earlier listener on it was closed, as
    // with a port that FreePort reported.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, backlog) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // With port 0 the system picks the port, and getsockname reads the chosen one back into the
    // caller's variable.
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return s;
}

SOCKET FakePhone::DialLoopback(unsigned short port)
{
    return DialAddress(INADDR_LOOPBACK, port);
}

SOCKET FakePhone::DialAddress(unsigned long hostOrderAddress, unsigned short port, unsigned long fromAddress)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fromAddress != INADDR_ANY) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(fromAddress);
        if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            closesocket(s);
            return INVALID_SOCKET;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

unsigned short FakePhone::FreePort()
{
    unsigned short port = 0;
    // The listener is closed at once, so the returned port has nothing listening on it.
    closesocket(ListenLoopback(port, 1));
    return port;
}

bool FakePhone::Listen(unsigned short port)
{
    // Run serves one connection at a time, so up to four more wait in the backlog until the
    // current Serve returns.
    listener_ = ListenLoopback(port, 4);
    if (listener_ == INVALID_SOCKET)
        return false;
    port_ = port;
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool FakePhone::Dial(unsigned short port, unsigned long hostOrderAddress, unsigned long fromAddress)
{
    SOCKET s = DialAddress(hostOrderAddress, port, fromAddress);
    if (s == INVALID_SOCKET)
        return false;
    // Run sees dialled_ set and serves only this one connection, and then the thread ends.
    dialled_ = s;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void FakePhone::Stop()
{
    // Setting the flag first makes WaitReadable and the pause loop in Serve give up within one 20
    // ms slice.
    stopping_ = true;
    {
        // Reads wait in short slices and watch stopping_; the shutdown
        // ends the phone's side of the link at once.
        std::lock_guard<std::mutex> hold(mutex_);
        // The check and the shutdown happen under mutex_, so Serve cannot clear and close current_
        // between them.
        if (current_ != INVALID_SOCKET)
            shutdown(current_, SD_BOTH);
    }
    if (thread_.joinable())
        thread_.join();
    // The listener is closed only after the join, because Run may still be selecting on it until
    // the thread returns.
    if (listener_ != INVALID_SOCKET) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }
}

void FakePhone::Reset()
{
    {
        // Closed with no lingering: the connection ends with a reset.
        std::lock_guard<std::mutex> hold(mutex_);
        // A zero linger time makes the later closesocket in Serve abort the connection with a
        // reset instead of a FIN.
        linger none{1, 0};
        if (current_ != INVALID_SOCKET)
            setsockopt(current_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&none), sizeof none);
    }
    // Unlike Stop, there is no shutdown here, so the peer gets the reset and no orderly end first;
    // the listener stays open.
    stopping_ = true;   // the reads, waiting in slices, end and the connection is closed
    if (thread_.joinable())
        thread_.join();
}

void FakePhone::HangUp()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // With no connection being served, nothing is set, so hangUp_ cannot cut a later connection
    // short.
    if (current_ == INVALID_SOCKET)
        return;
    linger none{1, 0};
    setsockopt(current_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&none), sizeof none);
    // hangUp_ makes WaitReadable return false, so Serve leaves its loop and closes with the zero
    // linger (a reset); Serve then clears the flag, and Run accepts again.
    hangUp_ = true;
}

void FakePhone::Run()
{
    if (dialled_ != INVALID_SOCKET) {
        Serve(dialled_);
        return;
    }
    for (;;) {
        // False comes only from stopping_, hangUp_ or a select error; because the wait polls, Stop
        // can end the worker before closing the listener.
        if (!WaitReadable(listener_))
            return;
        SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            return;
        Serve(connection);
    }
}

void FakePhone::Script(const std::string& code, Answer answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Answers queue per code in call order; they are shared pointers, so Serve can keep one past
    // the lock without copying its bytes.
    script_[code].push_back(std::make_shared<const Answer>(std::move(answer)));
}

std::vector<FakePhone::Request> FakePhone::Requests()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // A copy is returned, so the caller reads it without holding mutex_ while the worker goes on.
    return requests_;
}

std::string FakePhone::Received()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return received_;
}

int FakePhone::Connections()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return connections_;
}

bool FakePhone::WaitRequests(size_t n, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Serve notifies after each request is recorded; the predicate also returns true at once if n
    // requests are already in, e.g. n 3 with 3 recorded.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

std::string FakePhone::Frame(const std::string& json, const std::string& attached, const char* lengthFormat)
{
    char length[64];
    // The length counts only the JSON's bytes, not the attached ones; the default pads it to ten
    // digits, e.g. 57 becomes 0000000057.
    snprintf(length, sizeof length, lengthFormat, static_cast<unsigned>(json.size()));
    return std::string(length) + json + attached;
}

bool FakePhone::WaitReadable(SOCKET s)
{
    while (!stopping_ && !hangUp_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval slice{0, 20000};
        // Winsock ignores the first argument; the 20 ms slice bounds how long Stop or HangUp wait
        // for the read to notice.
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
    return false;
}

bool FakePhone::ReadByte(SOCKET connection, char& c)
{
    if (pending_.empty()) {
        char buffer[65536];
        // A stop, a hang-up, a closed peer and a receive error all give got <= 0, and all end the
        // request.
        int got = WaitReadable(connection) ? recv(connection, buffer, sizeof buffer, 0) : 0;
        if (got <= 0)
            return false;
        // The whole receive goes to received_ at once, so received_ can hold bytes of requests not
        // yet parsed.
        pending_.assign(buffer, got);
        std::lock_guard<std::mutex> hold(mutex_);
        received_.append(buffer, got);
    }
    c = pending_.front();
    pending_.erase(0, 1);
    return true;
}

bool FakePhone::ReadRequest(SOCKET connection, Request& request)
{
    char c;
    // The code is exactly 15 bytes, whatever they are; if the connection ends earlier, the partial
    // request is dropped unrecorded.
    while (request.code.size() < 15) {
        if (!ReadByte(connection, c))
            return false;
        request.code += c;
    }
    if (HasPage(request.code)) {
        while (request.page.size() < 5) {
            if (!ReadByte(connection, c))
                return false;
            request.page += c;
        }
        // A page number of more than five digits is sent whole, in the same piece.
        while (!pending_.empty() && isdigit(static_cast<unsigned char>(pending_.front()))) {
            request.page += pending_.front();
            pending_.erase(0, 1);
        }
    }
    if (HasBody(request.code)) {
        // The body keeps its line feed; a body that never sends one fails when the connection
        // ends.
        do {
            if (!ReadByte(connection, c))
                return false;
            request.body += c;
        } while (c != '\n');
    }
    return true;
}

void FakePhone::Serve(SOCKET connection)
{
    BOOL noDelay = TRUE;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // Leftovers of the previous connection are dropped, so they are not parsed as this
    // connection's first request.
    pending_.clear();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ++connections_;
        current_ = connection;
        hangUp_ = false;
        // Covers a Stop that ran before current_ was set, when it had no socket to shut down.
        if (stopping_)
            shutdown(connection, SD_BOTH);
    }
    for (;;) {
        Request request;
        if (!ReadRequest(connection, request))
            break;
        std::shared_ptr<const Answer> answer;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(request);
            // operator[] gives an unscripted code an empty queue, so such a code gets an answer
            // only if it was answered before.
            std::deque<std::shared_ptr<const Answer>>& queued = script_[request.code];
            if (!queued.empty()) {
                // The answer taken becomes the one repeated later; e.g. with A then B scripted,
                // requests get A, B, B, B.
                lastAnswer_[request.code] = queued.front();
                queued.pop_front();
            }
            auto last = lastAnswer_.find(request.code);
            if (last != lastAnswer_.end())
                answer = last->second;
        }
        changed_.notify_all();
        // With no answer, or a silent one, nothing is sent and the connection stays open for the
        // next request.
        if (!answer || answer->silent)
            continue;
        // The pause runs in 20 ms steps, so it is rounded up to a multiple of 20, and it ends
        // early on Stop or HangUp.
        for (DWORD paused = 0; paused < answer->pauseMs && !stopping_ && !hangUp_; paused += 20)
            Sleep(20);
        // After a hang-up, no byte of the answer is sent.
        if (hangUp_)
            break;
        const std::string& bytes = answer->bytes;
        size_t sent = 0;
        while (sent < bytes.size()) {
            int n = send(connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            // A failed send abandons the rest of the answer, but the loop still tries to read the
            // next request.
            if (n <= 0)
                break;
            sent += n;
        }
        if (answer->closeAfter)
            break;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // current_ is cleared under the lock before the close, so Stop, Reset and HangUp never
        // touch a closed handle.
        current_ = INVALID_SOCKET;
        hangUp_ = false;   // the listener goes on
    }
    closesocket(connection);
}
