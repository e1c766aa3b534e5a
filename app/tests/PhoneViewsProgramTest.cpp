// The real program with the fake adb and a fake phone: what the phone views
// show is what the phone is. The windows keep their pictures after a file
// dialog picked a file in another folder; the capture shown is the newest;
// a hidden link dialog still fills the my-phone view; an unplugged phone
// leaves empty app pages that say so, and a new link loads them again; a
// long model name fits; a missing adb or aapt is named.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include <cstdlib>
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "FileUtil.h"
#include "GdiPlus.h"
#include "MainMessages.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "PictureHelpers.h"
#include "ProgramUnderTest.h"
#include "StallProbe.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;
using phonefixture::Facts;
using phonefixture::WriteAdbAnswers;

namespace {

const char kLongModel[] = "Model H6 Pro Ultra Edition Turbo X 5G Max";
// The phone's glass where the my-phone view writes what it says of the
// screen (above the words), and the colour of the glass there.
const POINT kGlassPoint{149, 110};
const COLORREF kGlass = RGB(0x2e, 0x31, 0x38);

// One reply per app, each with its icon (a small PNG of the program's pictures).
std::string InstalledApps(const std::vector<std::string>& names, const std::string& icon) {
    std::string replies;
    int left = static_cast<int>(names.size());
    for (const std::string& name : names)
        replies += FakePhone::Frame(R"({"appname":")" + name + R"(","num":)" + std::to_string(left--) +
                                        R"(,"leng":")" + std::to_string(icon.size()) +
                                        R"(","apksize":"12MB","location":"phone","packagename":"com.)" + name +
                                        R"(","version":"1.0"})",
                                    icon);
    return replies;
}

// A phone screen of one colour, as adb pulls it.
std::string Screen(COLORREF colour, int width = 360, int height = 640) {
    std::wstring path = GetTempDir() + L"korvessa-screen-" + std::to_wstring(::GetCurrentProcessId()) + L".png";
    {
        Gdiplus::Bitmap picture(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&picture);
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        g.FillRectangle(&fill, 0, 0, width, height);
        SavePng(&picture, path);
    }
    std::string bytes = ReadFileBytes(path);
    ::DeleteFileW(path.c_str());
    return bytes;
}

HWND FindControl(HWND parent, int id) { return ProgramUnderTest::FindControl(parent, id); }
bool Gone(HWND window, DWORD timeoutMs = 30000) { return ProgramUnderTest::Gone(window, timeoutMs); }

bool Shown(HWND window) { return window && ::IsWindowVisible(window); }

// The my-phone view (the parent of its storage text, an id no other window uses).
HWND MyPhoneView(HWND main) {
    HWND text = FindControl(main, IDC_MP_PHONE_TEXT);
    return text ? ::GetParent(text) : nullptr;
}

std::wstring Text(HWND window) { return window ? uiprobe::Describe(window).text : L""; }

using uiprobe::Near;
using uiprobe::ScreenPixel;

// True when the window shows the picture file at (left, top) at the sample
// points (client coordinates): the picture was loaded and drawn.
bool ShowsPicture(HWND window, const std::wstring& file, int left, int top, const std::vector<POINT>& points) {
    auto picture = LoadPicture(file);
    if (!picture) return false;
    int matched = 0;
    for (POINT p : points) {
        Gdiplus::Color expected;
        picture->GetPixel(p.x - left, p.y - top, &expected);
        matched += Near(ScreenPixel(window, p.x, p.y), RGB(expected.GetR(), expected.GetG(), expected.GetB())) ? 1 : 0;
    }
    return matched * 5 >= static_cast<int>(points.size()) * 4;
}

std::vector<POINT> Band(int y, int from, int to, int step) {
    std::vector<POINT> points;
    for (int x = from; x < to; x += step) points.push_back({x, y});
    return points;
}

BOOL CALLBACK FirstEdit(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (lstrcmpiW(name, L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

int Count(const std::vector<std::wstring>& log, const std::wstring& what) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::wstring& l) { return l.find(what) != l.npos; }));
}

