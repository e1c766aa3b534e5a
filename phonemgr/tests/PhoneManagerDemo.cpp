// Shows the main window on the phone manager's pages with a fake phone, for
// screenshots: phone_manager_demo.exe [seconds] [page]
//   page: installed (default), updatable, album, music, failed, slow (the list
//   takes 20 seconds: the busy indicator), relink (a phone plugged in shows
//   its album; unplugged, another phone plugged in whose facts come 30
//   seconds late; the album is shown again meanwhile)
// The fake phone answers with a few apps (with icons), updates, pictures
// and songs; adb is the test suite's fake. The stage reached is written to
// phone_manager_demo.txt beside the program.
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>
#include <functional>
#include <string>
#include "AdbTool.h"
#include "CxImage.h"
#include "FakePhone.h"
#include "FakePhoneScript.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "MainNavigation.h"
#include "MainServices.h"
#include "TabNavDialog.h"
#include "MobileDlg.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneSession.h"
#include "PhoneLock.h"
#include "ProgramSetup.h"
#include "TextConvert.h"
#include "ThreadPool.h"
#include "WinApp.h"
#include "resource.h"

namespace {

CWinApp demoApp;

// Builds a size × size square in color with a centred disc in mark and returns the PNG-encoded
// bytes as a string.
std::string Png(int size, COLORREF color, COLORREF mark) {
    CxImage picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A pixel is in the disc when its squared distance from the centre is below size²/9,
            // so the radius is about size/3: for 48, 48²/9 is 256, a radius of 16.
            bool inside = (x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 9;
            COLORREF c = inside ? mark : color;
            // RGBQUAD takes blue first, so the COLORREF channels are put in reverse order; alpha
            // 255 makes every pixel opaque.
            picture.SetPixelColor(x, y, RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 255});
        }
    std::vector<uint8_t> bytes;
    picture.Encode(bytes, CXIMAGE_FORMAT_PNG);
    return std::string(bytes.begin(), bytes.end());
}

