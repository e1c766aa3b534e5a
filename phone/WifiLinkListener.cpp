#include "WifiLinkListener.h"
#include <iphlpapi.h>
#include <memory>
#include <vector>

bool AcceptsPeer(const Ipv4Subnet& subnet, uint32_t peer) {
    if (subnet.mask == 0) return false;
    if ((peer & subnet.mask) != (subnet.address & subnet.mask)) return false;
    uint32_t host = peer & ~subnet.mask;
    // A one-address or point-to-point subnet has no network or broadcast address.
    if (~subnet.mask <= 1) return true;
    return host != 0 && host != ~subnet.mask;
}

std::string DottedAddress(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<uint32_t> ParseDottedAddress(const std::string& text) {
    uint32_t address = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        size_t start = i;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
        if (i == start || value > 255) return std::nullopt;
        address = address << 8 | value;
    }
    if (i != text.size()) return std::nullopt;
    return address;
}

namespace {

// The mask of the adapter that holds the address; 0 when none does.
uint32_t AdapterMask(uint32_t address) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return 0;
    std::vector<char> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(adapters, &size) != NO_ERROR) return 0;
    for (IP_ADAPTER_INFO* adapter = adapters; adapter; adapter = adapter->Next)
        for (IP_ADDR_STRING* entry = &adapter->IpAddressList; entry; entry = entry->Next) {
            auto ip = ParseDottedAddress(entry->IpAddress.String);
            auto mask = ParseDottedAddress(entry->IpMask.String);
            if (ip && mask && *ip == address) return *mask;
        }
    return 0;
}

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

} // namespace

std::optional<Ipv4Subnet> PairingSubnet() {
    WinsockUser winsock;
    char name[128] = {};
    if (gethostname(name, sizeof name) != 0) return std::nullopt;
    hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0]) return std::nullopt;
    in_addr first;
    memcpy(&first, host->h_addr_list[0], sizeof first);
    Ipv4Subnet subnet;
    subnet.address = ntohl(first.s_addr);
    subnet.mask = AdapterMask(subnet.address);
    if (subnet.mask == 0) subnet.mask = 0xFFFFFFFF;
    return subnet;
}

WifiLinkListener::WifiLinkListener() : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

WifiLinkListener::~WifiLinkListener() {
    Stop();
    ::CloseHandle(stop_);
    WSACleanup();
}

bool WifiLinkListener::Bind(const Ipv4Subnet& subnet, unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    // Another program on the port must not be shared silently.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(subnet.address);
    int size = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closesocket(s);
        return false;
    }
    subnet_ = subnet;
    listener_ = s;
    port_ = ntohs(address.sin_port);
    return true;
}

void WifiLinkListener::Start(Hooks hooks) {
    if (listener_ == INVALID_SOCKET || thread_.joinable()) return;
    hooks_ = std::move(hooks);
    stopping_ = false;
    ::ResetEvent(stop_);
    thread_ = std::thread([this] { AcceptLoop(); });
}

void WifiLinkListener::Stop() {
    stopping_ = true;
    ::SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
}

// A working link keeps a newcomer out, unless the newcomer is the WiFi
// link's own phone dialling again (its old link may not look dead yet).
bool WifiLinkListener::KeepsOut(uint32_t peer) const {
    WorkingLink link = hooks_.working ? hooks_.working() : WorkingLink::None;
    return link == WorkingLink::Usb || (link == WorkingLink::Wifi && peer != linkedPeer_);
}

// Sleeps until a phone dials, Stop, or (while the watch asks for it) the
// next look at the link: at rest the thread costs nothing. Stop never
// depends on waking a blocked accept; a failed accept pauses instead of
// spinning and is never a phone.
void WifiLinkListener::AcceptLoop() {
    constexpr DWORD kWatchMs = 200;
    WSAEVENT dialled = ::WSACreateEvent();
    if (dialled == WSA_INVALID_EVENT || ::WSAEventSelect(listener_, dialled, FD_ACCEPT) != 0) {
        if (dialled != WSA_INVALID_EVENT) ::WSACloseEvent(dialled);
        return;
    }
    HANDLE waits[2] = {stop_, dialled};
    while (!stopping_) {
        bool watching = hooks_.watch && hooks_.watch();
        DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, watching ? kWatchMs : INFINITE);
        if (stopping_ || woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT) continue;
        if (woken != WAIT_OBJECT_0 + 1) {
            Sleep(200);
            continue;
        }
        ::WSAResetEvent(dialled);   // an accept with more waiting sets it again
        sockaddr_in peer{};
        int size = sizeof peer;
        SOCKET phone = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &size);
        if (phone == INVALID_SOCKET) {
            if (::WSAGetLastError() != WSAEWOULDBLOCK) Sleep(200);
            continue;
        }
        // The accepted socket took over the listener's event and its
        // non-blocking mode: the link reads and writes it blocking.
        ::WSAEventSelect(phone, nullptr, 0);
        u_long blocking = 0;
        ::ioctlsocket(phone, FIONBIO, &blocking);
        uint32_t address = ntohl(peer.sin_addr.s_addr);
        bool fromSubnet = size >= static_cast<int>(sizeof peer) && peer.sin_family == AF_INET &&
                          AcceptsPeer(subnet_, address);
        if (!fromSubnet || KeepsOut(address) || !hooks_.linked) {
            closesocket(phone);
            ++refused_;
            continue;
        }
        linkedPeer_ = address;
        hooks_.linked(phone);
    }
    ::WSAEventSelect(listener_, nullptr, 0);
    ::WSACloseEvent(dialled);
}
