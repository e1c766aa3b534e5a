// The real program's windows as a user meets them, each read back from the
// screen once shown: none stays black, also when the program folder lacks
// its pictures. With KORVESSA_SHOTS set, a watcher outside Wine takes
// screenshots of each step (uiprobe::Shot).
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <cstdlib>
#include <functional>
#include "ContentHost.h"
#include "EmulatorRes.h"
#include "PageAddresses.h"
#include "FakeEmulator.h"
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "FileUtil.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "ProgramUnderTest.h"
#include "StorePagesRes.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

using namespace phonefixture;

std::string OneApp(const std::string& icon) {
    return FakePhone::Frame(R"({"appname":"Maps","num":1,"leng":")" + std::to_string(icon.size()) +
                                R"(","apksize":"12MB","location":"phone","packagename":"com.maps","version":"1.0"})",
                            icon);
}

bool Shown(HWND window) { return window && ::IsWindowVisible(window); }

// The window, just shown: screenshots for the eye, then the screen must show it drawn.
void ExpectDrawn(HWND window, const wchar_t* step) {
    uiprobe::Shot(step);
    EXPECT_TRUE(uiprobe::ShowsDrawn(window, 20000))
        << WideToUtf8(step) << ": black share " << uiprobe::BlackShare(window) << "\n" << WideToUtf8(uiprobe::Dump(window));
}

HWND Box(const ProgramUnderTest& program, const std::function<bool(HWND)>& accept, DWORD timeoutMs = 20000) {
    return uiprobe::WaitForDialog(program.ProcessId(), timeoutMs, accept);
}

// Opens the connection guide from the main window, looks at it and closes it.
void LookAtGuide(const ProgramUnderTest& program, const wchar_t* step) {
    uiprobe::Post(program.Main(), WM_COMMAND, IDC_CONNECTION_GUIDE);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(guide);
    ExpectDrawn(guide, step);
    uiprobe::Click(uiprobe::Child(guide, IDOK)->hwnd);
    ASSERT_TRUE(ProgramUnderTest::Gone(guide));
}

// The same for the settings, opened as the tray menu does.
void LookAtSettings(const ProgramUnderTest& program, const wchar_t* step) {
    uiprobe::Post(program.Main(), WM_COMMAND, ID_TRAY_SETTINGS);
    HWND settings = Box(program, [](HWND d) { return ::GetDlgItem(d, IDC_SETTING_OK) != nullptr; });
    ASSERT_TRUE(settings);
    ExpectDrawn(settings, step);
    uiprobe::PressId(settings, IDC_SETTING_CANCEL);
    ASSERT_TRUE(ProgramUnderTest::Gone(settings));
}

class WindowLooks : public ::testing::Test {
protected:
    WindowLooks() : program(L"looks") {}

    void SetUp() override {
        ASSERT_TRUE(phone.Listen(0));
        program.WriteConfig("[system]\r\nupdateurl=http://127.0.0.1:9/\r\nforwardport=" + std::to_string(phone.Port()) +
                            "\r\nwifiport=" + std::to_string(FakePhone::FreePort()) + "\r\n");
        WriteAdbAnswers(program.Tools());
        ASSERT_TRUE(program.CopyPictures());
    }

    void PlugIn() {
        program.Tools().Script("when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n"
                               "when uninstall\noutput success.txt\n");
    }
    void Unplug() { program.Tools().Script("when devices\noutput none.txt\n"); }

    HWND Page() const { return program.ShownTabPage(); }

    ProgramUnderTest program;
    FakePhone phone;
};

} // namespace

