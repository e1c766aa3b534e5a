#pragma once
// One blocking TCP socket to the phone assistant, with send and receive
// time-outs, keep-alive probes and no Nagle delay (requests and replies are
// small pieces).
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <memory>
#include <mutex>

class CClientSocket {
public:
    CClientSocket();
    ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Opens a new connection (closing any old one); 1 or 0.
    int Connect(const char* address, unsigned short port, DWORD timeoutMs);
    // Takes an accepted socket (closing any old one) and gives it the same options.
    void Attach(SOCKET handle, DWORD timeoutMs);
    int Close();
    bool IsOpen() const { return handle_.load() != INVALID_SOCKET; }
    // Ends a blocking send or receive of another thread at once; the handle
    // stays valid until its holder closes it. Abort and close exclude each
    // other, so an abort never reaches a handle that was just closed (and
    // that Windows may already have given to another socket).
    void Abort();
    // True when the peer has closed the connection (or it failed), as far
    // as can be told without reading: an idle link that the phone dropped.
    bool PeerClosed();

    // Fills up to n bytes: the count received (short or 0 when the peer
    // closed), or SOCKET_ERROR on an error or time-out, even after some bytes.
    // Small reads are served from what has arrived already: a reply's length
    // and its text come in one receive; a large read goes straight to buffer.
    int Receive(char* buffer, int n);
    // Sends all n bytes (looping over partial sends): n, or SOCKET_ERROR after
    // which the handle is closed.
    int Send(const char* bytes, int n);

    static void ApplyOptions(SOCKET handle, DWORD timeoutMs);

    // Keep-alive on every link: the first probe after this long without a
    // byte, then one probe each interval until the peer answers or the
    // system gives up on it.
    static constexpr ULONG kKeepAliveIdleMs = 10000;
    static constexpr ULONG kKeepAliveIntervalMs = 2000;

    static constexpr int kBufferBytes = 64 * 1024;

private:
    void StartWinsock();
    void Replace(SOCKET handle);
    // Moves up to n buffered bytes to buffer; the count moved.
    int TakeBuffered(char* buffer, int n);
    void DropBuffered() { bufferedBegin_ = bufferedEnd_ = 0; }

    std::once_flag winsockOnce_;
    bool winsockStarted_ = false;   // set once, under winsockOnce_
    std::mutex closeLock_;   // around every close or replacement of the handle, and every abort
    std::atomic<SOCKET> handle_{INVALID_SOCKET};
    // Bytes received and not read yet; used by the one thread that holds
    // the exchange (PhoneLock), dropped with the connection.
    std::unique_ptr<char[]> buffer_;
    int bufferedBegin_ = 0;
    int bufferedEnd_ = 0;
};
