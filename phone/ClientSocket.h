#pragma once
// One blocking TCP socket to the phone assistant, with send and receive
// time-outs and no Nagle delay (requests and replies are small pieces).
#include <winsock2.h>
#include <windows.h>
#include <atomic>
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
    int Receive(char* buffer, int n);
    // Sends all n bytes (looping over partial sends): n, or SOCKET_ERROR after
    // which the handle is closed.
    int Send(const char* bytes, int n);

    static void ApplyOptions(SOCKET handle, DWORD timeoutMs);

private:
    void Replace(SOCKET handle);

    std::mutex closeLock_;   // around every close or replacement of the handle, and every abort
    std::atomic<SOCKET> handle_{INVALID_SOCKET};
};
