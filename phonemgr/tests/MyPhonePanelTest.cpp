// The my-phone panel: facts and gauges from the phone's reply, a new
// capture pulled by adb on a worker and saved as PNG, what the screen says
// while there is no capture, the links.
#include "PhoneWindowFixture.h"
#include "FileUtil.h"
#include "MyPhoneDlg.h"
#include "MyPhoneResource.h"
#include "PhoneAgent.h"
#include "PhoneSession.h"
#include "PictureHelpers.h"
#include "TextConvert.h"
#include "TextFit.h"
#include "UiProbe.h"

namespace {

struct MyPhonePanel : PhoneWindowFixture {
    CWnd host;
    std::unique_ptr<CMyPhoneDlg> panel;
    std::vector<std::string> links;

    void SetUp() override {
        PhoneWindowFixture::SetUp();
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"my phone", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  RECT{0, 0, 862, 602}, nullptr, 0));
        MyPhoneActions actions;
        auto record = [this](const char* name) { return [this, name] { links.push_back(name); }; };
        actions.showConnectionGuide = record("guide");
        actions.showInstalledApps = record("installed");
        actions.showUpdatableApps = record("updatable");
        actions.showOnlineGames = record("online");
        actions.showGiftPacks = record("gifts");
        actions.phoneFactsChanged = record("facts");
        panel = std::make_unique<CMyPhoneDlg>(adb.get(), std::move(actions));
        ASSERT_TRUE(panel->Create(IDD_MY_PHONE, &host));
        panel->MoveWindow(0, 0, 862, 602);
        panel->ShowWindow(SW_SHOW);
        // The panel places its facts' fields a message after it is made.
        ASSERT_TRUE(Pump(10000, [this] {
            RECT field{};
            ::GetWindowRect(panel->GetDlgItem(IDC_MP_MODEL), &field);
            return field.right > field.left;
        }));
    }
    void TearDown() override {
        if (panel) panel->DestroyWindow();
        panel.reset();
        host.DestroyWindow();
        PhoneWindowFixture::TearDown();
    }
    void Facts(const std::string& json) {
        StartPhone();
        phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame(json));
        ASSERT_TRUE(FetchLinkedPhoneFacts());
    }
};

} // namespace

TEST_F(MyPhonePanel, FactsAndGaugesFromThePhone) {
    // 16000 MB phone with 500 MB free; 32 GiB card (beyond 2 GiB in bytes) with 30 GiB free.
    Facts(R"({"romUse":16252928000,"romAll":16777216000,"sdUse":2147483648,"sdAll":34359738368,)"
          R"("model":")" + WideToAnsi(L"小米 4") + R"(","cpu":"Snapdragon 801","system_version":"4.4.4",)"
          R"("ram":"3G","root":"yes","battery":"80%"})");
    panel->RefreshStorage();
    EXPECT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"   手机：16.00G                      剩余：500.00M");
    EXPECT_EQ(panel->StorageLine(IDC_MP_CARD_TEXT), L"   存储卡：32.77G             剩余：30.72G");
    EXPECT_EQ(panel->GaugePos(IDC_MP_PHONE_GAUGE), 220);
    EXPECT_EQ(panel->GaugePos(IDC_MP_CARD_GAUGE), 14);
    EXPECT_EQ(panel->GaugeColor(IDC_MP_PHONE_GAUGE), RGB(122, 198, 86));   // 500 MB free is above 100
    EXPECT_EQ(panel->GaugeColor(IDC_MP_CARD_GAUGE), RGB(122, 198, 86));
    EXPECT_EQ(panel->Fact(IDC_MP_MODEL), L"小米 4");
    EXPECT_EQ(panel->Fact(IDC_MP_SYSTEM), L"4.4.4");
    EXPECT_EQ(panel->Fact(IDC_MP_ROOT), L"yes");
    EXPECT_EQ(panel->Fact(IDC_MP_CPU), L"Snapdragon 801");
    EXPECT_EQ(panel->Fact(IDC_MP_MEMORY), L"3G");
    EXPECT_EQ(panel->Fact(IDC_MP_BATTERY), L"80%");
    EXPECT_EQ(links, std::vector<std::string>{"facts"});
    Shot(panel->m_hWnd, L"myphone-facts");

    panel->ClearInfo();
    EXPECT_EQ(panel->Fact(IDC_MP_MODEL), L"");
}

