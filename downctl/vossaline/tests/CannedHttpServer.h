/*
 * Serves canned HTTP answers on a loopback port chosen by the system, one connection at a time on
 * a background thread. For each client it reads the request head byte by byte up to the blank
 * line, records it, sends the responder's whole answer, half-closes, and drains until the client
 * closes. Destruction closes the listener, which makes accept fail and ends the thread, then joins
 * it.
 */
#pragma once
// A one-connection-at-a-time HTTP responder on 127.0.0.1 whose answers are
// written by the test, byte for byte: for servers that answer a range
// request wrongly or carry validators, which the suite's server does not.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CannedHttpServer {
public:
    // Gets the request head (request line and headers), returns the whole answer.
    using Responder = std::function<std::string(const std::string& request)>;

    // Binding port 0 lets the system choose a port. If setup fails, port_ stays 0 and no thread is
    // started.
    explicit CannedHttpServer(Responder responder) : responder_(std::move(responder)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CannedHttpServer() {
        closesocket(listener_);
        if (thread_.joinable()) thread_.join();
        WSACleanup();
    }
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy under the lock, because the server thread keeps appending.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    void Serve() {
        for (;;) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1) head += c;
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(head);
            }
            std::string answer = responder_(head);
            send(client, answer.data(), static_cast<int>(answer.size()), 0);
            shutdown(client, SD_SEND);
            // Draining until the client closes keeps the answer from being cut off by a reset.
            while (recv(client, &c, 1, 0) > 0) {
            }
            closesocket(client);
        }
    }

    Responder responder_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
};
