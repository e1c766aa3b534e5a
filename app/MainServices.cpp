#include "MainServices.h"
#include "AutoUpdater.h"
#include "Login.h"
#include "LoginDia.h"
#include "GuiderConnDlg.h"
#include "PhoneConnection.h"
#include "PhonePicture.h"
#include "KorvessaDlg.h"
#include "MobileDlg.h"
#include "MyPhoneDlg.h"
#include "PhoneSession.h"

MainServices& Services() {
    static MainServices services;
    return services;
}

namespace {

void InstallAccount(MainServices& s) {
    s.autoLogin = StartAutoLogin;
    s.autoLoginDone = OnAutoLoginDone;
    s.runLogin = [](HWND mainWindow) {
        LoginDia dialog(CWnd::FromHandle(mainWindow), mainWindow);
        dialog.DoModal();
    };
    s.loggedIn = [] { return g_loggedIn.load() == 1; };
}

void InstallUpdateCheck(MainServices& s) {
    s.startUpdateCheck = StartUpdateCheckThread;
    s.checkVersion = CheckVersionNow;
}

} // namespace

// The place where the phone link, the update check and the login plug in.
void InstallMainServices() {
    InstallAccount(Services());
    InstallUpdateCheck(Services());
    MainServices& s = Services();
    // Phone link.
    s.startWifiListener = PhoneConnection::StartWifiListener;
    s.startConnectThread = PhoneConnection::StartStartupConnect;
    s.deviceChanged = PhoneConnection::OnDeviceChange;
    s.usbDeviceReady = PhoneConnection::OnUsbDeviceReady;
    s.phoneLinked = PhoneConnection::OnPhoneLinked;
    s.usbLinkGone = PhoneConnection::OnUsbLinkGone;
    s.wifiLinkLost = PhoneConnection::OnWifiLinkLost;
    s.makePhoneViews = PhoneConnection::MakePhoneViews;
    s.showPhoneSection = PhoneConnection::ShowPhoneSection;
    s.showConnected = PhoneConnection::ShowLinkedPhone;
    s.phoneUnlinked = PhoneConnection::ShowDisconnected;
    s.runConnectionGuide = [](HWND main) { CGuiderConnDlg(CWnd::FromHandle(main)).DoModal(); };
    s.refreshPhonePanel = [](HWND) {
        if (g_mainDlg) PhonePicture::RefreshOnMain(*g_mainDlg);
    };
    // The view's storage refresh asks for the phone picture in turn
    // (WM_REFRESH_PHONE_PANEL), so the two stay separate.
    // The screen follows the link and its captures itself; without a phone
    // it shows none.
    // Facts not known (the phone went, or another came): none of an earlier
    // phone's show.
    s.refreshMyPhoneView = [](HWND) {
        if (g_myPhoneDlg) {
            if (!ProgramPhone().facts.Get()) g_myPhoneDlg->ClearInfo();
            g_myPhoneDlg->RefreshStorage();
            if (ProgramPhone().link.NoPhone()) g_myPhoneDlg->ShowNoPhone();
        }
        CMobileDlg::PhoneFactsChanged();   // a page that waited for the phone's facts
        if (CGuiderConnDlg* guide = CGuiderConnDlg::Current()) guide->ShowState();
    };
}
