// The real program with the fake adb and a fake phone: a USB phone with the
// assistant links (phone section, link progress, device facts over the
// forwarded port); one waiting for consent brings the authorisation box; one
// without the assistant gets the installer, which downloads, installs and
// starts it, ends its work when cancelled and shows a failure as one, with a
// retry; a phone dialling the WiFi listener links, and is linked anew when
// it dials again; a WiFi install that failed unlinks it, and so does a WiFi
// link found dead, after which the phone links again. A phone unplugged
// while it links takes its link dialog along; one that flaps ends linked
// by its last plug.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include <cstdio>
#include "DownloadListWindow.h"
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "MainMessages.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "ProgramUnderTest.h"
#include "TabNavDialogType.h"
#include "TestHttpServer.h"
#include "TextConvert.h"
#include "WifiLinkListener.h"
#include "resource.h"

using uiprobe::WaitUntil;
using phonefixture::kDevices;
using phonefixture::kUnauthorized;
using phonefixture::kPackages;
using phonefixture::Facts;

namespace {

const char kApkPath[] = "/soft/rorevod/android/rorevod_korvessawifi.apk";

// The model shown by the my-phone view (found by its storage text, whose id
// no other window of the program uses).
std::wstring MyPhoneViewModel(HWND main) {
    HWND text = ProgramUnderTest::FindControl(main, IDC_MP_PHONE_TEXT);
    return text ? uiprobe::Describe(::GetDlgItem(::GetParent(text), IDC_MP_MODEL)).text : std::wstring();
}

HWND FindControl(HWND main, int id) { return ProgramUnderTest::FindControl(main, id); }
bool Gone(HWND window, DWORD timeoutMs = 30000) { return ProgramUnderTest::Gone(window, timeoutMs); }

int Count(const std::vector<std::wstring>& log, const std::wstring& what) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::wstring& l) { return l.find(what) != l.npos; }));
}

bool Answers(HWND window) {
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0;
}

// The system's word that a device of the adb interface arrived.
void PlugIn(HWND main) {
    DEV_BROADCAST_DEVICEINTERFACE_W arrival{};
    arrival.dbcc_size = sizeof arrival;
    arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(main, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&arrival),
                          SMTO_ABORTIFHUNG, 5000, &answer);
}

bool PhoneSectionShown(const ProgramUnderTest& program) {
    return program.Visible(IDC_PHONE_SECTION) && program.Visible(IDC_NAV_APP_MANAGEMENT) &&
           program.Visible(IDC_PHONE_PICTURE);
}

class PhoneLinkProgram : public ::testing::Test {
protected:
    PhoneLinkProgram() : program(Utf8ToWide(Name()).substr(0, 12)) {}

    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // The phone's forwarded port and the WiFi port are free ports of this
    // test; the assistant's download host is the loopback server.
    void SetUp() override {
        ASSERT_TRUE(phone.Listen(0));
        ASSERT_TRUE(server.Start());
        wifiPort = FakePhone::FreePort();
        config = "[system]\r\nforwardport=" + std::to_string(phone.Port()) + "\r\nwifiport=" +
                 std::to_string(wifiPort) + "\r\nassistanthost=http://127.0.0.1:" + std::to_string(server.Port()) +
                 "\r\n";
        program.WriteConfig(config);
        program.Tools().File(L"devices.txt", kDevices);
        program.Tools().File(L"unauthorized.txt", kUnauthorized);
        program.Tools().File(L"packages.txt", kPackages);
        program.Tools().File(L"others.txt", phonefixture::kPackagesWithoutAssistant);
        program.Tools().File(L"badging.txt", "package: name='cn.tesselar.phoneassist' versionCode='5' versionName='5.0'\n");
        program.Tools().File(L"success.txt", "Success\r\n");
        phone.Script("SMS_MOB_MOBINFO", Facts("Pixel Test"));
    }

    // Starts the program and links wifiPhone through the WiFi listener: the
    // link progress asks it for its facts and closes, the phone section shows.
    void StartLinkedOverWifi(FakePhone& wifiPhone) {
        ASSERT_TRUE(program.Start());
        std::optional<Ipv4Subnet> subnet = PairingSubnet();
        ASSERT_TRUE(subnet);
        // The facts come a little late, so that the link progress stays up to be seen.
        wifiPhone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("WiFi Phone"), false, false, 3000});
        ASSERT_TRUE(WaitUntil([&] { return wifiPhone.Dial(wifiPort, subnet->address); }, 30000));
        HWND link = program.WaitForWindow(L"正在连接手机", 60000);
        ASSERT_TRUE(link);
        ASSERT_TRUE(wifiPhone.WaitRequests(1, 30000));
        EXPECT_TRUE(Gone(link, 30000));
        EXPECT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 20000));
    }

    ProgramUnderTest program;
    FakePhone phone;
    TestHttpServer server;
    unsigned short wifiPort = 0;
    std::string config;   // the settings SetUp wrote
};

} // namespace