// Without a phone: the main window, the connection guide, the settings, the
// about box, the login, the download manager, a search's result and the app
// management page that asks for a phone.
TEST_F(WindowLooks, EveryWindowWithoutAPhoneIsDrawn) {
    Unplug();
    ASSERT_TRUE(program.Start());
    HWND main = program.Main();
    ExpectDrawn(main, L"main");

    LookAtGuide(program, L"guide");
    LookAtSettings(program, L"settings");

    uiprobe::Post(main, WM_COMMAND, ID_TRAY_ABOUT);
    HWND about = Box(program, [&](HWND d) { return d != main; });
    ASSERT_TRUE(about);
    ExpectDrawn(about, L"about");
    uiprobe::PressId(about, IDOK);
    ASSERT_TRUE(ProgramUnderTest::Gone(about));

    ASSERT_TRUE(program.Click(IDC_NAV_MY_GIFT_PACKS));
    HWND login = Box(program, [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
    ASSERT_TRUE(login);
    ExpectDrawn(login, L"login");
    uiprobe::PressId(login, IDC_LOGIN_CLOSE);
    ASSERT_TRUE(ProgramUnderTest::Gone(login));

    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    ASSERT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageDownloadLists; }, 20000));
    ExpectDrawn(Page(), L"downloads");

    HWND host = program.Control(IDC_CONTENT_HOST);
    ASSERT_TRUE(program.Click(IDC_NAV_HOT_PICKS));
    ASSERT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageHotPicks; }, 20000));
    ::SendMessageW(::GetDlgItem(host, IDC_SEARCH_FIELD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"三国"));
    HWND before = Page();
    uiprobe::ClickAt(::GetDlgItem(host, IDC_SEARCH_PICTURE));
    ASSERT_TRUE(WaitUntil([&] { return Page() && Page() != before; }, 20000));
    ExpectDrawn(main, L"search");

    // The page that asks for a phone (its item comes with a phone).
    uiprobe::Post(main, WM_COMMAND, IDC_NAV_APP_MANAGEMENT);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(guide);
    uiprobe::Click(uiprobe::Child(guide, IDOK)->hwnd);
    ASSERT_TRUE(ProgramUnderTest::Gone(guide));
    ASSERT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageAppManagement; }, 20000));
    ExpectDrawn(Page(), L"apps-no-phone");
}

// With a phone: the link dialog, the my-phone view, the app management page
// and its uninstall question, a file dialog, the guide after it, and the
// page again after the phone was unplugged and linked anew.
TEST_F(WindowLooks, EveryPhoneWindowIsDrawn) {
    std::string icon = ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png");
    phone.Script("GAM_APP_INSTALL", OneApp(icon));
    // The facts take a while: the link dialog stays up to be looked at.
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Pixel Test"), false, false, 10000});
    PlugIn();
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 120000);
    ASSERT_TRUE(link);
    ExpectDrawn(link, L"link");
    ASSERT_TRUE(ProgramUnderTest::Gone(link, 60000));

    HWND text = ProgramUnderTest::FindControl(program.Main(), IDC_MP_PHONE_TEXT);
    HWND view = text ? ::GetParent(text) : nullptr;
    ASSERT_TRUE(WaitUntil([&] { return Shown(view); }, 30000));
    ExpectDrawn(view, L"my-phone");

    ASSERT_TRUE(program.Click(IDC_NAV_APP_MANAGEMENT));
    HWND grid = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        grid = ProgramUnderTest::FindControl(program.Main(), IDC_MOBILE_INSTALLED_GRID);
        return Shown(grid);
    }, 30000));
    ExpectDrawn(::GetParent(grid), L"apps");

    // The first row's uninstall button.
    LPARAM at = MAKELPARAM(725, 25);
    uiprobe::Post(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    uiprobe::Post(grid, WM_LBUTTONUP, 0, at);
    HWND ask = Box(program, [](HWND d) { return uiprobe::MessageText(d) == L"你确定要卸载Maps？"; });
    ASSERT_TRUE(ask);
    ExpectDrawn(ask, L"uninstall-ask");
    uiprobe::PressId(ask, IDNO);
    ASSERT_TRUE(ProgramUnderTest::Gone(ask));

    ASSERT_TRUE(uiprobe::Click(ProgramUnderTest::FindControl(program.Main(), IDC_MOBILE_INSTALL_LOCAL)));
    HWND files = Box(program, [](HWND d) {
        for (const uiprobe::Control& c : uiprobe::Children(d))
            if (c.className == L"Edit" || c.className == L"ComboBoxEx32" || c.className == L"ComboBox") return true;
        return false;
    }, 30000);
    ASSERT_TRUE(files);
    ExpectDrawn(files, L"file-dialog");
    uiprobe::PressId(files, IDCANCEL);
    ASSERT_TRUE(ProgramUnderTest::Gone(files));

    LookAtGuide(program, L"guide-after-files");

    // Unplugged, then linked anew.
    Unplug();
    program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
    ASSERT_TRUE(WaitUntil([&] { return !Shown(grid); }, 30000));
    ExpectDrawn(::GetParent(grid), L"apps-unplugged");
    PlugIn();
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    ExpectDrawn(link, L"relink");
    ASSERT_TRUE(ProgramUnderTest::Gone(link, 60000));
    program.Click(IDC_NAV_APP_MANAGEMENT);
    ASSERT_TRUE(WaitUntil([&] { return Shown(grid); }, 30000));
    ExpectDrawn(::GetParent(grid), L"apps-relinked");
}