// Scripts the fake phone's answers to the installed-app, updatable-app, album and music requests;
// pauseMs delays the installed-app answer, and album false leaves the album unscripted.
void ScriptPhone(FakePhone& phone, DWORD pauseMs, bool album = true) {
    const char* apps[][4] = {{"微信", "com.tencent.mm", "8.0.1", "212MB"}, {"支付宝", "com.eg.android.AlipayGphone", "10.5", "156MB"},
                             {"王者荣耀", "com.tencent.tmgp.sgame", "3.81", "1.9GB"}, {"地图", "com.autonavi.minimap", "12.1", "98MB"},
                             {"记事本", "com.example.notes", "2.3", "4MB"}, {"天气", "com.example.weather", "5.0", "12MB"}};
    const COLORREF colors[] = {RGB(7, 193, 96), RGB(22, 119, 255), RGB(200, 60, 40), RGB(30, 150, 230), RGB(240, 180, 20), RGB(90, 170, 240)};
    std::string replies;
    // num counts down across the six replies, 6 for the first and 1 for the last.
    int left = 6;
    for (int i = 0; i < 6; ++i) {
        std::string icon = Png(48, colors[i], RGB(255, 255, 255));
        // leng carries the byte size of the icon sent in the same frame; location alternates
        // between the two storage names by index parity.
        std::string json = "{\"appname\":\"" + WideToAnsi(Utf8ToWide(apps[i][0])) + "\",\"num\":" + std::to_string(left--) +
                           ",\"leng\":\"" + std::to_string(icon.size()) + "\",\"apksize\":\"" + apps[i][3] +
                           "\",\"location\":\"" + WideToAnsi(i % 2 ? L"SD卡" : L"手机内存") + "\",\"packagename\":\"" +
                           apps[i][1] + "\",\"version\":\"" + apps[i][2] + "\"}";
        replies += FakePhone::Frame(json, icon);
    }
    // All six frames are joined into one answer to a single request, sent after pauseMs (20000 for
    // the slow page).
    phone.Script("GAM_APP_INSTALL", FakePhone::Answer{replies, false, false, pauseMs});
    std::string items;
    for (int i = 0; i < 3; ++i) {
        if (!items.empty()) items += ",";
        // The first three apps are offered as updatable, each going to version 9.9, with token and
        // id taken from the index.
        items += "{\"name\":\"" + WideToAnsi(Utf8ToWide(apps[i][0])) + "\",\"version1\":\"" + apps[i][2] +
                 "\",\"version2\":\"9.9\",\"size\":\"" + apps[i][3] + "\",\"token\":\"t" + std::to_string(i) +
                 "\",\"id\":\"" + std::to_string(i) + "\",\"imageUrl\":\"http://127.0.0.1:9/i.png\",\"packagename\":\"" +
                 apps[i][1] + "\"}";
    }
    phone.Script("GAM_APP_UPDATBL", FakePhone::Frame("[" + items + "]"));
    std::string pictures;
    for (int i = 0; i < 12; ++i) {
        if (!pictures.empty()) pictures += ",";
        pictures += "{\"url\":\"/sdcard/DCIM/IMG_" + std::to_string(i) + ".jpg\",\"title\":\"IMG_" + std::to_string(i) + ".jpg\",\"count\":1}";
    }
    if (album) phone.Script("GET_PIC_NO_DATA", FakePhone::Frame("[" + pictures + "]"));
    // One answer per picture is queued for the album request, each sent after 250 ms; the pictures
    // cycle through the six icon colours.
    for (int i = 0; album && i < 12; ++i) {
        std::string picture = Png(150, colors[i % 6], RGB(250, 250, 250));
        phone.Script("PMV_MOB_ALBUMES", FakePhone::Answer{FakePhone::Frame("{\"leng\":" + std::string(i == 7 ? "1" : "2") +
                                                                               ",\"title\":\"IMG_" + std::to_string(i) +
                                                                               ".jpg\",\"picsize\":\"" + std::to_string(picture.size()) + "\"}",
                                                                           picture),
                                                          false, false, 250});
    }
    // Two songs, converted to the ANSI code page like the other replies.
    phone.Script("PMV_MOB_MUSICES",
                 FakePhone::Frame(WideToAnsi(L"[{\"title\":\"晴天\",\"time\":\"4:29\",\"artname\":\"周杰伦\",\"album\":\"叶惠美\",\"size\":\"10.3MB\",\"addtime\":\"2024-05-01\",\"url\":\"/sdcard/Music/qingtian.mp3\"},"
                                             L"{\"title\":\"海阔天空\",\"time\":\"5:26\",\"artname\":\"Beyond\",\"album\":\"乐与怒\",\"size\":\"12.4MB\",\"addtime\":\"2024-06-12\",\"url\":\"/sdcard/Music/hktk.mp3\"}]")));
}

// One phone's album: its pictures in its own colour.
void ScriptAlbum(FakePhone& phone, const char* prefix, int count, COLORREF color) {
    // Names the pictures prefix0.jpg, prefix1.jpg and so on, so the two phones' albums can be told
    // apart.
    std::string pictures;
    for (int i = 0; i < count; ++i) {
        if (!pictures.empty()) pictures += ",";
        pictures += std::string("{\"url\":\"/sdcard/DCIM/") + prefix + std::to_string(i) + ".jpg\",\"title\":\"" + prefix +
                    std::to_string(i) + ".jpg\",\"count\":1}";
    }
    phone.Script("GET_PIC_NO_DATA", FakePhone::Frame("[" + pictures + "]"));
    for (int i = 0; i < count; ++i) {
        std::string picture = Png(150, color, RGB(250, 250, 250));
        // leng is 1 on the last picture's answer and 2 on every earlier one.
        phone.Script("PMV_MOB_ALBUMES",
                     FakePhone::Answer{FakePhone::Frame("{\"leng\":" + std::string(i + 1 == count ? "1" : "2") +
                                                            ",\"title\":\"" + prefix + std::to_string(i) +
                                                            ".jpg\",\"picsize\":\"" + std::to_string(picture.size()) + "\"}",
                                                        picture),
                                       false, false, 250});
    }
}

