// Transport and framing: request forms, the reply reader, connect step,
// failures and the lock rules, against the fake phone.
#include "PhoneFixture.h"
#include "LargestAllocation.h"
#include <ws2tcpip.h>
#include <thread>

namespace {

const char kDevice[] = "SMS_MOB_MOBINFO";
const std::string kDeviceJson = R"({"imei":"860000000000001","model":"M1","romAll":1073741824})";

class PhoneTransport : public PhoneFixture {};

TEST_F(PhoneTransport, FormAReplyAndLinkStaysOpenBetweenRequests)
{
    StartPhone();
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(phone.Received(), std::string(kDevice) + kDevice);
    EXPECT_EQ(phone.Connections(), 1);
    EXPECT_EQ(connectCalls, 1);
    EXPECT_EQ(g_phoneDevice.imei, L"860000000000001");
    EXPECT_TRUE(Boxes().empty());
}

// Lengths: zeros, blanks on either side, and the 20,000-byte receive pieces.
TEST_F(PhoneTransport, LengthFieldForms)
{
    StartPhone();
    std::string padded = R"({"model":"blank-left"})";
    std::string big = "{\"model\":\"" + std::string(50000 - 12, 'x') + "\"}";
    ASSERT_EQ(big.size(), 50000u);
    phone.Script(kDevice, FakePhone::Frame(padded, "", "%10u"));
    phone.Script(kDevice, FakePhone::Frame(R"({"model":"blank-right"})", "", "%-10u"));
    phone.Script(kDevice, FakePhone::Frame(big));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"blank-left");
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"blank-right");
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model.size(), 50000u - 12);
    EXPECT_TRUE(Boxes().empty());
}

struct Fault {
    const char* name;
    FakePhone::Answer answer;
    const wchar_t* box;     // nullptr: no box
    bool linkDropped;
};

// Every fault of the reply ends in its box and a dropped link, or in a
// failed request on a link whose framing is still sound; never in a hang.
TEST_F(PhoneTransport, ReplyFaults)
{
    const std::string json = R"({"model":"M1"})";
    const Fault faults[] = {
        {"silence", {"", false, true}, CPhoneAgent::kLinkLostText, true},
        {"closed before any byte", {"", true}, nullptr, true},
        {"closed inside the length", {"00000", true}, nullptr, true},
        {"length of ten zeros", {"0000000000"}, nullptr, false},
        {"length not a number", {"abcdefghij{}"}, nullptr, true},
        {"negative length", {"-000000014" + json}, nullptr, true},
        {"huge length", {"9999999999" + json}, CPhoneAgent::kDataFailedText, true},
        {"JSON cut short by a close", {FakePhone::Frame(json).substr(0, 15), true}, CPhoneAgent::kDataFailedText, true},
        {"JSON cut short by silence", {FakePhone::Frame(json).substr(0, 15)}, CPhoneAgent::kDataFailedText, true},
        {"JSON that does not parse", {FakePhone::Frame("{\"model\":")}, nullptr, false},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ExpectFault(kDevice, fault.answer, [&] { return agent.GetDeviceInfo(); }, 0, fault.box, fault.linkDropped);
    }
}

// A reply announced above the cap (a few MB is far more than any list) is
// refused before any memory is taken for it, and the link is dropped.
TEST_F(PhoneTransport, AnnouncementAboveTheCapIsRefusedWithoutAllocating)
{
    for (const char* length : {"0104857600", "0062914560", "0004194305"}) {   // 100 MB, 60 MB, the cap + 1
        SCOPED_TRACE(length);
        g_largestAllocation = 0;
        ExpectFault(kDevice, {std::string(length) + "{}"}, [&] { return agent.GetDeviceInfo(); }, 0,
                    CPhoneAgent::kDataFailedText, true);
        EXPECT_LT(g_largestAllocation.load(), size_t(1024 * 1024));
    }
}

// A reply nested deeper than the JSON reader goes is unreadable, like any
// reply that does not parse; the program goes on and the next reply reads.
TEST_F(PhoneTransport, DeeplyNestedReplyOverUsbIsUnreadable)
{
    StartPhone();
    const std::string arrays = std::string(1001, '[') + std::string(1001, ']');
    std::string objects;
    for (int i = 0; i < 1001; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(1001, '}');
    phone.Script(kDevice, FakePhone::Frame(arrays));
    phone.Script(kDevice, FakePhone::Frame(objects));
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    phone.Script("PMV_MOB_MUSICES", FakePhone::Frame("[" + arrays + "]"));
    EXPECT_EQ(agent.GetMusic(), 0);
    EXPECT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"M1");
}