// A message box of the program whose text is `text`; pressed away with OK.
bool AnswerBox(const ProgramUnderTest& program, const std::wstring& text, DWORD timeoutMs = 20000) {
    // The guide's status line may say the same: a box is no guide.
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), timeoutMs, [&](HWND d) {
        return uiprobe::MessageText(d) == text && !::GetDlgItem(d, IDC_GUIDE_STATUS);
    });
    return box && uiprobe::PressId(box, IDOK);
}

class PhoneViewsProgram : public ::testing::Test {
protected:
    PhoneViewsProgram() : program(Utf8ToWide(Name()).substr(0, 12)) {}

    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void SetUp() override {
        ASSERT_TRUE(GdiPlus::Start());
        ASSERT_TRUE(phone.Listen(0));
        program.WriteConfig("[system]\r\nforwardport=" + std::to_string(phone.Port()) +
                            "\r\nwifiport=" + std::to_string(FakePhone::FreePort()) + "\r\n");
        WriteAdbAnswers(program.Tools());
        program.Tools().File(L"red.png", Screen(RGB(220, 30, 30)));
        program.Tools().File(L"green.png", Screen(RGB(30, 200, 60)));
        ASSERT_TRUE(program.CopyPictures());
    }

    // The phone on USB (its serial in the device list `devices`); adb pulls
    // the capture `screen` (a file beside the fake), or fails to when none.
    void PlugIn(const std::string& screen = "red.png", const std::string& devices = "devices.txt") {
        std::string pull = screen.empty() ? "exit 1\n" : "copy " + screen + "\n";
        program.Tools().Script("when devices\noutput " + devices + "\nwhen pm list packages\noutput packages.txt\n"
                               "when uninstall\noutput success.txt\nwhen pull\n" + pull);
    }
    void Unplug() { program.Tools().Script("when devices\noutput none.txt\nwhen uninstall\noutput success.txt\n"); }

    // Starts with the phone (of that model) plugged in and waits until the link dialog is done.
    void StartLinked(const std::string& model = "Pixel Test") {
        phone.Script("SMS_MOB_MOBINFO", Facts(model));
        PlugIn();
        ASSERT_TRUE(program.Start());
        // Linked once the facts are in and the link dialog has gone (it may come and go unseen).
        ASSERT_TRUE(phone.WaitRequests(1, 120000));
        ASSERT_TRUE(WaitUntil([&] {
            HWND view = MyPhoneView(program.Main());
            return Shown(view) && !Text(::GetDlgItem(view, IDC_MP_MODEL)).empty() &&
                   !program.WaitForWindow(L"正在连接手机", 0);
        }, 60000));
    }

    // The app management page, once its grid shows the phone's apps.
    HWND ShowAppManagement() {
        program.Click(IDC_NAV_APP_MANAGEMENT);
        HWND grid = nullptr;
        WaitUntil([&] {
            grid = FindControl(program.Main(), IDC_MOBILE_INSTALLED_GRID);
            return Shown(grid) && Asked("GAM_APP_INSTALL") >= 1;
        }, 60000);
        return grid;
    }

    // What the column and the my-phone view show of the phone: its model in
    // the view, whether the column shows a picture of its name.
    std::wstring ViewModel() { return Text(::GetDlgItem(MyPhoneView(program.Main()), IDC_MP_MODEL)); }
    bool ColumnNamesAPhone() {
        HWND picture = program.Control(IDC_PHONE_PICTURE);
        return Shown(picture) && ::SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
    }

    COLORREF ScreenGlass() { return ScreenPixel(MyPhoneView(program.Main()), kGlassPoint.x, kGlassPoint.y); }
    // Presses the uninstall button of the grid's first row.
    void PressFirstUninstall(HWND grid) {
        LPARAM at = MAKELPARAM(725, 25);   // the columns before it are 705 pixels wide
        uiprobe::Post(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
        uiprobe::Post(grid, WM_LBUTTONUP, 0, at);
    }

    // Requests of a code the phone has had.
    int Asked(const std::string& code) {
        std::vector<FakePhone::Request> requests = phone.Requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const FakePhone::Request& r) { return r.code == code; }));
    }

    ProgramUnderTest program;
    FakePhone phone;
};

} // namespace

