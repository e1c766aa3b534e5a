#pragma once
// The PC's end of the WiFi link: the phone assistant app dials TCP port 5152
// on the address the pairing QR code shows. The listener sits on that one
// adapter address, accepts only peers of the adapter's own subnet, and lets
// a newcomer replace the link only when that link is gone or the newcomer
// is the linked phone dialling again (from the link's own address): a
// working link keeps any other address out. (The phone's protocol carries
// no pairing secret, so a host of the same subnet can still pose as the
// phone while no link is up.) Between accepts the listener's thread has
// the link looked at while there is one, so that a link gone dead is
// noticed without a request.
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

    // The phone link that is up and working now.
    enum class WorkingLink { None, Usb, Wifi };

    struct Hooks {
        std::function<WorkingLink()> working;
        // Takes an accepted phone's socket as the new link.
        std::function<void(SOCKET)> linked;
        // Looks at the link on the listener's thread; true while it wants
        // to look again in about 200 ms (a link to watch is up). Otherwise
        // the thread sleeps until a phone dials or Stop.
        std::function<bool()> watch;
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
    // Connections refused so far (outside the subnet, or kept out by a working link).
    int Refused() const { return refused_.load(); }

private:
    void AcceptLoop();
    bool KeepsOut(uint32_t peer) const;

    Ipv4Subnet subnet_;
    uint32_t linkedPeer_ = 0;   // the address of the last link made here
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    Hooks hooks_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    HANDLE stop_;   // wakes the accept thread for Stop
    std::atomic<int> refused_{0};
};