TEST_F(PhoneLinkProgram, AUsbPhoneWithTheAssistantLinksAndAnswersDeviceFacts) {
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n");
    ASSERT_TRUE(program.CopyPictures());   // the my-phone view draws its pictures
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    EXPECT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 10000)) << uiprobe::Dump(program.Main());
    EXPECT_FALSE(program.Visible(IDC_CONTENT_HOST));
    ASSERT_TRUE(phone.WaitRequests(1, 20000));
    EXPECT_EQ(phone.Requests()[0].code, "SMS_MOB_MOBINFO");
    EXPECT_TRUE(Gone(link, 10000));   // closes once the facts are in
    // The my-phone view shows them, and the program lives on.
    EXPECT_TRUE(WaitUntil([&] { return MyPhoneViewModel(program.Main()) == L"Pixel Test"; }, 10000))
        << WideToUtf8(MyPhoneViewModel(program.Main()));
    // The my-phone view's item is the one lit; it hands the light to a page
    // and takes it back.
    auto litAlone = [&](int id) {
        return WaitUntil([&] { return program.LitNavButtons() == std::vector<int>{id}; }, 10000);
    };
    EXPECT_TRUE(litAlone(IDC_PHONE_SECTION)) << uiprobe::Dump(program.Main());
    ASSERT_TRUE(program.Click(IDC_NAV_APP_MANAGEMENT));
    EXPECT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageAppManagement; }, 10000));
    EXPECT_TRUE(litAlone(IDC_NAV_APP_MANAGEMENT));
    ASSERT_TRUE(program.Click(IDC_PHONE_SECTION));
    EXPECT_TRUE(WaitUntil([&] { return program.Visible(IDC_MY_PHONE_VIEW) && !program.Visible(IDC_CONTENT_HOST); }, 10000));
    EXPECT_TRUE(litAlone(IDC_PHONE_SECTION));
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer))
        << "the main window answers";
    auto log = program.Tools().Log();
    EXPECT_EQ(Count(log, L"am start -W cn.tesselar.phoneassist"), 1);
    EXPECT_EQ(Count(log, L"forward tcp:" + std::to_wstring(phone.Port()) + L" tcp:5043"), 1);
    // The model's picture was drawn once and is shown.
    EXPECT_TRUE(WaitUntil([&] { return ::GetFileAttributesW((program.Dir() + L"res\\myphone\\Pixel Test").c_str()) !=
                                       INVALID_FILE_ATTRIBUTES; }, 5000));
}

TEST_F(PhoneLinkProgram, APhoneWaitingForConsentBringsTheAuthorisationBox) {
    program.Tools().Script("when devices\noutput unauthorized.txt\n");
    ASSERT_TRUE(program.Start());
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 20000, [&](HWND d) {
        return uiprobe::MessageText(d).find(L"请打开手机确认授权") != std::wstring::npos;
    });
    ASSERT_TRUE(box);
    ASSERT_TRUE(uiprobe::PressId(box, IDCANCEL));
    EXPECT_TRUE(Gone(box, 5000));
    Sleep(1000);
    EXPECT_FALSE(PhoneSectionShown(program));
    EXPECT_TRUE(program.Visible(IDC_CONTENT_HOST));
}

