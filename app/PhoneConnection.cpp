#include "PhoneConnection.h"
#include <dbt.h>
#include <atomic>
#include <memory>
#include <mutex>
#include "AdbTool.h"
#include "DetachedWork.h"
#include "GuiderConnDlg.h"
#include "InstallAfterDownload.h"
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
#include "PSuiteDlg.h"
#include "ProgramSetup.h"
#include "Settings.h"
#include "SysCompat.h"
#include "WifiLinkListener.h"
#include "WorkerBoxes.h"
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

// A box of the main window, asked in its turn while the worker waits: over
// the connection guide while that is open (the user links the phone there),
// else over the main window once no dialog is open over it.
bool AskForAuthorisation(HWND main) {
    auto owner = [main] {
        HWND guide = CGuiderConnDlg::OpenWindow();
        return guide ? guide : main;
    };
    return WorkerBoxes::Ask(main, kAuthoriseText, MB_OKCANCEL | MB_ICONINFORMATION, owner) == IDOK;
}

// Polls adb for an authorised device for up to kPollBudgetMs (the time a box
// is open counts). A phone that waits for consent brings the box back each
// pass; afterOkMs gives the user time to tap "allow" before the next query.
// Stops, without a device, once a WiFi link came up meanwhile.
bool PollForDevice(HWND main, CAdbTool& adb, DWORD afterOkMs) {
    const ULONGLONG start = TickCount64();
    int state = 0;
    while (!Link().LinkedOverWifi()) {
        if (TickCount64() - start > kPollBudgetMs) return false;
        Sleep(10);
        if (state != -1) state = adb.GetDeviceState();
        if (state == -1 && AskForAuthorisation(main)) {
            Sleep(afterOkMs);
            state = adb.GetDeviceState();
        }
        if (state == 1) return true;
    }
    return false;
}

// The USB phones by serial. The looks for a USB phone (ConnectLock held)
// note the phone they found and the one whose link they started; the
// user-interface thread notes the phone linked and forgets it with the link.
class UsbSerials {
public:
    void Found(const std::wstring& serial) {
        std::lock_guard<std::mutex> hold(lock_);
        found_ = serial;
        linking_ = serial;
    }
    std::wstring FoundLast() const {
        std::lock_guard<std::mutex> hold(lock_);
        return found_;
    }
    std::wstring Linking() const {
        std::lock_guard<std::mutex> hold(lock_);
        return linking_;
    }
    void Linked(const std::wstring& serial) {   // user-interface thread
        std::lock_guard<std::mutex> hold(lock_);
        linked_ = linking_ = serial;
    }
    std::wstring LinkedNow() const {
        std::lock_guard<std::mutex> hold(lock_);
        return linked_;
    }
    void Forget() {   // user-interface thread: no USB link now
        std::lock_guard<std::mutex> hold(lock_);
        linked_.clear();
        linking_.clear();
    }
    // A look found the link gone and told the window so: the link is no
    // longer on its way, whatever the window has yet to do about it.
    void Ending() {
        std::lock_guard<std::mutex> hold(lock_);
        linking_.clear();
    }

private:
    mutable std::mutex lock_;
    std::wstring found_;     // what the last look found
    std::wstring linking_;   // the link made, or reported and on its way
    std::wstring linked_;    // the link made
};
UsbSerials g_usb;

// The link to this USB phone stands, made or on its way: a link is made
// once. Only a link whose socket is known to have failed is made again.
bool UsbLinkStands(const std::wstring& serial, const std::wstring& linkSerial) {
    if (serial.empty() || serial != linkSerial || Link().OverWifi()) return false;
    return !g_phoneAgent.IsConnected() || g_phoneAgent.LinkAlive();
}

// The device events so far (user-interface thread). A look notes the count
// as it begins: a later event brings a look of its own, which alone reports
// (the last plug wins), so a phone that came and went meanwhile is never
// acted on as it was.
std::atomic<unsigned> g_deviceEvents{0};
constexpr int kAssistantAsks = 3;
constexpr DWORD kAssistantAskGapMs = 300;

bool Overtaken(unsigned seen) { return g_deviceEvents.load() != seen; }