TEST_F(MyPhonePanel, NearlyFullPhoneKeepsItsColourAndNoTotalShowsAnEmptyGauge) {
    Facts(R"({"romUse":16724787200,"romAll":16777216000,"sdUse":0,"sdAll":0})");   // 15950 of 16000 MB
    panel->RefreshStorage();
    EXPECT_EQ(panel->GaugeColor(IDC_MP_PHONE_GAUGE), RGB(245, 123, 32));
    EXPECT_EQ(panel->GaugeColor(IDC_MP_CARD_GAUGE), RGB(255, 0, 0));
    EXPECT_EQ(panel->GaugePos(IDC_MP_PHONE_GAUGE), 227);
    EXPECT_EQ(panel->GaugePos(IDC_MP_CARD_GAUGE), 0);   // no card: no division by zero
    EXPECT_EQ(panel->StorageLine(IDC_MP_CARD_TEXT), L"  未检测到存储卡");   // a card of size 0 is none

    ProgramPhone().link.connectionState = kNoPhone;
    panel->RefreshStorage();
    EXPECT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"  未检测到手机");
    EXPECT_EQ(panel->StorageLine(IDC_MP_CARD_TEXT), L"  未检测到存储卡");
    EXPECT_EQ(panel->GaugePos(IDC_MP_PHONE_GAUGE), 0);
}

// A phone links after the view said that none was there: until its facts
// come the storage lines say they are being read (or, when they cannot be,
// that they could not be read), never that no phone is there. A look for a
// phone that has found none yet is no phone.
TEST_F(MyPhonePanel, WhileAPhoneLinksTheStorageLinesSayItsFactsAreBeingRead) {
    ProgramPhone().link.connectionState = kNoPhone;
    panel->RefreshStorage();
    ASSERT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"  未检测到手机");

    ProgramPhone().facts.Forget();
    ProgramPhone().link.connectionState = kPhoneLinked;
    panel->PhoneLinked();
    EXPECT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"  正在读取手机信息……");
    EXPECT_EQ(panel->StorageLine(IDC_MP_CARD_TEXT), L"");
    EXPECT_EQ(panel->GaugePos(IDC_MP_PHONE_GAUGE), 0);

    ProgramPhone().facts.Unreadable(ProgramPhone().facts.Link());
    panel->RefreshStorage();
    EXPECT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"  未能读取手机信息");

    ProgramPhone().facts.Forget();
    ProgramPhone().link.connectionState = kConnectBeginning;
    panel->RefreshStorage();
    EXPECT_EQ(panel->StorageLine(IDC_MP_PHONE_TEXT), L"  未检测到手机");
    EXPECT_EQ(panel->StorageLine(IDC_MP_CARD_TEXT), L"  未检测到存储卡");
    ASSERT_TRUE(Pump(20000, [&] { return !panel->CaptureRunning(); }));
}

// adb pulls the capture on a worker; the panel shows it once the worker has
// posted, and saves it as a PNG of the phone's size.
TEST_F(MyPhonePanel, CaptureIsPulledOnAWorkerAndSavedAsPng) {
    tools->File(L"screen.png", ScreenPicture(360, 640));
    tools->Script("when pull\ncopy screen.png\ndelay 300\n");
    panel->Recapture();
    EXPECT_TRUE(panel->CaptureRunning());   // the window is not blocked by adb
    ASSERT_TRUE(Pump(20000, [&] { return panel->HasCapture(); }));
    Shot(panel->m_hWnd, L"myphone-capture");

    std::wstring saved = tools->dir + L"截图.png";
    ASSERT_TRUE(panel->SaveCapture(saved, false));
    auto picture = LoadPicture(saved);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 360u);
    EXPECT_EQ(picture->GetHeight(), 640u);
    EXPECT_EQ(ReadFileBytes(saved).substr(1, 3), "PNG");
    bool pulled = false;
    for (const std::wstring& line : tools->Log()) pulled |= line.find(L"pull /sdcard/screenshot.png") != std::wstring::npos;
    EXPECT_TRUE(pulled);

    // Without a phone the default picture replaces the capture: nothing to save.
    ProgramPhone().link.connectionState = kNoPhone;
    panel->ShowNoPhone();
    EXPECT_FALSE(panel->HasCapture());
    EXPECT_FALSE(panel->SaveCapture(tools->dir + L"none.png", false));
    EXPECT_FALSE(FileExists(tools->dir + L"none.png"));
}

// The capture file is rewritten by every capture: the panel shows the new
// one, never an earlier picture of the same file.
TEST_F(MyPhonePanel, EachCaptureShowsTheNewFile) {
    for (int width : {36, 48, 60}) {
        SCOPED_TRACE(width);
        tools->File(L"screen.png", ScreenPicture(width, 64));
        tools->Script("when pull\ncopy screen.png\n");
        panel->Recapture();
        ASSERT_TRUE(Pump(20000, [&] { return !panel->CaptureRunning() && !panel->ScreenComposing(); }));
        std::wstring saved = tools->dir + L"shown.png";
        ASSERT_TRUE(panel->SaveCapture(saved, false));
        auto shown = LoadPicture(saved);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->GetWidth(), static_cast<UINT>(width));
    }
}