// The phone's consent is a box of the main window: asked while the close
// reminder is open, it waits (over the reminder it would hide its choices),
// then comes owned by the main window, not above every other window.
TEST_F(PhoneLinkProgram, TheConsentBoxWaitsForTheOpenReminderAndComesOverTheMainWindow) {
    program.WriteConfig(config + "notRemind=0\r\n");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") >= 1; }, 60000));
    ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
    HWND remind = program.WaitForWindow(L"关闭提示");
    ASSERT_TRUE(remind);
    // A phone that waits for consent is plugged in.
    program.Tools().Script("when devices\noutput unauthorized.txt\n");
    int asked = Count(program.Tools().Log(), L" devices");
    PlugIn(program.Main());
    // The event's look, then the one that finds the phone waiting for consent.
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") >= asked + 2; }, 60000));
    auto consentBox = [&](DWORD timeoutMs) {
        return uiprobe::WaitForDialog(program.ProcessId(), timeoutMs, [](HWND d) {
            return uiprobe::MessageText(d).find(L"请打开手机确认授权") != std::wstring::npos;
        });
    };
    EXPECT_FALSE(consentBox(3000)) << "the consent box came over the open reminder";
    uiprobe::Shot(L"consent-waits-behind-reminder");
    ASSERT_TRUE(uiprobe::PressId(remind, IDCANCEL));
    HWND box = consentBox(30000);
    ASSERT_TRUE(box);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), program.Main());
    EXPECT_FALSE(::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    uiprobe::Shot(L"consent-after-reminder");
    ASSERT_TRUE(uiprobe::PressId(box, IDCANCEL));
    EXPECT_TRUE(Gone(box, 5000));
    EXPECT_FALSE(PhoneSectionShown(program));
}

// The phone's answer breaks off: the views show the phone unlinked first,
// then the box says so, a box of the main window.
TEST_F(PhoneLinkProgram, ABrokenAnswerShowsThePhoneUnlinkedBeforeItsBox) {
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n");
    phone.Script("GAM_APP_INSTALL", FakePhone::Answer{FakePhone::Frame(R"({"appname":"Maps","num":1})").substr(0, 15),
                                                      true});
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(Gone(link, 60000));
    ASSERT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 10000));
    ASSERT_TRUE(program.Click(IDC_NAV_APP_MANAGEMENT));
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 60000, [](HWND d) {
        return uiprobe::MessageText(d).find(L"获取数据失败") != std::wstring::npos;
    });
    ASSERT_TRUE(box);
    EXPECT_FALSE(program.Visible(IDC_PHONE_SECTION)) << "the column still showed the phone under the box";
    EXPECT_FALSE(program.Visible(IDC_PHONE_PICTURE));
    EXPECT_FALSE(program.Visible(IDC_MY_PHONE_VIEW));
    EXPECT_EQ(::GetWindow(box, GW_OWNER), program.Main());
    uiprobe::PressId(box, IDOK);
    EXPECT_TRUE(Gone(box, 5000));
}

TEST_F(PhoneLinkProgram, APhoneWithoutTheAssistantGetsItDownloadedInstalledAndStarted) {
    const std::string apk(200000, 'A');
    HttpBehavior slow;
    slow.bytesPerSecond = 100000;   // two seconds: the dialog is seen at work
    server.AddFile(kApkPath, apk, slow);
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput others.txt\n"
                           "when d badging\noutput badging.txt\n"
                           "when install -r\noutput success.txt\n");
    ASSERT_TRUE(program.Start());
    HWND installer = program.WaitForWindow(L"安装手机助手");
    ASSERT_TRUE(installer);
    // The download, the package check, the install and the start, in order.
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L"am start") == 1; }, 60000))
        << server.RequestsFor(kApkPath).size() << " requests";
    auto log = program.Tools().Log();
    auto at = [&](const wchar_t* what) {
        return std::find_if(log.begin(), log.end(), [&](const std::wstring& l) { return l.find(what) != l.npos; }) -
               log.begin();
    };
    EXPECT_LT(at(L"d badging"), at(L"install -r"));
    EXPECT_LT(at(L"install -r"), at(L"am start"));
    EXPECT_NE(log[at(L"install -r")].find(L"tesselarphoneassist_korvessa.apk"), std::wstring::npos);
    EXPECT_EQ(server.RequestsFor(kApkPath).size(), 1u);
    // Then the phone is linked: the installer goes, the link progress asks the phone.
    EXPECT_TRUE(Gone(installer, 10000));
    ASSERT_TRUE(phone.WaitRequests(1, 30000));
    EXPECT_TRUE(PhoneSectionShown(program));
}