// Overwrites the file each time, so it holds only the latest stage reached.
void Stage(const char* text) {
    WriteFileBytes(GetModuleDir() + L"phone_manager_demo.txt", text);
}

// A USB device event, as Windows sends it when the phone is plugged or unplugged.
void DeviceEvent(HWND main, WPARAM event) {
    // Only the header is filled: its size and the device-interface type. SendMessageW is
    // synchronous, so the main window has handled the event when DeviceEvent returns.
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    header.dbcc_size = sizeof(header);
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::SendMessageW(main, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
}

// Runs the message loop until done returns true or timeoutMs pass; given a done that is always
// false, it becomes a wait that keeps the windows responsive.
void PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD end = ::GetTickCount() + timeoutMs;
    // The signed difference stays correct when GetTickCount wraps past its 32-bit range.
    while (!done() && static_cast<int>(end - ::GetTickCount()) > 0) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Windows get the message first; when WalkPreTranslate returns true it has been
            // handled and is not translated or dispatched.
            if (!CWnd::WalkPreTranslate(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        ::Sleep(10);
    }
}

// Empty while no facts are published, so a comparison with a phone's imei fails until that phone's
// facts arrive.
std::wstring LinkedImei() {
    std::optional<PhoneDeviceInfo> facts = ProgramPhone().facts.Get();
    return facts ? facts->imei : L"";
}

// The page host on the phone manager's album (its app page is not asked for).
void ShowAlbum(CkorvessaDlg& main) {
    // Shows the app-management page and its phone view first; the album is switched to only if the
    // manager dialog instance exists.
    main.PageHost().ShowPage(kPageAppManagement);
    main.ShowPhoneView(kNavAppManagement);
    if (CMobileDlg* manager = CMobileDlg::Instance(0)) manager->OnShowAlbum();
}

// Phone A is plugged in through adb and shows its album; unplugged, phone B
// comes, whose facts take 30 seconds: the my-phone view while it links,
// then its album before and after its facts.
void Relink(CkorvessaDlg& main, FakePhone& phone, FakeTools& tools) {
    // adb answers device and package queries from files, and pull copies the 320-pixel screen
    // picture.
    phonefixture::WriteAdbAnswers(tools);
    tools.File(L"screen.png", Png(320, RGB(60, 60, 70), RGB(240, 200, 40)));
    const std::string plugged = "when devices\noutput devices.txt\nwhen pm list packages\noutput packages.txt\n"
                                "when pull\ncopy screen.png\n";
    // Both imeis include the process id and differ from each other, so LinkedImei tells which
    // phone's facts are the published ones.
    const std::wstring imeiA = L"demoA-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring imeiB = L"demoB-" + std::to_wstring(::GetCurrentProcessId());
    auto facts = [](const std::string& model, const std::wstring& imei) {
        return FakePhone::Frame(R"({"model":")" + model + R"(","imei":")" + WideToAnsi(imei) +
                                R"(","romAll":17179869184,"romUse":8589934592,"sdAll":0,"sdUse":0,"cpu":"demo","system_version":"9"})");
    };
    phone.Script("SMS_MOB_MOBINFO", facts("Phone A", imeiA));
    ScriptAlbum(phone, "A_", 10, RGB(210, 60, 40));
    tools.Script(plugged);
    Stage("linking A");
    DeviceEvent(main, DBT_DEVICEARRIVAL);
    // Waits up to 120 s for phone A's facts to be published.
    PumpUntil([&] { return LinkedImei() == imeiA; }, 120000);
    PumpUntil([] { return false; }, 3000);   // the link dialog goes
    ShowAlbum(main);
    Stage("album A");
    PumpUntil([] { return false; }, 15000);

    // The device query now lists none, so the removal handled next finds no phone.
    tools.Script("when devices\noutput none.txt\n");
    Stage("unplugged");
    DeviceEvent(main, DBT_DEVICEREMOVECOMPLETE);
    PumpUntil([] { return ProgramPhone().link.NoPhone(); }, 60000);
    PumpUntil([] { return false; }, 3000);

    // Phone B's facts are sent after 30000 ms, inside the 60000 ms agent timeout that wmain sets
    // for this page.
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Answer{facts("Phone B", imeiB), false, false, 30000});
    ScriptAlbum(phone, "B_", 3, RGB(40, 90, 220));
    tools.Script(plugged);
    Stage("linking B");
    DeviceEvent(main, DBT_DEVICEARRIVAL);
    // Linked turns true before B's facts arrive, so the album below is shown while LinkedImei is
    // still not imeiB.
    PumpUntil([] { return ProgramPhone().link.Linked(); }, 60000);
    PumpUntil([] { return false; }, 8000);   // the link dialog over the my-phone view
    ShowAlbum(main);
    Stage("album B waiting for its facts");
    PumpUntil([&] { return LinkedImei() == imeiB; }, 90000);
    Stage("album B with its facts");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Defaults: 60 seconds on the installed page.
    int seconds = argc > 1 ? _wtoi(argv[1]) : 60;
    std::wstring page = argc > 2 ? argv[2] : L"installed";
    ::SetCurrentDirectoryW(GetModuleDir().c_str());
    g_threadPool.Create(2);
    FakePhone phone;
    // The relink page scripts no album here because Relink scripts one per phone; the failed page
    // scripts only an installed-app answer whose second field is true.
    if (page == L"relink") ScriptPhone(phone, 0, false);
    else if (page != L"failed") ScriptPhone(phone, page == L"slow" ? 20000 : 0);
    else phone.Script("GAM_APP_INSTALL", FakePhone::Answer{"00000", true});
    // Port 0 lets the listener take any free port; it is read back with Port() when the agent is
    // set up.
    phone.Listen(0);
    FakeTools tools(L"demo");
    // Only the relink page installs the main services, before the main window is created.
    if (page == L"relink") InstallMainServices();   // the phone's link as the program makes it
    CkorvessaDlg main;
    if (!main.Create(IDD_KORVESSA_DIALOG)) return 1;
    main.ShowWindow(SW_SHOW);
    ProgramPhone().adb->SetAdbPath(tools.adbPath);
    g_phoneAgent.SetUsbPort(phone.Port());
    // 60 s for relink, longer than phone B's 30 s delay; 3 s for every other page.
    g_phoneAgent.SetTimeout(page == L"relink" ? 60000 : 3000);
    // end is fixed before Relink runs, so relink time counts against the seconds asked for.
    DWORD end = ::GetTickCount() + seconds * 1000;
    if (page == L"relink") {
        Relink(main, phone, tools);
    } else {
        {   // linked, its facts known
            // The lock is held while g_phoneDevice gets its imei and is published with the value
            // Forget returns, as the linked phone's facts.
            PhoneLockGuard hold;
            g_phoneDevice.imei = L"demo-" + std::to_wstring(::GetCurrentProcessId());
            ProgramPhone().facts.Publish(ProgramPhone().facts.Forget(), g_phoneDevice);
        }
        ProgramPhone().link.connectionState = kPhoneLinked;
        ::SendMessageW(main, WM_COMMAND, page == L"updatable" ? IDC_NAV_UPDATABLE_APPS : IDC_NAV_APP_MANAGEMENT, 0);
        if (CMobileDlg* manager = CMobileDlg::Instance(0)) {
            if (page == L"album") manager->OnShowAlbum();
            if (page == L"music") manager->OnShowMusic();
        }
    }
    // Waits for whatever time is left until end, or 0 if it has already passed; the signed
    // difference keeps a late end from wrapping into a huge wait.
    PumpUntil([] { return false; }, static_cast<int>(end - ::GetTickCount()) > 0 ? end - ::GetTickCount() : 0);
    main.DestroyWindow();
    return 0;
}