// A model name longer than its field ends in "…", and the field's tooltip
// has it whole; a short one shows as it is, without a tooltip.
TEST_F(MyPhonePanel, ALongModelNameFitsItsFieldWithTheWholeNameInATooltip) {
    const std::wstring model = L"Model H6 Pro Ultra Edition Turbo X 5G Max";
    Facts(R"({"model":")" + WideToAnsi(model) + R"(","cpu":"Snapdragon 801"})");
    panel->RefreshStorage();
    HWND field = panel->GetDlgItem(IDC_MP_MODEL);
    std::wstring shown = panel->Fact(IDC_MP_MODEL);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L'…');
    EXPECT_EQ(model.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0);
    HDC dc = ::GetDC(field);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(field, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(field, dc);
    RECT client{};
    ::GetClientRect(field, &client);
    EXPECT_LE(size.cx, client.right) << "the shown text fits its field";
    EXPECT_EQ(ControlTip(field), model);
    EXPECT_EQ(panel->Fact(IDC_MP_CPU), L"Snapdragon 801");
    EXPECT_EQ(ControlTip(panel->GetDlgItem(IDC_MP_CPU)), L"");
    Shot(panel->m_hWnd, L"myphone-long-model");
}

// The screen says what is true of a linked phone's screen: a capture on its
// way, then one adb could not take, or a file that is no picture, as such;
// without a phone the default picture, and nothing to save.
TEST_F(MyPhonePanel, TheScreenSaysWhatIsTrueOfTheLinkedPhonesScreen) {
    using phonescreen::Screen;
    auto settled = [&] { return !panel->CaptureRunning() && !panel->ScreenComposing(); };
    tools->Script("when pull\nexit 1\ndelay 500\n");
    panel->PhoneLinked();
    EXPECT_EQ(panel->ScreenShown(), Screen::Fetching);
    EXPECT_TRUE(panel->CaptureRunning());
    ASSERT_TRUE(Pump(20000, settled));
    EXPECT_EQ(panel->ScreenShown(), Screen::Unreadable);
    EXPECT_FALSE(panel->HasCapture());
    Shot(panel->m_hWnd, L"myphone-unreadable");

    tools->File(L"screen.png", "no picture");
    tools->Script("when pull\ncopy screen.png\n");
    panel->Recapture();
    ASSERT_TRUE(Pump(20000, settled));
    EXPECT_EQ(panel->ScreenShown(), Screen::Unreadable);

    tools->File(L"screen.png", ScreenPicture(36, 64));
    panel->Recapture();
    ASSERT_TRUE(Pump(20000, settled));
    EXPECT_EQ(panel->ScreenShown(), Screen::Capture);
    EXPECT_TRUE(panel->HasCapture());

    ProgramPhone().link.connectionState = kNoPhone;
    panel->ShowNoPhone();
    EXPECT_EQ(panel->ScreenShown(), Screen::NoPhone);
    EXPECT_FALSE(panel->HasCapture());
}

TEST_F(MyPhonePanel, ClosingDuringACaptureWaitsForItsWorker) {
    tools->File(L"screen.png", ScreenPicture(36, 64));
    tools->Script("when pull\ncopy screen.png\ndelay 1500\n");
    panel->Recapture();
    ASSERT_TRUE(panel->CaptureRunning());
    panel->DestroyWindow();   // joins the worker; its post finds no window
    panel.reset();
    Pump(200);
}

TEST_F(MyPhonePanel, LinksNeedAPhone) {
    ProgramPhone().link.connectionState = kNoPhone;
    ::SendMessageW(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MP_APP_MANAGEMENT, BN_CLICKED), 0);
    ProgramPhone().link.connectionState = kPhoneLinked;
    ::SendMessageW(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MP_APP_MANAGEMENT, BN_CLICKED), 0);
    ::SendMessageW(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MP_UPDATABLE_APPS, BN_CLICKED), 0);
    ::SendMessageW(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MP_ONLINE_GAMES, BN_CLICKED), 0);
    ::SendMessageW(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MP_GIFT_PACKS, BN_CLICKED), 0);
    EXPECT_EQ(links, (std::vector<std::string>{"guide", "installed", "updatable", "online", "gifts"}));

    // Over WiFi a capture is refused with a box, and adb is not asked.
    ProgramPhone().link.linkedOverWifi = 1;
    std::thread answer([] {
        HWND box = uiprobe::WaitForDialog(::GetCurrentProcessId(), 10000);
        if (box) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    panel->Recapture();
    answer.join();
    EXPECT_FALSE(panel->CaptureRunning());
    EXPECT_TRUE(tools->Log().empty());
}