namespace {

RECT RectOf(HWND parent, int id) {
    auto control = uiprobe::Child(parent, id);
    return control ? control->rect : RECT{};
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both{};
    return ::IntersectRect(&both, &a, &b) != FALSE;
}

using uiprobe::Near;
using uiprobe::ScreenPixel;

} // namespace

// The column's phone section comes with the phone, its parts side by side;
// an item lit once leaves nothing of its light behind. The my-phone view's
// panels line up: the storage panel under the facts panel and as wide, its
// gauges inside it, the store's cards under the app cards and as wide.
TEST_F(WindowLooks, ThePhoneSectionAndTheMyPhoneViewLineUp) {
    PlugIn();
    phone.Script("SMS_MOB_MOBINFO", Facts("Pixel Test"));
    ASSERT_TRUE(program.Start());
    HWND main = program.Main();
    HWND link = program.WaitForWindow(L"正在连接手机", 120000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(ProgramUnderTest::Gone(link, 60000));
    const int section[] = {IDC_HEADER_PHONE, IDC_PHONE_SECTION, IDC_NAV_APP_MANAGEMENT, IDC_NAV_UPDATABLE_APPS};
    ASSERT_TRUE(WaitUntil([&] {
        for (int id : section)
            if (!program.Visible(id)) return false;
        return true;
    }, 120000)) << WideToUtf8(uiprobe::Dump(main));
    // The header and the phone's item share one place; the items below it stand clear of both.
    RECT header = RectOf(main, IDC_HEADER_PHONE), phoneItem = RectOf(main, IDC_PHONE_SECTION);
    EXPECT_TRUE(::EqualRect(&header, &phoneItem));
    for (int item : {IDC_NAV_APP_MANAGEMENT, IDC_NAV_UPDATABLE_APPS})
        for (int above : {IDC_HEADER_PHONE, IDC_PHONE_SECTION, IDC_NAV_MY_GIFT_PACKS})
            EXPECT_FALSE(Overlap(RectOf(main, item), RectOf(main, above))) << item << " under " << above;
    EXPECT_FALSE(Overlap(RectOf(main, IDC_NAV_APP_MANAGEMENT), RectOf(main, IDC_NAV_UPDATABLE_APPS)));

    // App management lit, then another item: its whole place shows the column again.
    ASSERT_TRUE(program.Click(IDC_NAV_APP_MANAGEMENT));
    ASSERT_TRUE(WaitUntil([&] { return program.LitNavButtons() == std::vector<int>{IDC_NAV_APP_MANAGEMENT}; }, 20000));
    ASSERT_TRUE(program.Click(IDC_NAV_HOT_PICKS));
    ASSERT_TRUE(WaitUntil([&] { return program.LitNavButtons() == std::vector<int>{IDC_NAV_HOT_PICKS}; }, 20000));
    RECT apps = RectOf(main, IDC_NAV_APP_MANAGEMENT);
    const COLORREF column = RGB(0x2e, 0x31, 0x38);
    EXPECT_TRUE(WaitUntil([&] {
        for (int y = apps.top; y < apps.top + 8; ++y)
            if (!Near(ScreenPixel(main, 1, y), column, 8)) return false;
        return true;
    }, 10000)) << std::hex << ScreenPixel(main, 1, apps.top) << " " << ScreenPixel(main, 1, apps.top + 3);
    uiprobe::Shot(L"column-after-apps");

    ASSERT_TRUE(program.Click(IDC_PHONE_SECTION));
    HWND text = ProgramUnderTest::FindControl(main, IDC_MP_PHONE_TEXT);
    HWND view = text ? ::GetParent(text) : nullptr;
    ASSERT_TRUE(WaitUntil([&] { return Shown(view); }, 30000));
    ExpectDrawn(view, L"my-phone-layout");
    RECT client{};
    ::GetClientRect(view, &client);
    // A white panel's left and right edges on the screen along row y, found
    // outwards from x.
    auto panelEdges = [&](int x, int y) {
        auto white = [&](int at) { return Near(ScreenPixel(view, at, y), RGB(255, 255, 255), 6); };
        int left = x, right = x;
        while (left > 0 && white(left - 1)) --left;
        while (right < client.right && white(right)) ++right;
        return std::make_pair(left, right);
    };
    RECT phoneGauge = RectOf(view, IDC_MP_PHONE_GAUGE), cardGauge = RectOf(view, IDC_MP_CARD_GAUGE);
    RECT model = RectOf(view, IDC_MP_MODEL);
    // Rows of the panels where nothing but the panel is drawn: above the
    // gauges, above the model's field.
    auto storage = panelEdges(phoneGauge.right + 4, phoneGauge.top - 3);
    auto facts = panelEdges(model.left, model.top - 6);
    EXPECT_EQ(storage.first, facts.first);
    EXPECT_EQ(storage.second, facts.second);
    EXPECT_GE(client.right - storage.second, 24) << "the storage panel keeps clear of the view's edge";
    for (int id : {IDC_MP_PHONE_GAUGE, IDC_MP_CARD_GAUGE, IDC_MP_PHONE_TEXT, IDC_MP_CARD_TEXT}) {
        RECT r = RectOf(view, id);
        EXPECT_GE(r.left, storage.first + 8) << id;
        EXPECT_LE(r.right, storage.second - 8) << id;
    }
    EXPECT_NEAR(phoneGauge.left - storage.first, storage.second - cardGauge.right, 2) << "the gauges' margins";
    EXPECT_FALSE(Overlap(RectOf(view, IDC_MP_PHONE_TEXT), RectOf(view, IDC_MP_CARD_TEXT)));
    // The store's cards: one row, as tall as the cards above, spanning their width evenly.
    RECT apps1 = RectOf(view, IDC_MP_APP_MANAGEMENT), apps2 = RectOf(view, IDC_MP_UPDATABLE_APPS);
    RECT cards[] = {RectOf(view, IDC_MP_ONLINE_GAMES), RectOf(view, IDC_MP_SINGLE_PLAYER), RectOf(view, IDC_MP_GIFT_PACKS)};
    EXPECT_EQ(cards[0].left, apps1.left);
    EXPECT_EQ(cards[2].right, apps2.right);
    EXPECT_EQ(cards[1].left - cards[0].right, cards[2].left - cards[1].right);
    for (const RECT& card : cards) {
        EXPECT_EQ(card.top, cards[0].top);
        EXPECT_EQ(card.bottom - card.top, apps1.bottom - apps1.top);
        EXPECT_EQ(card.right - card.left, cards[0].right - cards[0].left);
        EXPECT_GT(card.top, apps1.bottom);
    }
}

// The emulator install dialog over the main window, while the plug-in
// downloads the emulator.
TEST(WindowLooksEmulator, TheInstallDialogIsDrawn) {
    ProgramUnderTest program(L"looksemu");
    FakeEmulator emulator(program.Dir() + L"emu\\");
    emulator.AddGame({L"g1", L"101", L"星际远征", L"icon.png", 0x2f80d1});
    ASSERT_TRUE(emulator.Register(HKEY_LOCAL_MACHINE, L"SOFTWARE\\nimbrel\\pavanel"));
    ASSERT_TRUE(::CopyFileW((GetModuleDir() + L"oxbrin_double.dll").c_str(), (program.Dir() + L"oxbrin.dll").c_str(), FALSE));
    // Slow steps: the dialog stays up to be looked at.
    WriteFileBytes(program.Dir() + L"oxbrin_double.script", "0\t0\t0\t3000\n0\t40%\t0\t8000\n5\t101\t100\t1000\n");
    ASSERT_TRUE(program.Start(L"-vqemu", std::wstring(kStoreApiHost) + L"/game.apk"));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : uiprobe::TopWindows(program.ProcessId()))
            if (uiprobe::Describe(window).text == L"安装模拟器") dialog = window;
        return dialog != nullptr;
    }, 30000));
    ExpectDrawn(dialog, L"emulator-install");
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 30000));
}

// A program folder without its pictures (a damaged install): the windows
// that draw a picture as their background show a plain one instead of black.
TEST(WindowLooksWithoutPictures, NoWindowIsBlack) {
    ProgramUnderTest program(L"nopictures");
    ASSERT_TRUE(program.Start());
    ExpectDrawn(program.Main(), L"no-pictures-main");
    LookAtSettings(program, L"no-pictures-settings");
    LookAtGuide(program, L"no-pictures-guide");
}
