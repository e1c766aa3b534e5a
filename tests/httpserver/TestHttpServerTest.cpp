/*
 * Drives TestHttpServer through raw loopback sockets. Each test gets a server on a free port with
 * two ten-byte files, one that honours ranges and one that does not. Fetch sends one GET per
 * connection and reads until the server closes, so it returns the whole reply. The tests check
 * status lines, Content-Range, bodies, the recorded request headers, per-request fault options and
 * throttling.
 */
#include "TestHttpServer.h"

#include <gtest/gtest.h>

namespace {

// One request on a fresh connection; returns everything read until the
// server closes it (an empty string after a reset with nothing received).
std::string Fetch(uint16_t port, const std::string& target, const std::string& extraHeaders = "") {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "connect failed";
    // "Connection: close" makes the server end the connection after one reply, so the recv loop
    // below ends with the reply complete.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string reply;
    char buffer[4096];
    int n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    closesocket(s);
    return reply;
}

// The body is whatever follows the blank line that ends the headers.
std::string Body(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

class TestHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        server.AddFile("/f.bin", "0123456789");
        server.AddFile("/norange.bin", "0123456789", {.ranges = false});
    }
    TestHttpServer server;
};

} // namespace

TEST_F(TestHttpServerTest, ServesRangesAndRecordsHeaders) {
    std::string whole = Fetch(server.Port(), "/f.bin");
    EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Body(whole), "0123456789");

    std::string part = Fetch(server.Port(), "/f.bin", "Range: bytes=4-\r\n");
    EXPECT_EQ(part.rfind("HTTP/1.1 206", 0), 0u);
    // Ten bytes asked from 4 onward give bytes 4 to 9 of 10, six in all: "456789".
    EXPECT_NE(part.find("Content-Range: bytes 4-9/10"), std::string::npos);
    EXPECT_EQ(Body(part), "456789");

    std::string beyond = Fetch(server.Port(), "/f.bin", "Range: bytes=10-\r\n");
    EXPECT_EQ(beyond.rfind("HTTP/1.1 416", 0), 0u);
    EXPECT_NE(beyond.find("Content-Range: bytes */10"), std::string::npos);

    std::string ignored = Fetch(server.Port(), "/norange.bin", "Range: bytes=4-\r\n");
    EXPECT_EQ(ignored.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Body(ignored), "0123456789");

    auto requests = server.RequestsFor("/f.bin");
    // The norange fetch is a different path, so only three of the four fetches count here.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].headers["range"], "bytes=4-");
    EXPECT_EQ(requests[1].method, "GET");
}

TEST_F(TestHttpServerTest, MisbehavesOnRequest) {
    EXPECT_EQ(Fetch(server.Port(), "/missing").rfind("HTTP/1.1 404", 0), 0u);
    std::string error = Fetch(server.Port(), "/f.bin?status=500");
    EXPECT_EQ(error.rfind("HTTP/1.1 500", 0), 0u);
    EXPECT_EQ(Body(error).find("0123"), std::string::npos);

    std::string cut = Fetch(server.Port(), "/f.bin?truncate=3");
    // The announced length stays 10 while the body stops after 3 bytes.
    EXPECT_NE(cut.find("Content-Length: 10"), std::string::npos);
    EXPECT_EQ(Body(cut), "012");

    // Faults limited to the first request of a path.
    server.SetBehavior("/f.bin", {.truncateAfter = 2, .faultTimes = 1});
    // With faultTimes 1 only this request is cut to two bytes; the next one is served whole.
    EXPECT_EQ(Body(Fetch(server.Port(), "/f.bin")), "01");
    EXPECT_EQ(Body(Fetch(server.Port(), "/f.bin")), "0123456789");

    DWORD start = GetTickCount();
    EXPECT_EQ(Body(Fetch(server.Port(), "/f.bin?rate=20")), "0123456789");
    // Ten bytes at 20 bytes a second take about 500 ms; checking for 300 ms leaves slack.
    EXPECT_GE(GetTickCount() - start, 300u);   // 10 bytes at 20 bytes a second
}