// Whether the phone has the assistant, as adb answers for it. A query that
// got no list of packages decides nothing: asked again while the same
// phone is there, the look gives up once it left or another event came.
CAdbTool::Assistant AskForAssistant(CAdbTool& adb, const std::wstring& serial, unsigned seen) {
    CAdbTool::Assistant assistant = adb.CheckAssistant();
    for (int asked = 1; assistant == CAdbTool::Assistant::Unknown && asked < kAssistantAsks; ++asked) {
        Sleep(kAssistantAskGapMs);
        if (Overtaken(seen) || adb.GetDeviceState() != 1 || adb.ReadySerial() != serial) break;
        assistant = adb.CheckAssistant();
    }
    return assistant;
}

// A device was found (ConnectLock held): the adb work happens here on the
// worker, the window work on the user-interface thread. A phone whose link
// stands is left as it is; a look that learnt nothing sure of the phone
// attached now reports nothing.
void ReportDevice(HWND main, CAdbTool& adb, unsigned seen) {
    std::wstring serial = adb.ReadySerial();
    if (UsbLinkStands(serial, g_usb.Linking())) return;
    CAdbTool::Assistant assistant = AskForAssistant(adb, serial, seen);
    if (assistant == CAdbTool::Assistant::Unknown || Overtaken(seen)) return;
    g_usb.Found(serial);
    bool installed = assistant == CAdbTool::Assistant::Installed;
    if (installed) adb.StartAssistant();
    ::PostMessageW(main, WM_USB_DEVICE_READY, installed ? 1 : 0, static_cast<LPARAM>(seen));
}

WifiLinkListener& Listener() {
    static WifiLinkListener* listener = new WifiLinkListener;   // lives until the process ends
    return *listener;
}

std::unique_ptr<CPSuiteDlg> g_psuiteDlg;
bool g_linkDialogRunning = false;
bool g_linkedWhileDialogRan = false;   // another link came while the link dialog ran

// The main window's link dialog, made once and run at each link (anew for
// another main window). It lives as long as the process: its pictures must
// not outlive GDI+.
CLinkDlg* g_linkDialog = nullptr;
CLinkDlg& LinkDialog(HWND main) {
    static HWND owner = nullptr;
    if (!g_linkDialog || owner != main) {
        delete g_linkDialog;
        owner = main;
        g_linkDialog = new CLinkDlg(CWnd::FromHandle(main));
    }
    return *g_linkDialog;
}

// The phone section of the column, the phone's picture and the my-phone
// view come and go with the phone; the view shown keeps the column's light.
// Showing windows is slow under Wine: the view changes first, the column in
// a message of its own, so that the window answers in between.
void ShowPhoneViews(CkorvessaDlg& dlg, bool show) {
    dlg.ShowPhoneView(show ? 0 : kNavAppManagement);
    ::PostMessageW(dlg.m_hWnd, WM_SHOW_PHONE_SECTION, 0, 0);
}

} // namespace

unsigned short WifiPort() { return PortSetting(L"wifiport", WifiLinkListener::kDefaultPort); }
unsigned short ForwardPort() { return PortSetting(L"forwardport", CPhoneAgent::kUsbPort); }

bool LinkWorking() {
    if (!Link().Linked()) return false;
    return !Link().OverWifi() || g_phoneAgent.LinkAlive();
}

// Looking through the adapters for the pairing address takes a while: on a worker.
void StartWifiListener(HWND main) {
    RunDetached([main] {
        std::optional<Ipv4Subnet> subnet = PairingSubnet();
        if (!subnet || !Listener().Bind(*subnet, WifiPort())) {
            ::OutputDebugStringW(L"WiFi link: the pairing address cannot be listened on");
            return;
        }
        WifiLinkListener::Hooks hooks;
        hooks.working = [] {
            using Working = WifiLinkListener::WorkingLink;
            return !LinkWorking() ? Working::None : Link().OverWifi() ? Working::Wifi : Working::Usb;
        };
        hooks.linked = [main](SOCKET phone) {
            g_phoneAgent.AttachSocket(phone);
            ProgramPhone().facts.Forget();   // another phone's link begins: its facts are not this one's
            Link().Set(kPhoneLinked, true);
            ::PostMessageW(main, WM_PHONE_LINKED, 0, 0);
        };
        // A phone that left the network stays silent: its link is seen dead
        // (keep-alive, or a request's time-out) and ends once. Watched only
        // while there is a WiFi link.
        static std::atomic<bool> lostTold{false};
        hooks.watch = [main] {
            bool overWifi = Link().LinkedOverWifi();
            bool lost = overWifi && !g_phoneAgent.LinkAlive();
            if (lost && !lostTold.exchange(true)) ::PostMessageW(main, WM_WIFI_LINK_LOST, 0, 0);
            if (!lost) lostTold = false;
            return overWifi;
        };
        Listener().Start(hooks);
    });
}