// The USB link acts on the port forward: when it failed, whatever listens
// on the port gets no connection and no byte.
TEST_F(PhoneTransport, FailedForwardSendsNothingToThePort)
{
    StartPhone();
    forwardWorks = false;
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    EXPECT_EQ(agent.SetRingtone(L"/sdcard/a.mp3"), -1);
    EXPECT_EQ(connectCalls, 2);
    EXPECT_FALSE(agent.IsConnected());
    EXPECT_EQ(phone.Connections(), 0);
    EXPECT_EQ(phone.Received(), "");
    EXPECT_TRUE(Boxes().empty());

    forwardWorks = true;
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    EXPECT_EQ(agent.GetDeviceInfo(), 1);
}

TEST_F(PhoneTransport, NoPhoneOnUsbFailsQuietlyAndRetriesTheForwardEachTime)
{
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    EXPECT_EQ(agent.SetRingtone(L"/sdcard/a.mp3"), -1);
    EXPECT_EQ(connectCalls, 2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(agent.IsConnected());
}

TEST_F(PhoneTransport, AnnouncementsWithoutSocketNeverConnect)
{
    StartPhone();
    EXPECT_EQ(agent.InstallApp(L"a.apk", 10), -1);
    EXPECT_EQ(agent.UninstallApp(L"com.a"), -1);
    EXPECT_EQ(connectCalls, 0);
    EXPECT_EQ(phone.Connections(), 0);
}

// Form B: the code, then the body; the fake reads the body as it arrives.
TEST_F(PhoneTransport, FormBSendsCodeThenBodyAndChecksBoth)
{
    StartPhone();
    ASSERT_EQ(agent.SetRingtone(L"/sdcard/铃声.mp3"), 15);
    ASSERT_TRUE(phone.WaitRequests(1, 10000));
    auto requests = phone.Requests();
    EXPECT_EQ(requests[0].code, "SET_MOB_RINGMSC");
    EXPECT_EQ(requests[0].body, "{\"location\":\"/sdcard/" + Ansi(L"铃声") + ".mp3\"}\n");

    // The phone goes away: a send that fails is never reported as sent.
    phone.Stop();
    Sleep(100);
    int result = 0;
    for (int i = 0; i < 5 && result != -1; ++i)
        result = agent.SetRingtone(L"/sdcard/b.mp3");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Boxes().empty());
}

// A command send that fails runs the disconnect handling and then shows the
// box: the box comes over windows that already show the link gone.
TEST_F(PhoneTransport, FormASendFailureShowsBox)
{
    agent.AttachSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));  // never connected: every send fails
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], CPhoneAgent::kLinkLostText);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(boxesBeforeDisconnect, 0);
    EXPECT_FALSE(agent.IsConnected());
    EXPECT_EQ(connectCalls, 0);
}

// WiFi: the phone dials the PC; the accepted socket serves like the USB one.
class WifiLink : public PhoneFixture {
protected:
    SOCKET AcceptFromPhone()
    {
        unsigned short port = 0;   // the WiFi port: a free one per test
        SOCKET listener = FakePhone::ListenLoopback(port, 1);
        EXPECT_NE(listener, INVALID_SOCKET);
        EXPECT_TRUE(phone.Dial(port));
        SOCKET accepted = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return accepted;
    }
};

TEST_F(WifiLink, AttachedSocketCarriesRequestsAndAnnouncements)
{
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    agent.AttachSocket(AcceptFromPhone());
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"M1");
    EXPECT_EQ(connectCalls, 0);

    std::string name = Ansi(L"游戏") + " 1.apk";
    std::string install = "{\"file_name\":\"" + name + "\",\"file_size\":123456789}\n";
    std::string uninstall = "{\"pack_name\":\"com.example.game\"}\n";
    EXPECT_EQ(agent.InstallApp(AnsiToWide(name), 123456789), static_cast<int>(15 + install.size()));
    EXPECT_EQ(agent.UninstallApp(L"com.example.game"), static_cast<int>(15 + uninstall.size()));
    ASSERT_TRUE(phone.WaitRequests(3, 10000));
    auto requests = phone.Requests();
    EXPECT_EQ(requests[1].code, "install_app_xxx");
    EXPECT_EQ(requests[1].body, install);
    EXPECT_EQ(requests[2].code, "uninstall_app_x");
    EXPECT_EQ(requests[2].body, uninstall);
}

