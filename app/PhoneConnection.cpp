#include "PhoneConnection.h"
#include <dbt.h>
#include <memory>
#include <thread>
#include "AdbTool.h"
#include "GuiderConnDlg.h"
#include "KorvessaDlg.h"
#include "LinkDlg.h"
#include "Lock.h"
#include "MainMessages.h"
#include "MainNavigation.h"
#include "MobileDlg.h"
#include "ModulePath.h"
#include "MyPhoneDlg.h"
#include "PhoneAgent.h"
#include "PhoneSession.h"
#include "PhonePicture.h"
#include "ProductName.h"
#include "PSuiteDlg.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "SysCompat.h"
#include "WifiLinkListener.h"
#include "resource.h"

namespace PhoneConnection {
namespace {

CriticalSection ConnectLock;
const wchar_t kAuthoriseText[] = L"请打开手机确认授权，授权后才可以正常使用手机管理功能。";
const wchar_t kWifiCapture[] = L"res\\myphone\\wz_wifi_default_phone.png";
constexpr DWORD kPollBudgetMs = 3000;
constexpr DWORD kDeviceSettleMs = 1000;

unsigned short PortSetting(const wchar_t* key, unsigned short fallback) {
    int value = _wtoi(ConfigRead(key, L"").c_str());
    return value > 0 && value < 65536 ? static_cast<unsigned short>(value) : fallback;
}

PhoneLinkState& Link() { return ProgramPhone().link; }

// Asked on the worker: no window of the user-interface thread is involved.
bool AskForAuthorisation() {
    return ::MessageBoxW(nullptr, kAuthoriseText, kProductName,
                         MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND) == IDOK;
}

// Polls adb for an authorised device for up to kPollBudgetMs (the time a box
// is open counts). A phone that waits for consent brings the box back each
// pass; afterOkMs gives the user time to tap "allow" before the next query.
// Stops, without a device, once a WiFi link came up meanwhile.
bool PollForDevice(CAdbTool& adb, DWORD afterOkMs) {
    const ULONGLONG start = TickCount64();
    int state = 0;
    while (!Link().LinkedOverWifi()) {
        if (TickCount64() - start > kPollBudgetMs) return false;
        Sleep(10);
        if (state != -1) state = adb.GetDeviceState();
        if (state == -1 && AskForAuthorisation()) {
            Sleep(afterOkMs);
            state = adb.GetDeviceState();
        }
        if (state == 1) return true;
    }
    return false;
}

// A device was found (ConnectLock held): the adb work happens here on the
// worker, the window work on the user-interface thread.
void ReportDevice(HWND main, CAdbTool& adb) {
    bool installed = adb.IsAssistantInstalled();
    if (installed) adb.StartAssistant();
    ::PostMessageW(main, WM_USB_DEVICE_READY, installed ? 1 : 0, 0);
}

void Detach(std::function<void()> work) { std::thread(std::move(work)).detach(); }

WifiLinkListener& Listener() {
    static WifiLinkListener* listener = new WifiLinkListener;   // lives until the process ends
    return *listener;
}

std::unique_ptr<CPSuiteDlg> g_psuiteDlg;
bool g_linkDialogRunning = false;

// The phone section of the column, the phone's picture and the my-phone
// view come and go with the phone; the view shown keeps the column's light.
void ShowPhoneViews(CkorvessaDlg& dlg, bool show) {
    dlg.ShowPhoneSection(show);
    PhonePicture::ShowOnMain(dlg, show);
    dlg.ShowPhoneView(show ? 0 : kNavAppManagement);
}

} // namespace

unsigned short WifiPort() { return PortSetting(L"wifiport", WifiLinkListener::kDefaultPort); }
unsigned short ForwardPort() { return PortSetting(L"forwardport", CPhoneAgent::kUsbPort); }

bool LinkWorking() {
    if (!Link().Linked()) return false;
    return !Link().OverWifi() || g_phoneAgent.LinkAlive();
}

void StartWifiListener(HWND main) {
    std::optional<Ipv4Subnet> subnet = PairingSubnet();
    if (!subnet || !Listener().Bind(*subnet, WifiPort())) {
        ::OutputDebugStringW(L"WiFi link: the pairing address cannot be listened on");
        return;
    }
    WifiLinkListener::Hooks hooks;
    hooks.linkUp = LinkWorking;
    hooks.linked = [main](SOCKET phone) {
        g_phoneAgent.AttachSocket(phone);
        Link().Set(kPhoneLinked, true);
        ::PostMessageW(main, WM_PHONE_LINKED, 0, 0);
    };
    Listener().Start(hooks);
}

void StartStartupConnect(HWND main) {
    Detach([main] {
        Link().BeginConnect();
        CAdbTool* adb = ProgramPhone().adb;
        bool found = false;
        {
            LockGuard hold(ConnectLock);
            if (adb && adb->StartServer()) {
                int state = adb->GetDeviceState();
                if (state == -1 && AskForAuthorisation()) state = adb->GetDeviceState();
                found = state == 1 && !Link().LinkedOverWifi();
                if (found) ReportDevice(main, *adb);
            }
        }
        if (!found) Link().EndConnect();
    });
}

void OnDeviceChange(HWND main, WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    Detach([main] {
        Sleep(kDeviceSettleMs);   // lets adb see the change
        CAdbTool* adb = ProgramPhone().adb;
        if (!adb) return;
        LockGuard hold(ConnectLock);
        if (Link().LinkedOverWifi()) return;   // a USB event leaves a WiFi link alone
        // The USB link, if any, is re-established from scratch.
        ::PostMessageW(main, WM_USB_LINK_GONE, 0, 0);
        if (PollForDevice(*adb, 500)) ReportDevice(main, *adb);
    });
}

void StartGuideConnect(HWND main, HWND guide) {
    Detach([main, guide] {
        CAdbTool* adb = ProgramPhone().adb;
        bool linked = LinkWorking();
        if (!linked && adb) {
            LockGuard hold(ConnectLock);
            linked = LinkWorking();
            if (!linked && PollForDevice(*adb, 2000)) {
                ReportDevice(main, *adb);
                linked = true;
            }
        }
        ::PostMessageW(guide, WM_GUIDE_CONNECT_RESULT, linked ? 1 : 0, 0);
    });
}

void OnUsbDeviceReady(HWND main, WPARAM assistantInstalled) {
    CAdbTool* adb = ProgramPhone().adb;
    bool ignored = !adb || !adb->deviceConnected || (Link().LinkedOverWifi() && g_phoneAgent.LinkAlive());
    if (ignored) {   // gone again, or a working WiFi link that stays
        Link().EndConnect();
        return;
    }
    ShowConnected(main);
    if (assistantInstalled) {
        OnPhoneLinked(main);
        return;
    }
    // One installer dialog: a phone ready again brings it forward, working
    // anew unless its work still runs.
    if (g_psuiteDlg && ::IsWindow(g_psuiteDlg->m_hWnd)) {
        g_psuiteDlg->Restart();
    } else {
        g_psuiteDlg = std::make_unique<CPSuiteDlg>(CWnd::FromHandle(main));
        g_psuiteDlg->Create(IDD_ASSISTANT_INSTALLER, CWnd::FromHandle(main));
    }
    g_psuiteDlg->ShowWindow(SW_SHOW);
    ::SetForegroundWindow(g_psuiteDlg->m_hWnd);
}

void OnUsbLinkGone(HWND main) {
    // Only a USB link ends here; a WiFi link made meanwhile stays.
    if (Link().LinkedOverWifi()) return;
    ShowDisconnected(main);
}

void OnPhoneLinked(HWND main) {
    if (!Link().Linked()) return;
    CMobileDlg::PhoneLinkChanged();   // the app pages list this phone's apps, not an earlier one's
    if (g_linkDialogRunning) return;
    if (Link().OverWifi()) {
        ::CopyFileW(ProgramPath(kWifiCapture).c_str(), ProgramPath(kScreenshotFile).c_str(), FALSE);
        if (g_mainDlg) ShowPhoneViews(*g_mainDlg, true);
    } else if (CAdbTool* adb = ProgramPhone().adb) {
        // The view shows the capture once it is in, also when that is after the facts.
        Detach([adb, main] {
            if (adb->Screenshot()) ::PostMessageW(main, WM_REFRESH_MY_PHONE_VIEW, 0, 0);
        });
    }
    g_linkDialogRunning = true;
    CLinkDlg dialog(CWnd::FromHandle(main));
    dialog.DoModal();
    g_linkDialogRunning = false;
}

void ShowConnected(HWND) {
    Link().Set(kPhoneLinked, false);
    if (!g_mainDlg) return;
    ShowPhoneViews(*g_mainDlg, true);
    PhonePicture::RefreshOnMain(*g_mainDlg);
}

void ShowDisconnected(HWND main) {
    ::UpdateWindow(main);
    Link().Set(kNoPhone, false);
    g_phoneAgent.Close();
    CMobileDlg::PhoneLinkChanged();
    if (g_myPhoneDlg) g_myPhoneDlg->ClearInfo();
    if (g_mainDlg) ShowPhoneViews(*g_mainDlg, false);
    ::PostMessageW(main, WM_REFRESH_MY_PHONE_VIEW, 0, 0);
    if (CGuiderConnDlg* guide = CGuiderConnDlg::Current()) guide->ShowState();
}

} // namespace PhoneConnection
