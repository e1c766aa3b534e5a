// The WiFi listener with the phone client: a phone dialling in becomes the
// link and answers requests; another address while that link works is
// refused and the first stays, but the linked phone dialling again is
// taken; once the link drops, the listener's watch notices it and a new
// phone is taken. The start-up look for a USB phone leaves a phone that
// dialled in linked.
#include "PhoneFixture.h"
#include "PhoneSession.h"
#include "WifiLinkListener.h"
#include <thread>

namespace {

const uint32_t kLoopback = 0x7F000001;

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = 5000)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

std::string DeviceFacts(const std::string& model)
{
    return FakePhone::Frame(R"({"model":")" + model + R"(","imei":"8600"})");
}

class WifiListenerLink : public PhoneFixture {
protected:
    void Listen(const Ipv4Subnet& subnet)
    {
        ASSERT_TRUE(listener.Bind(subnet, 0));
        WifiLinkListener::Hooks hooks;
        hooks.working = [this] {
            return agent.LinkAlive() ? WifiLinkListener::WorkingLink::Wifi : WifiLinkListener::WorkingLink::None;
        };
        hooks.linked = [this](SOCKET s) {
            agent.AttachSocket(s);
            ++links;
        };
        hooks.watch = [this] {
            if (links > 0 && !agent.LinkAlive())
                ++deadSeen;
            return links > 0;
        };
        listener.Start(hooks);
    }
    void TearDown() override
    {
        listener.Stop();
        PhoneFixture::TearDown();
    }

    WifiLinkListener listener;
    std::atomic<int> links{0};
    std::atomic<int> deadSeen{0};
};

} // namespace

TEST(WifiAccept, OnlyPeersOfTheAdaptersOwnSubnet)
{
    const Ipv4Subnet home{*ParseDottedAddress("192.168.1.20"), *ParseDottedAddress("255.255.255.0")};
    const Ipv4Subnet single{*ParseDottedAddress("10.1.2.3"), 0xFFFFFFFF};
    struct Case {
        const Ipv4Subnet& subnet;
        const char* peer;
        bool accepted;
    } cases[] = {
        {home, "192.168.1.7", true},
        {home, "192.168.1.254", true},
        {home, "192.168.1.20", true},     // the PC itself
        {home, "192.168.2.7", false},     // the next subnet
        {home, "192.168.0.7", false},
        {home, "10.0.0.7", false},
        {home, "8.8.8.8", false},         // anywhere on the internet
        {home, "127.0.0.1", false},
        {home, "192.168.1.0", false},     // network address
        {home, "192.168.1.255", false},   // broadcast address
        {single, "10.1.2.3", true},
        {single, "10.1.2.4", false},
        {Ipv4Subnet{*ParseDottedAddress("10.1.2.3"), 0}, "10.1.2.3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsPeer(c.subnet, *ParseDottedAddress(c.peer)), c.accepted) << c.peer;
}

TEST(WifiAccept, DottedAddressesRoundTripAndRejectJunk)
{
    EXPECT_EQ(DottedAddress(0xC0A80114), "192.168.1.20");
    EXPECT_EQ(ParseDottedAddress("192.168.1.20"), 0xC0A80114u);
    for (const char* junk : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "1234.1.1.1"})
        EXPECT_FALSE(ParseDottedAddress(junk).has_value()) << junk;
}

// Phones of the network are loopback addresses of 127/8: 127.0.0.1 the
// linked phone, 127.0.0.2 another one.
TEST_F(WifiListenerLink, AWorkingLinkKeepsOtherAddressesOutButNotItsOwnPhone)
{
    Listen({kLoopback, 0xFF000000});
    FakePhone first;
    first.Script("SMS_MOB_MOBINFO", DeviceFacts("first"));
    ASSERT_TRUE(first.Dial(listener.Port()));
    ASSERT_TRUE(WaitFor([&] { return links == 1; }));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"first");

    // Another address while the link works: refused, the first stays.
    FakePhone second;
    second.Script("SMS_MOB_MOBINFO", DeviceFacts("second"));
    ASSERT_TRUE(second.Dial(listener.Port(), kLoopback, kLoopback + 1));
    ASSERT_TRUE(WaitFor([&] { return listener.Refused() == 1; }));
    EXPECT_EQ(links, 1);
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"first");
    EXPECT_TRUE(second.Requests().empty());

    // The linked phone dials in again (its old link may yet look alive):
    // the newcomer is the link.
    FakePhone again;
    again.Script("SMS_MOB_MOBINFO", DeviceFacts("again"));
    ASSERT_TRUE(again.Dial(listener.Port()));
    ASSERT_TRUE(WaitFor([&] { return links == 2; }));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"again");

    // The link drops without a proper close: the listener's watch sees it
    // gone with no request, and then another address is taken.
    again.Reset();
    ASSERT_TRUE(WaitFor([&] { return deadSeen > 0; })) << "the dead link noticed between accepts";
    FakePhone third;
    third.Script("SMS_MOB_MOBINFO", DeviceFacts("third"));
    ASSERT_TRUE(third.Dial(listener.Port(), kLoopback, kLoopback + 1));
    ASSERT_TRUE(WaitFor([&] { return links == 3; }));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(g_phoneDevice.model, L"third");
}

TEST_F(WifiListenerLink, APeerOutsideTheSubnetIsClosedAtOnce)
{
    // Listening on 127.0.0.2 as a one-address subnet: the dialler's own
    // address (127.0.0.1) is outside it.
    Listen({kLoopback + 1, 0xFFFFFFFF});
    FakePhone stranger;
    ASSERT_TRUE(stranger.Dial(listener.Port(), kLoopback + 1));
    ASSERT_TRUE(WaitFor([&] { return listener.Refused() == 1; }));
    EXPECT_EQ(links, 0);
    EXPECT_FALSE(agent.IsConnected());
}

TEST(WifiListener, ABusyPortIsReportedAndTheListenerStopsCleanly)
{
    WifiLinkListener first, second;
    ASSERT_TRUE(first.Bind({kLoopback, 0xFF000000}, 0));
    EXPECT_FALSE(second.Bind({kLoopback, 0xFF000000}, first.Port()));
    first.Start({});
    second.Start({});   // not bound: no thread
    first.Stop();
}

// A WiFi phone may dial in before the start-up look for a USB phone begins
// (a busy machine runs the listener's thread first) or while it asks adb:
// either way it stays linked; without one the look ends with no phone.
TEST(WifiLinkState, TheStartUpLookForAUsbPhoneLeavesAWifiLinkAlone)
{
    enum When { kNever, kBeforeTheLook, kDuringTheLook };
    for (When when : {kNever, kBeforeTheLook, kDuringTheLook}) {
        PhoneLinkState link;
        if (when == kBeforeTheLook)
            link.Set(kPhoneLinked, true);
        link.BeginConnect();
        EXPECT_EQ(link.connectionState.load(), when == kBeforeTheLook ? kPhoneLinked : kConnectBeginning) << when;
        if (when == kDuringTheLook)
            link.Set(kPhoneLinked, true);
        link.EndConnect();
        EXPECT_EQ(link.LinkedOverWifi(), when != kNever) << when;
        EXPECT_EQ(link.NoPhone(), when == kNever) << when;
    }
}