TEST_F(WifiLink, DeeplyNestedReplyOverWifiIsUnreadable)
{
    phone.Script(kDevice, FakePhone::Frame(std::string(1001, '[') + std::string(1001, ']')));
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    agent.AttachSocket(AcceptFromPhone());
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    EXPECT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"M1");
    EXPECT_EQ(connectCalls, 0);
}

TEST_F(WifiLink, SilenceOnWifiShowsTheBox)
{
    phone.Script(kDevice, FakePhone::Answer{"", false, true});
    agent.AttachSocket(AcceptFromPhone());
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], CPhoneAgent::kLinkLostText);
    EXPECT_FALSE(agent.IsConnected());
    // The next request tries USB again, where no phone listens.
    EXPECT_EQ(agent.GetDeviceInfo(), 0);
    EXPECT_EQ(connectCalls, 1);
}

// The user-interface thread never queues behind a worker's exchange, and
// its Close cuts that exchange short: a close asked for, no lost link to
// tell anyone about.
TEST_F(PhoneTransport, UiThreadNeverWaitsBehindAnExchange)
{
    StartPhone();
    agent.SetTimeout(20000);
    phone.Script(kDevice, FakePhone::Answer{"", false, true});
    agent.SetUiThread(GetCurrentThreadId());
    int workerResult = -5;
    std::thread worker([&] { workerResult = agent.GetDeviceInfo(); });
    ASSERT_TRUE(phone.WaitRequests(1, 5000));

    DWORD start = GetTickCount();
    EXPECT_EQ(agent.SetRingtone(L"/sdcard/a.mp3"), -1);
    EXPECT_LT(GetTickCount() - start, 5000u);

    start = GetTickCount();
    agent.Close();
    worker.join();
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(workerResult, 0);
    EXPECT_FALSE(agent.IsConnected());
    EXPECT_EQ(boxesUnderLock, 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(disconnects, 0);
}

// The user-interface thread's Close returns while another thread holds the
// link for as long as it likes (adb making the forward, a phone that takes
// its time): the link is closed once that hold ends, and the next request
// links anew.
TEST_F(PhoneTransport, UiThreadCloseNeverWaitsForTheLinksHolder)
{
    StartPhone();
    phone.Script(kDevice, FakePhone::Frame(kDeviceJson));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    agent.SetUiThread(GetCurrentThreadId());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        PhoneLockGuard hold;
        held = true;
        WaitForSingleObject(release, 30000);
        done = true;
    });
    while (!held) Sleep(1);
    agent.Close();
    EXPECT_FALSE(done) << "Close waited for the holder";
    EXPECT_FALSE(agent.IsConnected());
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    EXPECT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(connectCalls, 2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(disconnects, 0);
}

// A worker that holds PhoneLock around a request (to group it with its list)
// gets the failure box only after it lets go of the lock.
TEST_F(PhoneTransport, BoxWaitsUntilTheOutermostHoldEnds)
{
    StartPhone();
    phone.Script(kDevice, FakePhone::Answer{"", false, true});
    {
        PhoneLockGuard hold;
        EXPECT_EQ(agent.GetDeviceInfo(), 0);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(disconnects, 0);
        EXPECT_FALSE(agent.IsConnected());
    }
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(boxesUnderLock, 0);
}

TEST_F(PhoneTransport, SecondAttachWaitsForTheRunningExchange)
{
    StartPhone();
    FakePhone::Answer slow{FakePhone::Frame(kDeviceJson)};
    slow.pauseMs = 400;
    phone.Script(kDevice, slow);
    int result = 0;
    std::thread worker([&] { result = agent.GetDeviceInfo(); });
    ASSERT_TRUE(phone.WaitRequests(1, 5000));
    SOCKET spare = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    agent.AttachSocket(spare);  // blocks until the exchange ends
    worker.join();
    EXPECT_EQ(result, 1);
    // Read whole, then forgotten: the facts were the earlier link's phone's.
    EXPECT_EQ(g_phoneDevice.model, L"");
}

} // namespace