void StartStartupConnect(HWND main) {
    // The windows a link shows first are ready by then: their pictures
    // decoded here, the my-phone view made once they are.
    RunDetached([main] {
        CMyPhoneDlg::PrepareAhead();
        CLinkDlg::PrepareAhead();
        ::PostMessageW(main, WM_MAKE_PHONE_VIEWS, 0, 0);
    });
    RunDetached([main] {
        Link().BeginConnect();
        const unsigned seen = g_deviceEvents;
        CAdbTool* adb = ProgramPhone().adb;
        bool found = false;
        {
            LockGuard hold(ConnectLock);
            if (adb && adb->StartServer()) {
                int state = adb->GetDeviceState();
                if (state == -1 && AskForAuthorisation(main)) state = adb->GetDeviceState();
                found = state == 1 && !Link().LinkedOverWifi();
                if (found) ReportDevice(main, *adb, seen);
            }
        }
        if (!found) Link().EndConnect();
    });
}

void OnDeviceChange(HWND main, WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    const unsigned seen = ++g_deviceEvents;
    RunDetached([main, seen] {
        Sleep(kDeviceSettleMs);   // lets adb see the change
        CAdbTool* adb = ProgramPhone().adb;
        if (!adb) return;
        LockGuard hold(ConnectLock);
        if (Link().LinkedOverWifi()) return;   // a USB event leaves a WiFi link alone
        // The phone linked is still there (a phone brings several events):
        // its link stands. Otherwise the USB link, if any, is made anew.
        if (adb->GetDeviceState() == 1 && UsbLinkStands(adb->ReadySerial(), g_usb.Linking())) return;
        g_usb.Ending();
        ::PostMessageW(main, WM_USB_LINK_GONE, 0, 0);
        if (PollForDevice(main, *adb, 500)) ReportDevice(main, *adb, seen);
    });
}

void StartGuideConnect(HWND main, HWND guide) {
    RunDetached([main, guide] {
        const unsigned seen = g_deviceEvents;
        CAdbTool* adb = ProgramPhone().adb;
        bool linked = LinkWorking();
        if (!linked && adb) {
            LockGuard hold(ConnectLock);
            linked = LinkWorking();
            if (!linked && PollForDevice(main, *adb, 2000)) {
                ReportDevice(main, *adb, seen);
                linked = true;
            }
        }
        ::PostMessageW(guide, WM_GUIDE_CONNECT_RESULT, linked ? 1 : 0, 0);
    });
}

void OnUsbDeviceReady(HWND main, WPARAM assistantInstalled, LPARAM seen) {
    CAdbTool* adb = ProgramPhone().adb;
    std::wstring serial = g_usb.FoundLast();
    bool ignored = !adb || !adb->deviceConnected || Overtaken(static_cast<unsigned>(seen)) ||
                   (Link().LinkedOverWifi() && g_phoneAgent.LinkAlive());
    if (ignored) {   // gone again, overtaken by a later event's look, or a working WiFi link that stays
        if (!Link().Linked()) g_usb.Forget();
        Link().EndConnect();
        return;
    }
    if (Link().Linked() && UsbLinkStands(serial, g_usb.LinkedNow())) {   // this phone is linked: once
        g_usb.Linked(serial);
        return;
    }
    // Another phone, or a link that failed: the old link goes with all it showed.
    if (Link().Linked()) ShowDisconnected(main);
    g_usb.Linked(serial);
    ProgramPhone().facts.Forget();
    ShowConnected(main);
    if (assistantInstalled) {   // the link's dialog runs once the phone's views have shown
        ::PostMessageW(main, WM_PHONE_LINKED, 0, 0);
        return;
    }
    // One installer dialog: a phone ready again brings it forward, working
    // anew unless its work still runs. It waits for a box that is up.
    WorkerBoxes::OpenAfterBoxes(main, [main] {
        if (!Link().Linked()) return;   // gone while the box was up
        if (g_psuiteDlg && ::IsWindow(g_psuiteDlg->m_hWnd)) {
            g_psuiteDlg->Restart();
        } else {
            g_psuiteDlg = std::make_unique<CPSuiteDlg>(CWnd::FromHandle(main));
            g_psuiteDlg->Create(IDD_ASSISTANT_INSTALLER, CWnd::FromHandle(main));
        }
        g_psuiteDlg->ShowWindow(SW_SHOW);
        ::SetForegroundWindow(g_psuiteDlg->m_hWnd);
    });
}

