// Benchmark (not a test): one small exchange averaged over many, and the
// rate of a reply carrying 12 MB written to its cache file, next to a bare
// loopback socket whose reader writes the same file the same way. Both
// figures come from rounds that alternate the two; each round is printed and
// the medians compared.
#include "CacheFileWriter.h"
#include "FakePhone.h"
#include "FileUtil.h"
#include "PhoneAgent.h"
#include <algorithm>
#include <cstdio>
#include <thread>
#include "ModulePath.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// A bare server on the same machine: answers each 15-byte request with
// `reply` in one send.
struct BareServer {
    SOCKET listener = INVALID_SOCKET;
    std::thread thread;
    unsigned short port = 0;

    void Start(const std::string& reply)
    {
        listener = FakePhone::ListenLoopback(port, 1);
        thread = std::thread([this, reply] {
            SOCKET s = accept(listener, nullptr, nullptr);
            BOOL noDelay = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
            char request[15];
            for (;;) {
                int got = 0;
                while (got < 15) {
                    int n = recv(s, request + got, 15 - got, 0);
                    if (n <= 0) {
                        closesocket(s);
                        return;
                    }
                    got += n;
                }
                for (size_t sent = 0; sent < reply.size();) {
                    int n = send(s, reply.data() + sent, int(reply.size() - sent), 0);
                    if (n <= 0)
                        break;
                    sent += n;
                }
            }
        });
    }
    void Stop()
    {
        closesocket(listener);
        thread.join();
    }
};

// A bare client socket to a bare server. With a file given, every reply is
// written to it piece by piece as it arrives, through one reused buffer, as
// the agent writes attached bytes.
struct BareLink {
    BareServer server;
    SOCKET s = INVALID_SOCKET;
    std::string reply;
    std::vector<char> piece = std::vector<char>(CPhoneAgent::kReceivePiece);

    explicit BareLink(const std::string& replyBytes) : reply(replyBytes)
    {
        server.Start(reply);
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        CClientSocket::ApplyOptions(s, 30000);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        Exchange();  // not timed: the agent's link is warm too
    }
    ~BareLink()
    {
        closesocket(s);
        server.Stop();
    }
    void Exchange(const std::wstring& file = std::wstring())
    {
        send(s, "SMS_MOB_MOBINFO", 15, 0);
        CacheFileWriter writer(file);
        size_t got = 0;
        while (got < reply.size()) {
            int want = int(std::min(reply.size() - got, piece.size()));
            int filled = 0;
            while (filled < want) {
                int n = recv(s, piece.data() + filled, want - filled, 0);
                if (n <= 0)
                    break;
                filled += n;
            }
            if (filled < want)
                break;
            writer.Write(piece.data(), filled);
            got += filled;
        }
        writer.Finish();
    }
    // Seconds per exchange of `rounds` request/reply pairs.
    double Time(int rounds, const std::wstring& file = std::wstring())
    {
        LARGE_INTEGER start = Now();
        for (int i = 0; i < rounds; ++i)
            Exchange(file);
        return Seconds(start, Now()) / rounds;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main()
{
    WSADATA winsock;   // the bench's own sockets; the agent starts it only when it connects
    WSAStartup(MAKEWORD(2, 2), &winsock);
    std::wstring folder = GetTempDir() + L"\\phonebench_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    SetCurrentDirectoryW(folder.c_str());
    SetProgramFolder(folder);
    CreateDirectoryW(L"Cache", nullptr);

    const int kRounds = 7;            // alternating agent and bare socket, medians compared
    const int kSmallExchanges = 300;  // per round
    const size_t kLarge = 12 * 1024 * 1024;
    const std::string device = FakePhone::Frame(
        R"({"romUse":536870912,"romAll":1073741824,"sdUse":1048576,"sdAll":8589934592,"model":"M1",)"
        R"("cpu":"arm","system_version":"4.4","ram":"2G","root":"no","battery":"80","imei":"8600"})");
    const std::string large = FakePhone::Frame(
        R"({"appname":"big","num":1,"leng":")" + std::to_string(kLarge) + R"(","packagename":"com.big"})",
        std::string(kLarge, 'p'));

    // The small exchange: the agent talks to the same bare server as the bare
    // socket, so that only the two clients differ (the fake phone's own
    // bookkeeping per request would count against the agent).
    CPhoneAgent agent;
    BareServer agentPeer;
    agentPeer.Start(device);
    agent.SetUsbPort(agentPeer.port);
    agent.GetDeviceInfo();  // connect and warm up
    std::vector<double> agentSmall, bareSmall;
    {
        // Both links stay open through every round, so that neither round pays
        // for the other's teardown.
        BareLink bare(device);
        for (int i = 0; i < kRounds; ++i) {
            LARGE_INTEGER start = Now();
            for (int n = 0; n < kSmallExchanges; ++n)
                agent.GetDeviceInfo();
            agentSmall.push_back(Seconds(start, Now()) / kSmallExchanges * 1000);
            bareSmall.push_back(bare.Time(kSmallExchanges) * 1000);
            printf("device facts exchange, round %d: agent %.3f ms, bare socket %.3f ms, ratio %.2f\n", i + 1,
                   agentSmall.back(), bareSmall.back(), agentSmall.back() / bareSmall.back());
        }
    }
    printf("device facts exchange, median of %d rounds of %d: agent %.3f ms, bare socket request/reply %.3f ms, "
           "ratio %.2f\n",
           kRounds, kSmallExchanges, Median(agentSmall), Median(bareSmall), Median(agentSmall) / Median(bareSmall));

    agent.Close();
    agentPeer.Stop();

    FakePhone phone;
    if (!phone.Listen(0))
        return 1;
    agent.SetUsbPort(phone.Port());
    phone.Script("GAM_APP_INSTALL", large);

    const double mb = double(large.size()) / (1024 * 1024);
    const int kLargeRounds = kRounds;
    std::vector<double> agentRates, bareRates;
    agent.GetInstalledApps();  // not timed, as the bare socket's first exchange
    bool complete = true;
    for (int i = 0; i < kLargeRounds; ++i) {
        g_installedApps.clear();
        LARGE_INTEGER start = Now();
        agent.GetInstalledApps();
        agentRates.push_back(mb / Seconds(start, Now()));
        complete = complete && g_installedApps.size() == 1;
        bareRates.push_back(mb / BareLink(large).Time(1, L"Cache\\bare.bin"));
        printf("12 MB reply, round %d: agent %.1f MB/s, bare socket %.1f MB/s, ratio %.2f\n", i + 1,
               agentRates.back(), bareRates.back(), agentRates.back() / bareRates.back());
    }
    double agentMedian = Median(agentRates), bareMedian = Median(bareRates);
    printf("12 MB reply with its icon file written, median of %d: %.1f MB/s (bare socket with the same file "
           "write: %.1f MB/s, ratio %.2f)%s\n",
           kLargeRounds, agentMedian, bareMedian, agentMedian / bareMedian, complete ? "" : " INCOMPLETE");

    phone.Stop();
    DeleteFileW(L"Cache\\icons\\big.png");
    DeleteFileW(L"Cache\\bare.bin");
    RemoveDirectoryW(L"Cache\\icons");
    RemoveDirectoryW(L"Cache");
    SetCurrentDirectoryW(L"..");
    RemoveDirectoryW(folder.c_str());
    return 0;
}
