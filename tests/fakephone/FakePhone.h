#pragma once
// A scriptable phone assistant on 127.0.0.1, run on a thread of the test.
// It listens where the USB port forward points, or dials the PC's WiFi
// port; parses every request form (a body may arrive in pieces); answers
// each command code from a script of raw bytes, so every framing fault can
// be played; and records every byte it receives.
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePhone {
public:
    struct Request {
        std::string code;   // 15 characters
        std::string page;   // digits behind a picture-page code
        std::string body;   // JSON text with its line feed, for codes that carry one
    };
    struct Answer {
        std::string bytes;
        bool closeAfter = false;  // close the connection once the bytes are out
        bool silent = false;      // send nothing and keep the connection open
        DWORD pauseMs = 0;        // wait before answering
    };

    FakePhone();
    ~FakePhone();

    // Port 0 takes a free port; Port() tells which.
    bool Listen(unsigned short port);
    unsigned short Port() const { return port_; }
    // A port nothing listens on (free when asked).
    static unsigned short FreePort();
    // Loopback sockets of the tests. A listener on `port` (0 takes a free
    // one, written back), or INVALID_SOCKET; a connection to a port, or
    // INVALID_SOCKET when refused.
    static SOCKET ListenLoopback(unsigned short& port, int backlog = SOMAXCONN);
    static SOCKET DialLoopback(unsigned short port);
    // fromAddress, when given, is the dialler's own address (a loopback
    // address of 127/8 plays a second phone of the network).
    static SOCKET DialAddress(unsigned long hostOrderAddress, unsigned short port,
                              unsigned long fromAddress = INADDR_ANY);
    // Dials the PC's WiFi listener as the phone app does, then answers the
    // requests that arrive on that connection like the listening form.
    bool Dial(unsigned short port, unsigned long hostOrderAddress = INADDR_LOOPBACK,
              unsigned long fromAddress = INADDR_ANY);
    // Drops the connection the way a vanished host's does at last: at once,
    // with a reset, without a proper close.
    void Reset();
    // Drops the connection of the moment with a reset, as adb's forward
    // does when the phone is unplugged, and goes on listening.
    void HangUp();
    void Stop();

    // Answers to successive requests of one code; when they are used up the
    // last one used repeats.
    void Script(const std::string& code, Answer answer);
    void Script(const std::string& code, const std::string& bytes) { Script(code, Answer{bytes}); }

    std::vector<Request> Requests();
    std::string Received();
    int Connections();
    // Waits until at least n requests arrived; false on time-out.
    bool WaitRequests(size_t n, DWORD timeoutMs);

    // A reply frame: the length in 10 characters as format prints it, the
    // JSON text, then the attached bytes.
    static std::string Frame(const std::string& json, const std::string& attached = std::string(),
                             const char* lengthFormat = "%010u");

private:
    void Serve(SOCKET connection);
    bool ReadRequest(SOCKET connection, Request& request);
    bool ReadByte(SOCKET connection, char& c);
    // Waits in short slices so Stop never depends on waking a blocked call.
    bool WaitReadable(SOCKET s);
    void Run();

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET dialled_ = INVALID_SOCKET;
    SOCKET current_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Shared, not copied per request: a benchmark's answer may be megabytes.
    std::map<std::string, std::deque<std::shared_ptr<const Answer>>> script_;
    std::map<std::string, std::shared_ptr<const Answer>> lastAnswer_;
    std::vector<Request> requests_;
    std::string received_;
    std::string pending_;  // bytes of the current connection not parsed yet
    int connections_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hangUp_{false};   // the connection of the moment ends
};
