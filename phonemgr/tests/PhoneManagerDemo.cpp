// Shows the main window on the phone manager's pages with a fake phone, for
// screenshots: phone_manager_demo.exe [seconds] [page]
//   page: installed (default), updatable, album, music, failed, slow (the list
//   takes 20 seconds: the busy indicator)
// The fake phone answers with a few apps (with icons), updates, pictures
// and songs; adb is the test suite's fake.
#include <windows.h>
#include <shellapi.h>
#include <string>
#include "AdbTool.h"
#include "CxImage.h"
#include "FakePhone.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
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

std::string Png(int size, COLORREF color, COLORREF mark) {
    CxImage picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool inside = (x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 9;
            COLORREF c = inside ? mark : color;
            picture.SetPixelColor(x, y, RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 255});
        }
    std::vector<uint8_t> bytes;
    picture.Encode(bytes, CXIMAGE_FORMAT_PNG);
    return std::string(bytes.begin(), bytes.end());
}

void ScriptPhone(FakePhone& phone, DWORD pauseMs) {
    const char* apps[][4] = {{"微信", "com.tencent.mm", "8.0.1", "212MB"}, {"支付宝", "com.eg.android.AlipayGphone", "10.5", "156MB"},
                             {"王者荣耀", "com.tencent.tmgp.sgame", "3.81", "1.9GB"}, {"地图", "com.autonavi.minimap", "12.1", "98MB"},
                             {"记事本", "com.example.notes", "2.3", "4MB"}, {"天气", "com.example.weather", "5.0", "12MB"}};
    const COLORREF colors[] = {RGB(7, 193, 96), RGB(22, 119, 255), RGB(200, 60, 40), RGB(30, 150, 230), RGB(240, 180, 20), RGB(90, 170, 240)};
    std::string replies;
    int left = 6;
    for (int i = 0; i < 6; ++i) {
        std::string icon = Png(48, colors[i], RGB(255, 255, 255));
        std::string json = "{\"appname\":\"" + WideToAnsi(Utf8ToWide(apps[i][0])) + "\",\"num\":" + std::to_string(left--) +
                           ",\"leng\":\"" + std::to_string(icon.size()) + "\",\"apksize\":\"" + apps[i][3] +
                           "\",\"location\":\"" + WideToAnsi(i % 2 ? L"SD卡" : L"手机内存") + "\",\"packagename\":\"" +
                           apps[i][1] + "\",\"version\":\"" + apps[i][2] + "\"}";
        replies += FakePhone::Frame(json, icon);
    }
    phone.Script("GAM_APP_INSTALL", FakePhone::Answer{replies, false, false, pauseMs});
    std::string items;
    for (int i = 0; i < 3; ++i) {
        if (!items.empty()) items += ",";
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
    phone.Script("GET_PIC_NO_DATA", FakePhone::Frame("[" + pictures + "]"));
    for (int i = 0; i < 12; ++i) {
        std::string picture = Png(150, colors[i % 6], RGB(250, 250, 250));
        phone.Script("PMV_MOB_ALBUMES", FakePhone::Answer{FakePhone::Frame("{\"leng\":" + std::string(i == 7 ? "1" : "2") +
                                                                               ",\"title\":\"IMG_" + std::to_string(i) +
                                                                               ".jpg\",\"picsize\":\"" + std::to_string(picture.size()) + "\"}",
                                                                           picture),
                                                          false, false, 250});
    }
    phone.Script("PMV_MOB_MUSICES",
                 FakePhone::Frame(WideToAnsi(L"[{\"title\":\"晴天\",\"time\":\"4:29\",\"artname\":\"周杰伦\",\"album\":\"叶惠美\",\"size\":\"10.3MB\",\"addtime\":\"2024-05-01\",\"url\":\"/sdcard/Music/qingtian.mp3\"},"
                                             L"{\"title\":\"海阔天空\",\"time\":\"5:26\",\"artname\":\"Beyond\",\"album\":\"乐与怒\",\"size\":\"12.4MB\",\"addtime\":\"2024-06-12\",\"url\":\"/sdcard/Music/hktk.mp3\"}]")));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int seconds = argc > 1 ? _wtoi(argv[1]) : 60;
    std::wstring page = argc > 2 ? argv[2] : L"installed";
    ::SetCurrentDirectoryW(GetModuleDir().c_str());
    g_threadPool.Create(2);
    FakePhone phone;
    if (page != L"failed") ScriptPhone(phone, page == L"slow" ? 20000 : 0);
    else phone.Script("GAM_APP_INSTALL", FakePhone::Answer{"00000", true});
    phone.Listen(0);
    FakeTools tools(L"demo");
    {
        PhoneLockGuard hold;
        g_phoneDevice.imei = L"demo-" + std::to_wstring(::GetCurrentProcessId());
    }
    CkorvessaDlg main;
    if (!main.Create(IDD_KORVESSA_DIALOG)) return 1;
    main.ShowWindow(SW_SHOW);
    ProgramPhone().adb->SetAdbPath(tools.adbPath);
    g_phoneAgent.SetUsbPort(phone.Port());
    g_phoneAgent.SetTimeout(3000);
    ProgramPhone().link.connectionState = kPhoneLinked;
    ::SendMessageW(main, WM_COMMAND, page == L"updatable" ? IDC_NAV_UPDATABLE_APPS : IDC_NAV_APP_MANAGEMENT, 0);
    if (CMobileDlg* manager = CMobileDlg::Instance(0)) {
        if (page == L"album") manager->OnShowAlbum();
        if (page == L"music") manager->OnShowMusic();
    }
    DWORD end = ::GetTickCount() + seconds * 1000;
    while (::GetTickCount() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!CWnd::WalkPreTranslate(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        ::Sleep(10);
    }
    main.DestroyWindow();
    return 0;
}