// A phone dials the WiFi listener and links; it dials again while its first
// link still looks alive (the app restarted): the newcomer from the linked
// phone's own address is the link, asked for its facts. (Another address
// is kept out while the link works: WifiListenerLink in the phone tests,
// where phones of other addresses can be played.)
TEST_F(PhoneLinkProgram, APhoneDiallingTheWifiListenerLinksAndDiallingAgainIsLinkedAnew) {
    FakePhone wifiPhone;
    ASSERT_NO_FATAL_FAILURE(StartLinkedOverWifi(wifiPhone));
    EXPECT_EQ(wifiPhone.Requests()[0].code, "SMS_MOB_MOBINFO");
    std::optional<Ipv4Subnet> subnet = PairingSubnet();
    ASSERT_TRUE(subnet);

    FakePhone again;
    again.Script("SMS_MOB_MOBINFO", Facts("WiFi Phone"));
    ASSERT_TRUE(again.Dial(wifiPort, subnet->address));
    ASSERT_TRUE(again.WaitRequests(1, 60000));
    EXPECT_EQ(again.Requests()[0].code, "SMS_MOB_MOBINFO");
    EXPECT_EQ(wifiPhone.Requests().size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return !program.WaitForWindow(L"正在连接手机", 0); }, 60000));

    // The guide shows the WiFi link.
    uiprobe::Post(program.Main(), WM_COMMAND, IDC_CONNECTION_GUIDE);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(guide);
    auto status = uiprobe::Child(guide, IDC_GUIDE_STATUS);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, L"WIFI已连接");
    uiprobe::Shot(L"guide-wifi-linked");
    auto disconnect = uiprobe::Child(guide, IDC_GUIDE_DISCONNECT);
    EXPECT_TRUE(disconnect->visible);
    // Nothing lies over the tabs: the disconnect button and the status stand above them.
    for (int tab : {IDC_GUIDE_USB_TAB, IDC_GUIDE_WIFI_TAB}) {
        RECT tabRect = uiprobe::Child(guide, tab)->rect, both{};
        EXPECT_FALSE(::IntersectRect(&both, &tabRect, &disconnect->rect)) << tab;
        EXPECT_FALSE(::IntersectRect(&both, &tabRect, &status->rect)) << tab;
    }
    // The USB page's last step names the button under it.
    ASSERT_TRUE(uiprobe::Click(uiprobe::Child(guide, IDC_GUIDE_USB_TAB)->hwnd));
    ASSERT_TRUE(WaitUntil([&] {
        auto step = uiprobe::Child(guide, IDC_GUIDE_STEP);
        return step && step->visible;
    }, 10000)) << uiprobe::Dump(guide);
    EXPECT_TRUE(uiprobe::Child(guide, IDC_GUIDE_DISCONNECT)->visible);
    EXPECT_FALSE(uiprobe::Child(guide, IDC_GUIDE_CONNECT)->visible);
    std::wstring step = uiprobe::Child(guide, IDC_GUIDE_STEP)->text;
    EXPECT_NE(step.find(L"“断开连接”"), std::wstring::npos) << WideToUtf8(step);
    EXPECT_EQ(step.find(L"立即连接"), std::wstring::npos) << WideToUtf8(step);
    uiprobe::Shot(L"guide-usb-page-wifi-linked");
    uiprobe::Click(uiprobe::Child(guide, IDOK)->hwnd);
    EXPECT_TRUE(Gone(guide, 5000));
}

TEST_F(PhoneLinkProgram, ADeviceEventLinksAPhonePluggedInLater) {
    ASSERT_TRUE(program.Start());
    // The start-up attempt asked adb and found nothing.
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") >= 1; }, 60000));
    EXPECT_FALSE(PhoneSectionShown(program));
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n");
    PlugIn(program.Main());
    EXPECT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 60000));
    ASSERT_TRUE(phone.WaitRequests(1, 60000));
}

// adb takes eight seconds over an uninstall from the installed-apps grid:
// the main window answers all the while, and the row's app is gone after.
TEST_F(PhoneLinkProgram, AnUninstallThroughASlowAdbKeepsTheWindowAnswering) {
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n"
                           "when uninstall\noutput success.txt\ndelay 8000\n");
    std::string icon = ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png");
    phone.Script("GAM_APP_INSTALL",
                 FakePhone::Frame(R"({"appname":"Maps","num":1,"leng":")" + std::to_string(icon.size()) +
                                      R"(","apksize":"12MB","location":"phone","packagename":"com.maps","version":"1.0"})",
                                  icon));
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(Gone(link, 60000));
    ASSERT_TRUE(program.Click(IDC_NAV_APP_MANAGEMENT));
    HWND grid = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        grid = FindControl(program.Main(), IDC_MOBILE_INSTALLED_GRID);
        return grid && ::IsWindowVisible(grid);
    }, 30000)) << uiprobe::Dump(program.Main());
    // The first row's uninstall button: the columns before it are 705 pixels wide.
    LPARAM at = MAKELPARAM(725, 25);
    uiprobe::Post(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    uiprobe::Post(grid, WM_LBUTTONUP, 0, at);
    HWND ask = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                      [](HWND d) { return uiprobe::MessageText(d) == L"你确定要卸载Maps？"; });
    ASSERT_TRUE(ask) << uiprobe::Dump(grid);
    uiprobe::PressId(ask, IDYES);
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" uninstall ") == 1; }, 20000));
    // adb takes its time: the window answers all the while, until the uninstall tells its end.
    HWND done = nullptr;
    bool answered = true;
    ASSERT_TRUE(WaitUntil([&] {
        answered = answered && Answers(program.Main());
        done = uiprobe::WaitForDialog(program.ProcessId(), 0,
                                      [](HWND d) { return uiprobe::MessageText(d) == L"Maps已经成功卸载。"; });
        return done != nullptr;
    }, 60000));
    EXPECT_TRUE(answered) << "the window waited on adb";
    uiprobe::PressId(done, IDOK);
}

