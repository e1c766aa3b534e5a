#pragma once
// The PC's end of the WiFi link: the phone assistant app dials TCP port 5152
// on the address the pairing QR code shows. The listener sits on that one
// adapter address, accepts only peers of the adapter's own subnet, and never
// lets a newcomer replace a working link: while one is up, a new connection
// is closed at once. (The phone's protocol carries no pairing secret, so a
// host of the same subnet can still pose as the phone while no link is up.)
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// An IPv4 adapter address and its subnet mask, in host byte order.
struct Ipv4Subnet {
    uint32_t address = 0;
    uint32_t mask = 0;
};

// True when peer (host byte order) lies in the subnet. A peer equal to the
// subnet's network or broadcast address is refused, as is any peer of a
// subnet without a mask.
bool AcceptsPeer(const Ipv4Subnet& subnet, uint32_t peer);
// "a.b.c.d" for an address in host byte order, and back (nullopt when the
// text is not four decimal parts).
std::string DottedAddress(uint32_t address);
std::optional<uint32_t> ParseDottedAddress(const std::string& text);
// The address the pairing code carries: the first one name resolution gives
// for the PC's own host name, with the mask of the adapter that holds it.
// Without a matching adapter the subnet is that one address alone.
std::optional<Ipv4Subnet> PairingSubnet();

class WifiLinkListener {
public:
    static constexpr unsigned short kDefaultPort = 5152;

    struct Hooks {
        // True while a phone link is up and working.
        std::function<bool()> linkUp;
        // Takes an accepted phone's socket as the new link.
        std::function<void(SOCKET)> linked;
    };

    WifiLinkListener();
    ~WifiLinkListener();
    WifiLinkListener(const WifiLinkListener&) = delete;
    WifiLinkListener& operator=(const WifiLinkListener&) = delete;

    // Listens on the subnet's adapter address and the port (0 takes a free
    // one); false when the socket cannot be made, bound or put to listen.
    bool Bind(const Ipv4Subnet& subnet, unsigned short port);
    unsigned short Port() const { return port_; }
    // Starts the accept thread; it runs until Stop or destruction.
    void Start(Hooks hooks);
    void Stop();
    // Connections refused so far (outside the subnet, or a link was up).
    int Refused() const { return refused_.load(); }

private:
    void AcceptLoop();

    Ipv4Subnet subnet_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    Hooks hooks_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
};
