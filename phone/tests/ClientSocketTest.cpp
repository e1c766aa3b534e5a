// The user-interface thread aborts the phone socket while a worker closes
// and reopens sockets: an abort must never reach a socket that took the
// number of a handle just closed.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <atomic>
#include <thread>
#include <vector>
#include "ClientSocket.h"
#include "FakePhone.h"

namespace {

// Accepts every connection on a free loopback port and keeps it open.
class Listener {
public:
    Listener() {
        listener_ = FakePhone::ListenLoopback(port_);
        thread_ = std::thread([this] {
            for (SOCKET s; (s = accept(listener_, nullptr, nullptr)) != INVALID_SOCKET;) accepted_.push_back(s);
        });
    }
    ~Listener() {
        closesocket(listener_);
        thread_.join();
        for (SOCKET s : accepted_) closesocket(s);
    }
    unsigned short Port() const { return port_; }

private:
    SOCKET listener_;
    unsigned short port_ = 0;
    std::vector<SOCKET> accepted_;
    std::thread thread_;
};

} // namespace

TEST(ClientSocket, AbortNeverReachesAReusedHandle) {
    CClientSocket link;   // starts Windows Sockets for this test too
    Listener listener;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done) {
            link.Abort();
            std::this_thread::yield();
        }
    });
    int shutDownByAbort = 0, rounds = 0;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 4000; ++rounds) {
        ASSERT_EQ(link.Connect("127.0.0.1", listener.Port(), 5000), 1);
        link.Close();
        // Often gets the number of the handle just closed.
        SOCKET other = FakePhone::DialLoopback(listener.Port());
        Sleep(0);
        if (send(other, "x", 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAESHUTDOWN) ++shutDownByAbort;
        closesocket(other);
    }
    done = true;
    ui.join();
    EXPECT_EQ(shutDownByAbort, 0) << "in " << rounds << " rounds";
}