namespace {

// The installer's parts as the user sees them.
struct InstallerView {
    bool shown = false, cancelOffered = false, retryOffered = false;
    std::wstring status;   // the percentage while it works, a failure's reason after
};

InstallerView LookAt(HWND installer) {
    InstallerView view;
    view.shown = ::IsWindowVisible(installer) != FALSE;
    auto cancel = uiprobe::Child(installer, IDC_PSUITE_CANCEL);
    auto retry = uiprobe::Child(installer, IDC_PSUITE_RETRY);
    auto status = uiprobe::Child(installer, IDC_PSUITE_PERCENT);
    view.cancelOffered = cancel && cancel->visible;
    view.retryOffered = retry && retry->visible;
    if (status && status->visible) view.status = status->text;
    return view;
}

// The guide's state: its status text and whether it offers to connect.
std::pair<std::wstring, bool> GuideState(const ProgramUnderTest& program) {
    uiprobe::Post(program.Main(), WM_COMMAND, IDC_CONNECTION_GUIDE);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    if (!guide) return {L"(no guide)", false};
    auto status = uiprobe::Child(guide, IDC_GUIDE_STATUS);
    auto connect = uiprobe::Child(guide, IDC_GUIDE_CONNECT);
    return {status ? status->text : L"", connect && connect->visible};
}

} // namespace

// Cancel while the assistant downloads: the installer goes and so does its
// work (no install, no start), and the phone is not shown as linked, so the
// guide offers to connect it again.
TEST_F(PhoneLinkProgram, CancellingTheAssistantInstallerEndsItsWork) {
    HttpBehavior slow;
    slow.bytesPerSecond = 30000;   // about eight seconds
    server.AddFile(kApkPath, std::string(240000, 'A'), slow);
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput others.txt\n"
                           "when d badging\noutput badging.txt\n"
                           "when install -r\noutput success.txt\n");
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND installer = program.WaitForWindow(L"安装手机助手");
    ASSERT_TRUE(installer);
    ASSERT_TRUE(WaitUntil([&] {
        std::wstring percent = LookAt(installer).status;
        return !percent.empty() && percent != L"0%";
    }, 30000)) << WideToUtf8(LookAt(installer).status);
    ASSERT_TRUE(uiprobe::PressId(installer, IDC_PSUITE_CANCEL));
    EXPECT_TRUE(Gone(installer, 5000));
    EXPECT_TRUE(WaitUntil([&] { return !PhoneSectionShown(program); }, 5000));
    EXPECT_TRUE(program.Visible(IDC_CONTENT_HOST));
    // Long after the download would have ended: nothing was installed or started.
    ::Sleep(12000);
    auto log = program.Tools().Log();
    EXPECT_EQ(Count(log, L"install -r"), 0);
    EXPECT_EQ(Count(log, L"am start"), 0);
    EXPECT_FALSE(::IsWindowVisible(installer));
    auto [status, connectOffered] = GuideState(program);
    EXPECT_EQ(status, L"未连接");
    EXPECT_TRUE(connectOffered);
}