// 安装本地应用's file dialog picks a package in another folder (the package
// installer says it cannot read it); afterwards the guide, the link dialog
// and the my-phone view still draw their pictures, and the model's picture
// goes to the program folder.
TEST_F(PhoneViewsProgram, AFileDialogElsewhereLeavesEveryWindowItsPictures) {
    std::string icon = ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png");
    phone.Script("GAM_APP_INSTALL", InstalledApps({"maps"}, icon));
    StartLinked();
    // The next link's facts take a while: its dialog stays up to be looked at.
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Pixel Test"), false, false, 6000});
    HWND grid = ShowAppManagement();
    ASSERT_TRUE(Shown(grid)) << uiprobe::Dump(program.Main());

    std::wstring elsewhere = program.Dir() + L"download\\";
    ::CreateDirectoryW(elsewhere.c_str(), nullptr);
    WriteFileBytes(elsewhere + L"game.apk", "not a package");
    ASSERT_TRUE(uiprobe::Click(FindControl(program.Main(), IDC_MOBILE_INSTALL_LOCAL)));
    HWND dialog = uiprobe::WaitForDialog(program.ProcessId(), 30000, [](HWND d) {
        for (const uiprobe::Control& c : uiprobe::Children(d))
            if (c.className == L"Edit" || c.className == L"ComboBoxEx32" || c.className == L"ComboBox") return true;
        return false;
    });
    ASSERT_TRUE(dialog);
    HWND name = FindControl(dialog, 1152);   // the file name box, or the edit inside its combo box
    if (!name) ::EnumChildWindows(FindControl(dialog, 1148), FirstEdit, reinterpret_cast<LPARAM>(&name));
    ASSERT_TRUE(name) << uiprobe::Dump(dialog);
    std::wstring path = elsewhere + L"game.apk";
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    ASSERT_TRUE(uiprobe::PressId(dialog, IDOK));
    ASSERT_TRUE(Gone(dialog));
    // The package installer says it cannot read the file; its close button lets it go.
    HWND installer = program.WaitForWindow(L"安装应用");
    ASSERT_TRUE(installer);
    EXPECT_TRUE(WaitUntil([&] { return Text(::GetDlgItem(installer, IDC_APK_STATUS)) == L"无法读取此安装包。"; }, 30000))
        << WideToUtf8(Text(::GetDlgItem(installer, IDC_APK_STATUS)));
    ASSERT_TRUE(uiprobe::PressId(installer, IDC_APK_CLOSE));
    ASSERT_TRUE(Gone(installer));

    // The guide.
    uiprobe::Post(program.Main(), WM_COMMAND, IDC_CONNECTION_GUIDE);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(guide);
    EXPECT_TRUE(WaitUntil([&] {
        return ShowsPicture(guide, program.Dir() + L"res\\guider\\lianjiebeijing.png", 0, 0, Band(30, 20, 600, 29));
    }, 10000)) << "the guide's background";
    // The USB page shows a phone (its blue screen, its dark body) linked to a
    // computer (its light screen), and a close button as large as the caption's.
    EXPECT_TRUE(WaitUntil([&] {
        return Near(ScreenPixel(guide, 239, 55 + 160), RGB(0x3a, 0x7b, 0xd5)) &&
               Near(ScreenPixel(guide, 214, 55 + 160), RGB(0x24, 0x27, 0x2d)) &&
               Near(ScreenPixel(guide, 395, 55 + 150), RGB(0xdf, 0xe6, 0xee));
    }, 10000)) << std::hex << ScreenPixel(guide, 239, 215) << " " << ScreenPixel(guide, 214, 215);
    RECT close = uiprobe::Child(guide, IDOK)->rect;
    EXPECT_GE(close.right - close.left, 32);
    EXPECT_GE(close.bottom - close.top, 32);
    uiprobe::Click(uiprobe::Child(guide, IDOK)->hwnd);
    ASSERT_TRUE(Gone(guide));

    // Unplugged and plugged in again (a device event while the same phone
    // stays linked keeps its link): the link dialog and the my-phone view.
    Unplug();
    program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(FindControl(program.Main(), IDC_HEADER_PHONE)); }, 30000))
        << "the phone section goes with the phone";
    PlugIn();
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    EXPECT_TRUE(WaitUntil([&] {
        return ShowsPicture(link, program.Dir() + L"res\\link\\vq_link_bg.png", 0, 0, Band(20, 20, 540, 26));
    }, 10000)) << "the link dialog's background";
    ASSERT_TRUE(Gone(link, 60000));
    HWND view = MyPhoneView(program.Main());
    ASSERT_TRUE(WaitUntil([&] { return Shown(view); }, 10000));
    // The information panel's white and the phone frame's dark border.
    EXPECT_TRUE(WaitUntil([&] {
        return Near(ScreenPixel(view, 300, 60), RGB(255, 255, 255)) && Near(ScreenPixel(view, 45, 200), RGB(0x24, 0x27, 0x2d));
    }, 10000)) << std::hex << ScreenPixel(view, 300, 60) << " " << ScreenPixel(view, 45, 200);
    EXPECT_TRUE(FileExists(program.Dir() + L"res\\myphone\\Pixel Test"));
    EXPECT_FALSE(FileExists(elsewhere + L"res"));
}