void OnUsbLinkGone(HWND main) {
    // Only a USB link ends here; a WiFi link made meanwhile stays, and so
    // does the USB phone adb saw last, when its link stands.
    if (Link().LinkedOverWifi()) return;
    CAdbTool* adb = ProgramPhone().adb;
    if (Link().Linked() && adb && UsbLinkStands(adb->ReadySerial(), g_usb.LinkedNow())) return;
    ShowDisconnected(main);
}

void OnWifiLinkLost(HWND main) {
    if (!Link().LinkedOverWifi() || g_phoneAgent.LinkAlive()) return;   // linked anew meanwhile
    ShowDisconnected(main);
    // What waited for the phone's answer gets none: it failed, and says so.
    FailWaitingWifiInstalls();
}

void OnPhoneLinked(HWND main) {
    if (!Link().Linked()) return;
    CMobileDlg::PhoneLinkChanged();   // the app pages list this phone's apps, not an earlier one's
    if (Link().OverWifi()) {
        ::CopyFileW(ProgramPath(kWifiCapture).c_str(), ProgramPath(kScreenshotFile).c_str(), FALSE);
        if (g_mainDlg) ShowPhoneViews(*g_mainDlg, true);
    }
    // Its screen: the capture is taken on its worker, once the link dialog
    // has shown (its workers would slow the dialog's showing).
    if (g_myPhoneDlg) ::PostMessageW(g_myPhoneDlg->m_hWnd, WM_MYPHONE_LINKED, 0, 0);
    if (g_linkDialogRunning) {   // that dialog's facts may be the earlier phone's: it runs again after
        g_linkedWhileDialogRan = true;
        return;
    }
    g_linkDialogRunning = true;
    do {
        g_linkedWhileDialogRan = false;
        LinkDialog(main).Run();
    } while (g_linkedWhileDialogRan && Link().Linked());
    g_linkDialogRunning = false;
}

// One window per message: the my-phone view, then the link dialog.
void MakePhoneViews(HWND main) {
    if (g_mainDlg && !g_myPhoneDlg) {
        g_mainDlg->MyPhoneView().MakeCurrentPageAhead();
        if (g_myPhoneDlg) ::PostMessageW(main, WM_MAKE_PHONE_VIEWS, 0, 0);
        return;
    }
    LinkDialog(main).Make();
}

// Showing windows is slow under Wine: the picture follows the section in a
// message of its own.
void ShowPhoneSection(HWND main, WPARAM step) {
    if (!g_mainDlg) return;
    bool linked = Link().Linked();
    if (step == 0) {
        g_mainDlg->ShowPhoneSection(linked);
        ::PostMessageW(main, WM_SHOW_PHONE_SECTION, 1, 0);
        return;
    }
    PhonePicture::ShowOnMain(*g_mainDlg, linked);
    PhonePicture::RefreshOnMain(*g_mainDlg);   // an unlinked phone's name goes with it
}

void ShowConnected(HWND) {
    Link().Set(kPhoneLinked, false);
    ShowLinkedPhone(nullptr);
}

void ShowLinkedPhone(HWND) {
    if (!g_mainDlg) return;
    ShowPhoneViews(*g_mainDlg, true);
    PhonePicture::RefreshOnMain(*g_mainDlg);
}

// The link ends at once; the windows follow a part a message, the window
// answering between them and painting each part at its turn: the views
// switch now; the column's phone section, then the phone's picture
// (WM_SHOW_PHONE_SECTION), and the emptying of the my-phone view, hidden by
// then, with the guide's word (WM_REFRESH_MY_PHONE_VIEW) follow.
void ShowDisconnected(HWND main) {
    Link().Set(kNoPhone, false);
    g_usb.Forget();
    g_phoneAgent.Close();
    ProgramPhone().facts.Forget();   // nothing shows this phone's facts any more
    // Its link dialog goes with it: it would hold the main window for a phone
    // that is not there.
    if (g_linkDialogRunning && g_linkDialog) g_linkDialog->End();
    CMobileDlg::PhoneLinkChanged();
    if (g_mainDlg) ShowPhoneViews(*g_mainDlg, false);
    ::PostMessageW(main, WM_REFRESH_MY_PHONE_VIEW, 0, 0);
}

} // namespace PhoneConnection