// The phone refuses the assistant: the installer stays, red, with the
// phone's reason and a retry; the guide and the my-phone view agree that
// no phone is linked, and both the guide and the retry try again.
TEST_F(PhoneLinkProgram, AFailedAssistantInstallReadsAsAFailureAndCanBeTriedAgain) {
    server.AddFile(kApkPath, std::string(50000, 'A'));
    program.Tools().File(L"full.txt", "adb: failed to install a.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n");
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput others.txt\n"
                           "when d badging\noutput badging.txt\n"
                           "when install -r\noutput full.txt\nexit 1\n");
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND installer = program.WaitForWindow(L"安装手机助手");
    ASSERT_TRUE(installer);
    auto failed = [&] {
        InstallerView view = LookAt(installer);
        return view.shown && view.retryOffered && !view.cancelOffered && view.status == L"手机存储空间不足";
    };
    ASSERT_TRUE(WaitUntil(failed, 60000)) << WideToUtf8(LookAt(installer).status);
    EXPECT_EQ(Count(program.Tools().Log(), L"am start"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !PhoneSectionShown(program); }, 5000));
    EXPECT_TRUE(program.Visible(IDC_CONTENT_HOST));

    // The guide agrees and connects again: the installer works anew.
    auto [status, connectOffered] = GuideState(program);
    EXPECT_EQ(status, L"未连接");
    ASSERT_TRUE(connectOffered);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(uiprobe::PressId(guide, IDC_GUIDE_CONNECT));
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L"install -r") == 2; }, 60000));
    ASSERT_TRUE(WaitUntil(failed, 30000));
    uiprobe::PressId(guide, IDOK);
    EXPECT_TRUE(Gone(guide, 5000));

    // The installer's own retry does the same.
    ASSERT_TRUE(uiprobe::PressId(installer, IDC_PSUITE_RETRY));
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L"install -r") == 3; }, 60000));
    EXPECT_TRUE(WaitUntil(failed, 30000));
    EXPECT_EQ(server.RequestsFor(kApkPath).size(), 3u);
    // Its close button lets it go.
    ASSERT_TRUE(uiprobe::PressId(installer, IDC_PSUITE_CLOSE));
    EXPECT_TRUE(Gone(installer, 5000));
}

// The phone's name under the column's phone header leads to the my-phone
// view, as the header does.
TEST_F(PhoneLinkProgram, ThePhonesNameLeadsToTheMyPhoneView) {
    program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n");
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(Gone(link, 30000));
    ASSERT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 10000));
    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    ASSERT_TRUE(WaitUntil([&] { return program.Visible(IDC_CONTENT_HOST); }, 10000));
    ASSERT_TRUE(uiprobe::ClickAt(program.Control(IDC_PHONE_PICTURE)));
    EXPECT_TRUE(WaitUntil([&] { return program.Visible(IDC_MY_PHONE_VIEW) && !program.Visible(IDC_CONTENT_HOST); },
                          10000));
}

// Over WiFi a finished download is handed to the phone; when the phone's
// answer says the install failed, the link is gone: the phone is shown
// unlinked and the main window says so.
TEST_F(PhoneLinkProgram, AFailedWifiInstallShowsThePhoneUnlinked) {
    server.AddFile("/wifi.apk", ZipPackage(20000));
    FakePhone wifiPhone;
    ASSERT_NO_FATAL_FAILURE(StartLinkedOverWifi(wifiPhone));

    std::wstring store = L"vqapp://&" + server.Url("/wifi.apk") + L"&wifi.apk&WiFi Game&1.0&com.e2e.wifi/";
    ASSERT_TRUE(program.StartSecond(store));
    auto handedOver = [&] {
        for (const FakePhone::Request& r : wifiPhone.Requests())
            if (r.code == "install_app_xxx") return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(handedOver, 60000));
    // The phone's answer: the install failed (told to the download lists).
    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    HWND grid = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (grid = FindControl(program.Main(), DownloadListWindow::kGridId[0])) != nullptr;
    }, 30000));
    ASSERT_TRUE(uiprobe::Post(::GetParent(grid), WM_WIFI_INSTALL_FAILED));
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 30000, [](HWND d) {
        return uiprobe::MessageText(d).find(L"WIFI连接已断开") != std::wstring::npos;
    });
    ASSERT_TRUE(box);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), program.Main());
    EXPECT_TRUE(WaitUntil([&] { return !PhoneSectionShown(program); }, 20000));
    uiprobe::PressId(box, IDOK);
}