// The capture the view shows is the file adb pulled last: at the link (an
// older capture lies on disk) and after each 刷新.
TEST_F(PhoneViewsProgram, TheMyPhoneViewShowsTheNewestCapture) {
    // An earlier run's capture, yellow.
    {
        Gdiplus::Bitmap old(360, 640, PixelFormat32bppARGB);
        Gdiplus::Graphics(&old).Clear(Gdiplus::Color(255, 230, 220, 20));
        ASSERT_TRUE(SavePng(&old, program.Dir() + L"res\\myphone\\wz_test_jietu.png"));
    }
    StartLinked();
    HWND view = MyPhoneView(program.Main());
    ASSERT_TRUE(WaitUntil([&] { return Shown(view); }, 10000));
    const int x = 149, y = 226;   // the middle of the phone's screen
    EXPECT_TRUE(WaitUntil([&] { return Near(ScreenPixel(view, x, y), RGB(220, 30, 30)); }, 20000))
        << "the capture of this link, not the older one: " << std::hex << ScreenPixel(view, x, y);

    PlugIn("green.png");
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(view, IDC_MP_RECAPTURE)));
    EXPECT_TRUE(WaitUntil([&] { return Near(ScreenPixel(view, x, y), RGB(30, 200, 60)); }, 30000))
        << std::hex << ScreenPixel(view, x, y);
    PlugIn("red.png");
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(view, IDC_MP_RECAPTURE)));
    EXPECT_TRUE(WaitUntil([&] { return Near(ScreenPixel(view, x, y), RGB(220, 30, 30)); }, 30000))
        << std::hex << ScreenPixel(view, x, y);
}

// The link dialog hidden at once ("–"): the facts still reach the my-phone view.
TEST_F(PhoneViewsProgram, HidingTheLinkDialogStillFillsTheMyPhoneView) {
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Pixel Test"), false, false, 3000});
    PlugIn();
    ASSERT_TRUE(program.Start());
    HWND link = program.WaitForWindow(L"正在连接手机", 120000);
    ASSERT_TRUE(link);
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(link, IDC_LINK_HIDE)));
    ASSERT_TRUE(Gone(link, 10000));
    ASSERT_TRUE(phone.WaitRequests(1, 30000));
    HWND view = MyPhoneView(program.Main());
    EXPECT_TRUE(WaitUntil([&] { return Text(::GetDlgItem(view, IDC_MP_MODEL)) == L"Pixel Test"; }, 30000))
        << WideToUtf8(Text(::GetDlgItem(view, IDC_MP_MODEL)));
    EXPECT_TRUE(WaitUntil([&] { return Near(ScreenPixel(view, 149, 226), RGB(220, 30, 30)); }, 20000))
        << "the capture, not the unlinked picture: " << std::hex << ScreenPixel(view, 149, 226);
}

