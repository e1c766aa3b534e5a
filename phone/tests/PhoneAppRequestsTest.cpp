// Installed, updatable and pre-installed apps, and the device facts.
#include "PhoneFixture.h"

namespace {

class PhoneApps : public PhoneFixture {
protected:
    static std::string AppReply(const std::string& name, int num, const std::string& icon, const char* extra = "")
    {
        std::string json = "{\"appname\":\"" + name + "\",\"num\":" + std::to_string(num) + ",\"leng\":\"" +
                           std::to_string(icon.size()) + "\",\"apksize\":\"12MB\",\"location\":\"phone\"," +
                           "\"packagename\":\"com." + std::to_string(num) + "\",\"version\":\"1.0\"" + extra + "}";
        return FakePhone::Frame(json, icon);
    }
};

TEST_F(PhoneApps, InstalledAppsCountDownAndWriteIcons)
{
    StartPhone();
    const std::string chinese = Ansi(L"微信");
    phone.Script("GAM_APP_INSTALL", AppReply("??" + chinese + "?", 3, "ICON-A") + AppReply("? a b ?", 2, "") +
                                        AppReply("../..\\\\evil:name", 1, "ICON-C") + AppReply("stray", 1, "X"));
    ASSERT_EQ(agent.GetInstalledApps(), 1);
    // The second app has no icon bytes ("leng" 0): no record.
    ASSERT_EQ(g_installedApps.size(), 2u);
    const PhoneAppInfo& first = g_installedApps[0];
    EXPECT_EQ(first.appName, L"微信");
    EXPECT_EQ(first.iconPath, L"Cache\\icons\\微信.png");
    EXPECT_EQ(first.packageSize, L"12MB");
    EXPECT_EQ(first.location, L"phone");
    EXPECT_EQ(first.packageName, L"com.3");
    EXPECT_EQ(first.version, L"1.0");
    EXPECT_EQ(ReadFile(first.iconPath), "ICON-A");
    // A name from the phone never leaves the icon folder.
    const PhoneAppInfo& evil = g_installedApps[1];
    EXPECT_EQ(evil.appName, L"../..\\evil:name");
    EXPECT_EQ(evil.iconPath.rfind(L'\\'), wcslen(L"Cache\\icons"));
    EXPECT_EQ(ReadFile(evil.iconPath), "ICON-C");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(agent.IsConnected());
}

TEST_F(PhoneApps, QuestionMarksAtTheEndsOnlyAreRemoved)
{
    StartPhone();
    phone.Script("GAM_APP_INSTALL", AppReply("?? a?b ??", 1, "I"));
    ASSERT_EQ(agent.GetInstalledApps(), 1);
    ASSERT_EQ(g_installedApps.size(), 1u);
    EXPECT_EQ(g_installedApps[0].appName, L" a?b ");
}

TEST_F(PhoneApps, NoCacheFolderAsksNothing)
{
    StartPhone();
    ASSERT_TRUE(RemoveDirectoryW(L"Cache"));
    EXPECT_EQ(agent.GetInstalledApps(), 0);
    EXPECT_EQ(phone.Connections(), 0);
}

// A reply cut short in the middle of the list drops the link, so the rest
// of the list cannot be read as the next request's reply.
TEST_F(PhoneApps, BrokenReplyInsideTheListDropsTheLink)
{
    StartPhone();
    phone.Script("GAM_MAN_PREINST", AppReply("one", 3, "I1") + FakePhone::Frame("{\"appname\":") + AppReply("three", 1, "I3"));
    ASSERT_EQ(agent.GetPreinstalledApps(), 1);
    ASSERT_EQ(g_preinstalledApps.size(), 1u);
    const PhoneFileInfo& app = g_preinstalledApps[0];
    EXPECT_EQ(app.field[0], L"Cache\\icons\\one.png");
    EXPECT_EQ(app.field[1], L"one");
    EXPECT_EQ(app.field[2], L"");
    EXPECT_EQ(app.field[3], L"12MB");
    EXPECT_EQ(app.field[4], L"com.3");
    EXPECT_FALSE(agent.IsConnected());
    EXPECT_EQ(disconnects, 1);
}

// Icon bytes short or announced beyond reason: the box, no record, no
// allocation of the announced size.
TEST_F(PhoneApps, IconFaults)
{
    const struct {
        const char* name;
        FakePhone::Answer answer;
    } faults[] = {
        {"short icon, then close", {AppReply("a", 1, "0123456789").substr(0, 80), true}},
        {"short icon, then silence", {AppReply("a", 1, "0123456789").substr(0, 80)}},
        {"huge icon", {FakePhone::Frame(R"({"appname":"a","num":1,"leng":"99999999999"})")}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        ExpectFault("GAM_APP_INSTALL", fault.answer, [&] { return agent.GetInstalledApps(); }, 1,
                    CPhoneAgent::kDataFailedText, true);
        EXPECT_TRUE(g_installedApps.empty());
    }
}

// Icons longer than one receive piece go to their file piece by piece: one
// that arrives whole replaces the older file byte for byte; one cut short
// after more than a piece leaves no part of itself behind.
TEST_F(PhoneApps, IconsLongerThanOnePieceArriveWholeOrNotAtAll)
{
    std::string icon(CPhoneAgent::kReceivePiece * 5 / 2 + 7, '\0');
    for (size_t i = 0; i < icon.size(); ++i)
        icon[i] = static_cast<char>(i * 131 + i / 4093);
    const std::string reply = AppReply("big", 1, icon);
    const wchar_t* path = L"Cache\\icons\\big.png";

    StartPhone();
    CreateDirectoryW(L"Cache\\icons", nullptr);
    CPhoneAgent::WriteCacheFile("old icon", 8, path);
    phone.Script("GAM_APP_INSTALL", reply);
    ASSERT_EQ(agent.GetInstalledApps(), 1);
    ASSERT_EQ(g_installedApps.size(), 1u);
    EXPECT_TRUE(ReadFile(path) == icon);

    g_installedApps.clear();
    agent.Close();
    size_t cut = reply.size() - icon.size() + CPhoneAgent::kReceivePiece * 3 / 2;
    ExpectFault("GAM_APP_INSTALL", {reply.substr(0, cut), true}, [&] { return agent.GetInstalledApps(); }, 1,
                CPhoneAgent::kDataFailedText, true);
    EXPECT_TRUE(g_installedApps.empty());
    EXPECT_TRUE(ReadFile(path) == "<missing>");
}

TEST_F(PhoneApps, UpdatableApps)
{
    StartPhone();
    phone.Script("GAM_APP_UPDATBL", FakePhone::Frame(
        R"([{"iconPath":"http://i/1.png","name":")" + Ansi(L"王者") + R"(","version1":"1.0","version2":"2.0",)"
        R"("size":"30MB","id":"42","token":"t1","imageUrl":"http://i/b.jpg","packagename":"com.k"},)"
        R"({"name":7,"id":{"x":1}}])"));
    ASSERT_EQ(agent.GetUpdatableApps(), 1);
    ASSERT_EQ(g_updatableApps.size(), 2u);
    const UpdatableAppInfo& app = g_updatableApps[0];
    EXPECT_EQ(app.iconUrl, L"http://i/1.png");
    EXPECT_EQ(app.appName, L"王者");
    EXPECT_EQ(app.installedVersion, L"1.0");
    EXPECT_EQ(app.storeVersion, L"2.0");
    EXPECT_EQ(app.size, L"30MB");
    EXPECT_EQ(app.downloadUrl, L"http://m.example/index.php?m=index&a=download&aid=42&token=t1");
    EXPECT_EQ(app.imageUrl, L"http://i/b.jpg");
    EXPECT_EQ(app.packageFileName, L"t1.APK");
    EXPECT_EQ(app.packageName, L"com.k");
    // Members of other types read as text or empty.
    EXPECT_EQ(g_updatableApps[1].appName, L"7");
    EXPECT_EQ(g_updatableApps[1].downloadUrl, L"http://m.example/index.php?m=index&a=download&aid=&token=");

    // A reply that is not an array adds nothing; the request still succeeds.
    phone.Script("GAM_APP_UPDATBL", FakePhone::Frame(R"({"name":"x"})"));
    EXPECT_EQ(agent.GetUpdatableApps(), 1);
    EXPECT_EQ(g_updatableApps.size(), 2u);

    // Without a base of its own the store's address comes whole from the
    // settings (or their default, over https), not cut to a switch's length.
    agent.SetMarketBaseUrl(L"");
    phone.Script("GAM_APP_UPDATBL", FakePhone::Frame(R"([{"id":"42","token":"t1"}])"));
    ASSERT_EQ(agent.GetUpdatableApps(), 1);
    ASSERT_FALSE(g_updatableApps.empty());
    EXPECT_EQ(g_updatableApps.back().downloadUrl,
              L"https://market.tesselar.cn/index.php?m=index&a=download&aid=42&token=t1");
}

TEST_F(PhoneApps, DeviceFacts)
{
    StartPhone();
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame(
        R"({"romUse":536870912,"romAll":1073741824,"sdUse":1048576,"sdAll":"8589934592",)"
        R"("model":")" + Ansi(L"小米") + R"(","cpu":"arm","system_version":"4.4","ram":"2G","root":"no",)"
        R"("battery":"80","market_version":"3","help_version":"5","imei":"8600"})"));
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame(R"({"model":"second"})"));
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    const PhoneDeviceInfo& d = g_phoneDevice;
    EXPECT_FLOAT_EQ(d.romUse, 512.0f);
    EXPECT_FLOAT_EQ(d.romAll, 1024.0f);
    EXPECT_FLOAT_EQ(d.sdUse, 1.0f);
    EXPECT_FLOAT_EQ(d.sdAll, 0.0f);  // a text where a number belongs
    EXPECT_EQ(d.model, L"小米");
    EXPECT_EQ(d.cpu, L"arm");
    EXPECT_EQ(d.system_version, L"4.4");
    EXPECT_EQ(d.ram, L"2G");
    EXPECT_EQ(d.root, L"no");
    EXPECT_EQ(d.battery, L"80");
    EXPECT_EQ(d.market_version, L"3");
    EXPECT_EQ(d.help_version, L"5");
    EXPECT_EQ(d.imei, L"8600");
    // A reply without members empties the fields, the IMEI too.
    ASSERT_EQ(agent.GetDeviceInfo(), 1);
    EXPECT_EQ(d.model, L"second");
    EXPECT_EQ(d.imei, L"");
    EXPECT_FLOAT_EQ(d.romAll, 0.0f);
}

} // namespace