// The phone leaves the WiFi while its install waits for the phone's answer
// (its link ends without a proper close): the program notices without any
// request, the install fails as a failed WiFi install does, with its box,
// and the phone shows unlinked. The phone dialling in again is linked again.
TEST_F(PhoneLinkProgram, ADroppedWifiLinkIsNoticedAndThePhoneLinksAgain) {
    server.AddFile("/wifi.apk", ZipPackage(20000));
    FakePhone wifiPhone;
    ASSERT_NO_FATAL_FAILURE(StartLinkedOverWifi(wifiPhone));
    std::wstring store = L"vqapp://&" + server.Url("/wifi.apk") + L"&wifi.apk&WiFi Game&1.0&com.e2e.wifi/";
    ASSERT_TRUE(program.StartSecond(store));
    ASSERT_TRUE(WaitUntil([&] {
        for (const FakePhone::Request& r : wifiPhone.Requests())
            if (r.code == "install_app_xxx") return true;
        return false;
    }, 60000));

    wifiPhone.Reset();
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 60000, [](HWND d) {
        return uiprobe::MessageText(d).find(L"WIFI连接已断开，发送失败。请重新扫描二维码建立连接。") != std::wstring::npos;
    });
    ASSERT_TRUE(box) << "the dropped link was not noticed";
    EXPECT_TRUE(WaitUntil([&] { return !PhoneSectionShown(program); }, 20000));
    uiprobe::PressId(box, IDOK);

    std::optional<Ipv4Subnet> subnet = PairingSubnet();
    ASSERT_TRUE(subnet);
    FakePhone again;
    again.Script("SMS_MOB_MOBINFO", Facts("WiFi Phone"));
    ASSERT_TRUE(again.Dial(wifiPort, subnet->address));
    ASSERT_TRUE(again.WaitRequests(1, 60000)) << "the phone dialling again is not linked";
    EXPECT_TRUE(WaitUntil([&] { return PhoneSectionShown(program); }, 30000));
}

namespace {

const char kPlugged[] = "when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n";
// What adb says of a phone that is not there, package query included.
const char kUnplugged[] = "when devices\noutput none.txt\nwhen pm list packages\noutput gone.txt\nexit 1\n";

} // namespace