// Unplugged while its apps are shown: the page empties and says so, and
// 卸载应用 says that no phone is linked without asking adb. Plugged in again,
// the page asks the phone at once and lists its apps.
TEST_F(PhoneViewsProgram, AnUnpluggedPhoneLeavesAnEmptyPageThatSaysSoAndARelinkFillsIt) {
    std::string icon = ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png");
    phone.Script("GAM_APP_INSTALL", InstalledApps({"maps", "notes"}, icon));
    StartLinked();
    HWND grid = ShowAppManagement();
    ASSERT_TRUE(Shown(grid)) << uiprobe::Dump(program.Main());
    HWND manager = ::GetParent(grid);
    HWND notice = ::GetDlgItem(manager, IDC_MOBILE_LOAD_FAILED);

    Unplug();
    program.SendDeviceEvent(DBT_DEVICEREMOVECOMPLETE);
    ASSERT_TRUE(WaitUntil([&] { return !Shown(grid) && Shown(notice); }, 30000)) << uiprobe::Dump(manager);
    EXPECT_EQ(Text(notice), L"未连接手机：连接手机后，这里列出手机上的应用。");
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(manager, IDC_MOBILE_UNINSTALL)));
    EXPECT_TRUE(AnswerBox(program, L"手机未连接，请先确保手机连接。"));
    EXPECT_EQ(Count(program.Tools().Log(), L" uninstall "), 0);

    int asked = Asked("GAM_APP_INSTALL");
    PlugIn();
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    EXPECT_TRUE(WaitUntil([&] { return Asked("GAM_APP_INSTALL") > asked; }, 60000))
        << "the new link asks for the apps without a refresh";
    HWND link = program.WaitForWindow(L"正在连接手机", 5000);
    if (link) Gone(link, 60000);
    program.Click(IDC_NAV_APP_MANAGEMENT);
    EXPECT_TRUE(WaitUntil([&] { return Shown(grid) && !Shown(notice); }, 30000)) << uiprobe::Dump(manager);
}

// A 40-character model: the column's picture and the view's 型号 fit it.
TEST_F(PhoneViewsProgram, ALongModelNameFitsTheColumnAndTheView) {
    StartLinked(kLongModel);
    HWND view = MyPhoneView(program.Main());
    HWND model = ::GetDlgItem(view, IDC_MP_MODEL);
    ASSERT_TRUE(WaitUntil([&] { return !Text(model).empty(); }, 20000));
    std::wstring shown = Text(model);
    EXPECT_EQ(shown.back(), L'…') << WideToUtf8(shown);
    EXPECT_EQ(Utf8ToWide(kLongModel).rfind(shown.substr(0, shown.size() - 1), 0), 0u);
    std::wstring picture = program.Dir() + L"res\\myphone\\" + Utf8ToWide(kLongModel);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(picture); }, 20000));
    auto drawn = LoadPicture(picture);
    ASSERT_TRUE(drawn);
    EXPECT_LE(drawn->GetWidth(), 160u) << "the column's width";
}

