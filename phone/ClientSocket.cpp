#include "ClientSocket.h"
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <algorithm>
#include <cstring>
#include <string>

CClientSocket::CClientSocket() = default;

CClientSocket::~CClientSocket()
{
    Close();
    if (winsockStarted_)
        WSACleanup();
}

// At the first connect: most starts of the program never open a socket.
void CClientSocket::StartWinsock()
{
    std::call_once(winsockOnce_, [this] {
        WSADATA data;
        winsockStarted_ = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    });
}

void CClientSocket::ApplyOptions(SOCKET handle, DWORD timeoutMs)
{
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    BOOL noDelay = TRUE;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // Pictures and icons arrive in bulk: a larger window keeps the stream busy.
    int bufferSize = 256 * 1024;
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferSize), sizeof bufferSize);
    // A phone that left the network sends nothing more, not even a close:
    // keep-alive probes on an idle link make such a link fail, so that it
    // is seen as gone (PeerClosed) within a minute instead of never.
    tcp_keepalive keepAlive{1, kKeepAliveIdleMs, kKeepAliveIntervalMs};
    DWORD returned = 0;
    WSAIoctl(handle, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr, nullptr);
}

int CClientSocket::Connect(const char* address, unsigned short port, DWORD timeoutMs)
{
    Close();
    StartWinsock();
    SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return 0;
    if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs) != 0 ||
        setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs) != 0) {
        closesocket(handle);
        return 0;
    }
    ApplyOptions(handle, timeoutMs);
    // WSAStringToAddressA, unlike inet_pton, exists on XP.
    sockaddr_in peer{};
    INT peerSize = sizeof peer;
    std::string text = address;
    bool parsed = WSAStringToAddressA(text.data(), AF_INET, nullptr, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
    peer.sin_port = htons(port);
    if (!parsed ||
        connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        closesocket(handle);
        return 0;
    }
    Replace(handle);
    return 1;
}

void CClientSocket::Attach(SOCKET handle, DWORD timeoutMs)
{
    if (handle != INVALID_SOCKET)
        ApplyOptions(handle, timeoutMs);
    Replace(handle);
}

void CClientSocket::Replace(SOCKET handle)
{
    std::lock_guard<std::mutex> guard(closeLock_);
    DropBuffered();
    SOCKET old = handle_.exchange(handle);
    if (old != INVALID_SOCKET)
        closesocket(old);
}

int CClientSocket::Close()
{
    std::lock_guard<std::mutex> guard(closeLock_);
    DropBuffered();
    SOCKET handle = handle_.exchange(INVALID_SOCKET);
    return handle == INVALID_SOCKET ? 0 : closesocket(handle);
}

void CClientSocket::Abort()
{
    std::lock_guard<std::mutex> guard(closeLock_);
    SOCKET handle = handle_.load();
    if (handle != INVALID_SOCKET)
        shutdown(handle, SD_BOTH);
}

bool CClientSocket::PeerClosed()
{
    std::lock_guard<std::mutex> guard(closeLock_);
    SOCKET handle = handle_.load();
    if (handle == INVALID_SOCKET)
        return true;
    if (bufferedEnd_ > bufferedBegin_)
        return false;   // bytes are waiting to be read: the link still speaks
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval now{0, 0};
    int ready = select(0, &readable, nullptr, nullptr, &now);
    if (ready == 0)
        return false;   // nothing to read: still open
    if (ready < 0)
        return true;
    char byte;
    // Readable with nothing to peek at means the end of the stream.
    return recv(handle, &byte, 1, MSG_PEEK) <= 0;
}

int CClientSocket::TakeBuffered(char* buffer, int n)
{
    int count = std::min(n, bufferedEnd_ - bufferedBegin_);
    if (count <= 0)
        return 0;
    memcpy(buffer, buffer_.get() + bufferedBegin_, static_cast<size_t>(count));
    bufferedBegin_ += count;
    return count;
}

int CClientSocket::Receive(char* buffer, int n)
{
    SOCKET handle = handle_.load();
    if (handle == INVALID_SOCKET)
        return SOCKET_ERROR;
    int total = TakeBuffered(buffer, n);
    while (total < n) {
        int want = n - total;
        int got;
        if (want >= kBufferBytes) {
            got = recv(handle, buffer + total, want, 0);
        } else {
            if (!buffer_)
                buffer_.reset(new char[kBufferBytes]);
            got = recv(handle, buffer_.get(), kBufferBytes, 0);
            if (got > 0) {
                bufferedBegin_ = 0;
                bufferedEnd_ = got;
                got = TakeBuffered(buffer + total, want);
            }
        }
        if (got == SOCKET_ERROR)
            return SOCKET_ERROR;  // the link is dropped: bytes already read are of no use
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

int CClientSocket::Send(const char* bytes, int n)
{
    SOCKET handle = handle_.load();
    if (handle == INVALID_SOCKET)
        return SOCKET_ERROR;
    int total = 0;
    while (total < n) {
        int sent = send(handle, bytes + total, n - total, 0);
        if (sent == SOCKET_ERROR) {
            Close();
            return SOCKET_ERROR;
        }
        total += sent;
    }
    return total;
}