// The phone is unplugged while it links, its facts late: as its link
// begins (the assistant just started), and once its facts were asked for.
// Each time its link dialog goes with it and the main window answers again
// (until now the dialog could count down over a window without a phone, the
// window disabled, for 18.5 s after the unplug), and the facts that come
// after never show.
TEST_F(PhoneLinkProgram, UnpluggedWhileItLinksThePhoneTakesItsLinkDialogAlong) {
    phonefixture::WriteAdbAnswers(program.Tools());
    program.Tools().File(L"gone.txt", "error: no devices/emulators found\r\n");
    // A phone whose every answer of its facts is late.
    const DWORD factsLateMs = 14000;
    FakePhone late;
    ASSERT_TRUE(late.Listen(0));
    late.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Late Phone"), false, false, factsLateMs});
    program.WriteConfig("[system]\r\nforwardport=" + std::to_string(late.Port()) + "\r\nwifiport=" +
                        std::to_string(wifiPort) + "\r\n");
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") >= 1; }, 60000));
    auto linkDialogUp = [&] { return program.WaitForWindow(L"正在连接手机", 0) != nullptr; };
    DWORD lastAsked = ::GetTickCount();
    for (bool factsAsked : {false, true}) {
        SCOPED_TRACE(factsAsked ? "unplugged once its facts were asked for" : "unplugged as its link begins");
        const size_t askedBefore = late.Requests().size();
        const int startsBefore = Count(program.Tools().Log(), L"am start -W");
        program.Tools().Script(kPlugged);
        program.SendDeviceEvent(DBT_DEVICEARRIVAL);
        if (factsAsked) {
            ASSERT_TRUE(program.WaitForWindow(L"正在连接手机", 60000));
            ASSERT_TRUE(late.WaitRequests(askedBefore + 1, 30000));
            lastAsked = ::GetTickCount();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L"am start -W") > startsBefore; }, 60000));
        }
        uiprobe::Shot(factsAsked ? L"unplug-asked-1-linking" : L"unplug-begun-1-linking");
        const int looksBefore = Count(program.Tools().Log(), L" devices");
        program.Tools().Script(kUnplugged);
        late.HangUp();   // adb's forward to the phone goes with it
        program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
        const DWORD unplugged = ::GetTickCount();
        // Once the unplug's look has asked adb, the phone's section goes, and
        // its dialog with it (the link it began may not have shown at all).
        EXPECT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") > looksBefore; }, 20000));
        EXPECT_TRUE(WaitUntil([&] {
            return !PhoneSectionShown(program) && !linkDialogUp() && ::IsWindowEnabled(program.Main()) &&
                   Answers(program.Main());
        }, 3000)) << "the link dialog outlived its phone";
        std::printf("link dialog gone %lu ms after the unplug\n", static_cast<unsigned long>(::GetTickCount() - unplugged));
        EXPECT_TRUE(program.Visible(IDC_CONTENT_HOST));
        uiprobe::Shot(factsAsked ? L"unplug-asked-2-unplugged" : L"unplug-begun-2-unplugged");
    }
    // Past the time the facts come: the gone phone's never show.
    WaitUntil([&] { return ::GetTickCount() - lastAsked > factsLateMs + 3000; }, factsLateMs + 10000);
    EXPECT_EQ(MyPhoneViewModel(program.Main()), L"");
    EXPECT_EQ(::GetFileAttributesW((program.Dir() + L"res\\myphone\\Late Phone").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(PhoneSectionShown(program));
    EXPECT_FALSE(linkDialogUp());
    EXPECT_TRUE(::IsWindowEnabled(program.Main()));
    uiprobe::Shot(L"unplug-3-after-the-late-facts");
}

// The phone is unplugged and plugged in three times, then stays. Each
// time it leaves between the look that finds it and the package query
// that follows (adb lists it, then says it has no device), and is back
// 0.3 s after that query: a query that failed so decides nothing, no
// installer comes over a phone that has the assistant, and the last plug
// leaves it linked.
TEST_F(PhoneLinkProgram, AFlappingPhoneEndsLinkedWithoutAnInstaller) {
    phonefixture::WriteAdbAnswers(program.Tools());
    program.Tools().File(L"gone.txt", "error: no devices/emulators found\r\n");
    program.Tools().Script(kPlugged);
    ASSERT_TRUE(program.CopyPictures());
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(Gone(link, 30000));
    ASSERT_TRUE(WaitUntil([&] { return MyPhoneViewModel(program.Main()) == L"Pixel Test"; }, 20000));

    bool installerSeen = false;
    auto watch = [&] {
        if (program.WaitForWindow(L"安装手机助手", 0)) {
            if (!installerSeen) uiprobe::Shot(L"flap-installer");
            installerSeen = true;
        }
    };
    auto queriesEnded = [&] {
        int ended = 0;
        for (const std::string& e : program.Tools().Events()) ended += e == "end shell pm list packages";
        return ended;
    };
    const char kLeaving[] = "when devices\noutput devices.txt\nwhen pm list packages\noutput gone.txt\nexit 1\n";
    for (int pair = 0; pair < 3; ++pair) {
        int queries = queriesEnded();
        program.Tools().Script(kLeaving);
        phone.HangUp();   // adb's forward to the phone goes with it
        program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
        WaitUntil([&] { watch(); return queriesEnded() > queries; }, 15000);
        WaitUntil([&] { watch(); return false; }, 300);
        program.Tools().Script(kPlugged);
        program.SendDeviceEvent(DBT_DEVICEARRIVAL);
        WaitUntil([&] { watch(); return false; }, 300);
    }
    // Settled: adb is asked nothing more for several seconds.
    size_t asked = 0;
    DWORD quietSince = ::GetTickCount();
    ASSERT_TRUE(WaitUntil([&] {
        watch();
        size_t now = program.Tools().Log().size();
        if (now != asked) {
            asked = now;
            quietSince = ::GetTickCount();
        }
        return ::GetTickCount() - quietSince > 6000 && !program.WaitForWindow(L"正在连接手机", 0);
    }, 120000));
    uiprobe::Shot(L"flap-settled");
    EXPECT_FALSE(installerSeen) << "an installer came over a phone that has the assistant";
    EXPECT_TRUE(server.RequestsFor(kApkPath).empty());
    EXPECT_EQ(Count(program.Tools().Log(), L"install -r"), 0);
    EXPECT_TRUE(PhoneSectionShown(program)) << "the last plug left the phone unlinked";
    bool factsShown = WaitUntil([&] { return MyPhoneViewModel(program.Main()) == L"Pixel Test"; }, 20000);
    EXPECT_TRUE(factsShown) << WideToUtf8(MyPhoneViewModel(program.Main()));
    if (!factsShown) {
        for (const std::wstring& line : program.Tools().Log()) std::printf("adb: %s\n", WideToUtf8(line).c_str());
        for (const FakePhone::Request& r : phone.Requests()) std::printf("phone: %s\n", r.code.c_str());
        std::printf("connections %d\n", phone.Connections());
    }
}