// Without adb\adb.exe the guide names it; without adb\aapt.exe the package
// installer names aapt.exe instead of blaming the package.
TEST_F(PhoneViewsProgram, AMissingToolIsNamed) {
    ASSERT_TRUE(::DeleteFileW(program.Tools().adbPath.c_str()));
    ASSERT_TRUE(program.Start());
    uiprobe::Post(program.Main(), WM_COMMAND, IDC_CONNECTION_GUIDE);
    HWND guide = program.WaitForWindow(L"手机连接向导");
    ASSERT_TRUE(guide);
    const std::wstring missingAdb = L"找不到工具 adb.exe：它应在程序文件夹的 adb 文件夹里。";
    EXPECT_TRUE(WaitUntil([&] { return uiprobe::Child(guide, IDC_GUIDE_STATUS)->text == missingAdb; }, 10000))
        << WideToUtf8(uiprobe::Child(guide, IDC_GUIDE_STATUS)->text);
    // Said across the page in the type of its own words, above the connect button.
    auto status = uiprobe::Child(guide, IDC_GUIDE_STATUS);
    RECT page{};
    ::GetClientRect(guide, &page);
    EXPECT_GE(status->rect.right - status->rect.left, (page.right - page.left) * 3 / 4);
    EXPECT_GE(status->rect.bottom - status->rect.top, 22);
    EXPECT_LE(status->rect.bottom, uiprobe::Child(guide, IDC_GUIDE_CONNECT)->rect.top);
    EXPECT_TRUE(::GetWindowLongPtrW(status->hwnd, GWL_STYLE) & SS_CENTER);
    ASSERT_TRUE(uiprobe::Click(uiprobe::Child(guide, IDC_GUIDE_CONNECT)->hwnd)) << uiprobe::Dump(guide);
    EXPECT_TRUE(AnswerBox(program, missingAdb)) << uiprobe::Dump(guide);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(guide) != FALSE; }, 10000));   // the box has gone
    // The USB page's last step names its connect button. The WiFi page
    // needs no adb: it names none.
    EXPECT_EQ(uiprobe::Child(guide, IDC_GUIDE_STEP) ? uiprobe::Child(guide, IDC_GUIDE_STEP)->text : L"",
              L"3. 点击下方的“立即连接”");
    ASSERT_TRUE(uiprobe::Click(uiprobe::Child(guide, IDC_GUIDE_WIFI_TAB)->hwnd));
    EXPECT_TRUE(WaitUntil([&] { return uiprobe::Child(guide, IDC_GUIDE_STATUS)->text == L"未连接"; }, 10000))
        << WideToUtf8(uiprobe::Child(guide, IDC_GUIDE_STATUS)->text);
    uiprobe::Shot(L"guide-wifi-page-without-adb");
    ASSERT_TRUE(uiprobe::Click(uiprobe::Child(guide, IDC_GUIDE_USB_TAB)->hwnd));
    EXPECT_TRUE(WaitUntil([&] { return uiprobe::Child(guide, IDC_GUIDE_STATUS)->text == missingAdb; }, 10000));
    uiprobe::Click(uiprobe::Child(guide, IDOK)->hwnd);
    ASSERT_TRUE(Gone(guide));

    ASSERT_TRUE(::DeleteFileW(program.Tools().aaptPath.c_str()));
    std::wstring apk = program.Dir() + L"game.apk";
    MakeZip(apk, {{"AndroidManifest.xml", "manifest"}});   // a package, which only aapt could read
    ASSERT_TRUE(program.StartSecond(apk));
    HWND installer = program.WaitForWindow(L"安装应用");
    ASSERT_TRUE(installer);
    EXPECT_TRUE(WaitUntil([&] {
        return Text(::GetDlgItem(installer, IDC_APK_STATUS)) == L"找不到工具 aapt.exe：它应在程序文件夹的 adb 文件夹里。";
    }, 20000)) << WideToUtf8(Text(::GetDlgItem(installer, IDC_APK_STATUS)));
}

// The phone answers its facts eight seconds late, further device events of
// the plug come while it links, and its screen is a full-size capture: the
// phone is linked once (one forward, one start, one connection, one facts
// request) while a probe pings the main window throughout.
TEST_F(PhoneViewsProgram, ASlowPhoneLinksOnceWhileTheWindowAnswersThroughout) {
    program.Tools().File(L"big.png", Screen(RGB(30, 200, 60), 1080, 2340));
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Slow Phone"), false, false, 8000});
    Unplug();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" devices") >= 1; }, 60000));
    uiprobe::StallProbe probe(program.Main());
    ASSERT_TRUE(probe.WaitForAnswer());
    PlugIn("big.png");
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    HWND link = program.WaitForWindow(L"正在连接手机", 60000);
    ASSERT_TRUE(link);
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    ASSERT_TRUE(phone.WaitRequests(1, 60000));
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    EXPECT_TRUE(WaitUntil([&] {
        return ViewModel() == L"Slow Phone" && Near(ScreenGlass(), RGB(30, 200, 60)) && !program.WaitForWindow(L"正在连接手机", 0);
    }, 90000)) << WideToUtf8(ViewModel()) << " " << std::hex << ScreenGlass();
    // How long the window was silent is a figure of benchmarks/link.sh; here
    // it is only recorded.
    double longest = probe.Stop();
    RecordProperty("longest_stall_ms", static_cast<int>(longest));
    auto log = program.Tools().Log();
    EXPECT_EQ(Count(log, L"forward tcp:"), 1);
    EXPECT_EQ(Count(log, L"am start -W"), 1);
    EXPECT_EQ(phone.Connections(), 1);
    EXPECT_EQ(Asked("SMS_MOB_MOBINFO"), 1);
}

