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

// The test's own sockets need Windows Sockets; the client starts it only
// when it connects.
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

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
    Winsock winsock;
    CClientSocket link;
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

// Reads served from what has arrived: small reads share one receive, a large
// read goes straight through, and nothing buffered outlives its connection.
TEST(ClientSocket, BufferedReadsKeepTheStreamWholeAndEndWithTheConnection) {
    Winsock winsock;
    unsigned short port = 0;
    SOCKET listener = FakePhone::ListenLoopback(port, 1);
    ASSERT_NE(listener, INVALID_SOCKET);
    std::string big(200 * 1024, 'b');
    for (size_t i = 0; i < big.size(); i += 997) big[i] = char('0' + i % 10);
    const std::string stream = "0000000005hello" + big + "tail" + std::string(70 * 1024, 't');
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        for (size_t sent = 0; sent < stream.size();) {
            int n = send(s, stream.data() + sent, int(stream.size() - sent), 0);
            if (n <= 0) break;
            sent += size_t(n);
        }
        shutdown(s, SD_SEND);
        char byte;
        recv(s, &byte, 1, 0);   // until the client closes
        closesocket(s);
    });
    CClientSocket client;
    ASSERT_EQ(client.Connect("127.0.0.1", port, 10000), 1);
    char length[10], text[5], tail[4];
    std::string block(big.size(), '\0');
    ASSERT_EQ(client.Receive(length, 10), 10);
    EXPECT_EQ(std::string(length, 10), "0000000005");
    ASSERT_EQ(client.Receive(text, 5), 5);
    EXPECT_EQ(std::string(text, 5), "hello");
    ASSERT_EQ(client.Receive(block.data(), int(block.size())), int(block.size()));
    EXPECT_EQ(block, big);
    ASSERT_EQ(client.Receive(tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
    EXPECT_FALSE(client.PeerClosed());   // the rest waits to be read
    std::string rest(80 * 1024, '\0');
    EXPECT_EQ(client.Receive(rest.data(), int(rest.size())), 70 * 1024);   // short: the peer closed
    EXPECT_TRUE(client.PeerClosed());
    client.Close();
    peer.join();

    // A new connection starts with nothing of the old one.
    std::thread second([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        send(s, "N", 1, 0);
        char byte;
        recv(s, &byte, 1, 0);
        closesocket(s);
    });
    ASSERT_EQ(client.Connect("127.0.0.1", port, 10000), 1);
    char first = 0;
    EXPECT_EQ(client.Receive(&first, 1), 1);
    EXPECT_EQ(first, 'N');
    client.Close();
    second.join();
    closesocket(listener);
}

// A phone that left the network sends nothing more: every link, dialled or
// taken from the listener, probes its idle peer so that it fails.
TEST(ClientSocket, EveryLinkProbesItsIdlePeer) {
    Winsock winsock;
    unsigned short port = 0;
    SOCKET listener = FakePhone::ListenLoopback(port, 1);
    ASSERT_NE(listener, INVALID_SOCKET);
    SOCKET dialled = FakePhone::DialLoopback(port);
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);
    CClientSocket link;
    link.Attach(accepted, 5000);
    BOOL probing = FALSE;
    int size = sizeof probing;
    ASSERT_EQ(getsockopt(accepted, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&probing), &size), 0);
    EXPECT_TRUE(probing);
    link.Close();
    closesocket(dialled);
    closesocket(listener);
}