// Another phone (another serial) comes while the first is linked: as it
// links, neither the column nor the my-phone view names the first phone,
// and the storage line says the facts are on their way; the new phone's
// name shows once its facts come.
TEST_F(PhoneViewsProgram, AnotherPhoneShowsNoneOfTheFirstPhonesFactsWhileItLinks) {
    StartLinked("Phone A");
    ASSERT_TRUE(WaitUntil([&] { return ColumnNamesAPhone() && ViewModel() == L"Phone A"; }, 20000));
    program.Tools().File(L"other.txt", "List of devices attached\r\nZX1G22BCDF\tdevice\r\n\r\n");
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{Facts("Phone B"), false, false, 6000});
    PlugIn("green.png", "other.txt");
    program.SendDeviceEvent(DBT_DEVICEARRIVAL);
    ASSERT_TRUE(WaitUntil([&] { return Asked("SMS_MOB_MOBINFO") == 2; }, 60000)) << "the new phone is asked";
    HWND view = MyPhoneView(program.Main());
    EXPECT_EQ(ViewModel(), L"");
    EXPECT_FALSE(ColumnNamesAPhone());
    EXPECT_EQ(Text(::GetDlgItem(view, IDC_MP_PHONE_TEXT)), L"  正在读取手机信息……");
    uiprobe::Shot(L"another-phone-linking");
    EXPECT_TRUE(WaitUntil([&] { return ViewModel() == L"Phone B" && ColumnNamesAPhone(); }, 30000))
        << WideToUtf8(ViewModel());
}

// Unplugged without a device event, then an app is uninstalled: adb finds
// no phone, and the program shows the phone unlinked everywhere: the box
// says so, the page no longer lists the phone's apps and the column no
// longer shows the phone.
TEST_F(PhoneViewsProgram, AnUninstallAfterASilentUnplugShowsThePhoneUnlinkedEverywhere) {
    std::string icon = ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png");
    phone.Script("GAM_APP_INSTALL", InstalledApps({"maps", "notes"}, icon));
    StartLinked();
    HWND grid = ShowAppManagement();
    ASSERT_TRUE(Shown(grid)) << uiprobe::Dump(program.Main());
    HWND notice = ::GetDlgItem(::GetParent(grid), IDC_MOBILE_LOAD_FAILED);
    Unplug();
    PressFirstUninstall(grid);
    HWND ask = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                      [](HWND d) { return uiprobe::MessageText(d) == L"你确定要卸载maps？"; });
    ASSERT_TRUE(ask) << uiprobe::Dump(grid);
    uiprobe::PressId(ask, IDYES);
    EXPECT_TRUE(AnswerBox(program, L"手机未连接，请先确保手机连接。"));
    EXPECT_TRUE(WaitUntil([&] {
        return !Shown(grid) && Shown(notice) && !program.Visible(IDC_PHONE_SECTION) && !ColumnNamesAPhone();
    }, 20000)) << uiprobe::Dump(::GetParent(grid));
    EXPECT_EQ(Text(notice), L"未连接手机：连接手机后，这里列出手机上的应用。");
    EXPECT_EQ(Count(program.Tools().Log(), L" uninstall "), 0);
}

// A linked phone's screen cannot be read (adb's pull fails): the view's
// phone screen says so on the phone's glass, not with the picture that
// says no phone is linked.
TEST_F(PhoneViewsProgram, ALinkedPhonesScreenThatCannotBeReadSaysSo) {
    phone.Script("SMS_MOB_MOBINFO", Facts("Pixel Test"));
    PlugIn("");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil([&] { return Count(program.Tools().Log(), L" pull ") >= 1; }, 120000));
    HWND view = MyPhoneView(program.Main());
    ASSERT_TRUE(WaitUntil([&] { return Shown(view) && !program.WaitForWindow(L"正在连接手机", 0); }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return Near(ScreenGlass(), kGlass, 8); }, 20000)) << std::hex << ScreenGlass();
    uiprobe::Shot(L"myphone-screen-unreadable");
}
