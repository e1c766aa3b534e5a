#include "MainServices.h"
#include "GuiderConnDlg.h"
#include "PhoneConnection.h"
#include "PhonePicture.h"
#include "KorvessaDlg.h"

MainServices& Services() {
    static MainServices services;
    return services;
}

// The place where the phone link, the update check and the login plug in
// once they exist; until then their slots stay empty and the main window
// runs without them.
void InstallMainServices() {
    MainServices& s = Services();
    // Phone link.
    s.startWifiListener = PhoneConnection::StartWifiListener;
    s.startConnectThread = PhoneConnection::StartStartupConnect;
    s.deviceChanged = PhoneConnection::OnDeviceChange;
    s.usbDeviceReady = PhoneConnection::OnUsbDeviceReady;
    s.phoneLinked = PhoneConnection::OnPhoneLinked;
    s.usbLinkGone = PhoneConnection::OnUsbLinkGone;
    s.showConnected = PhoneConnection::ShowConnected;
    s.phoneUnlinked = PhoneConnection::ShowDisconnected;
    s.runConnectionGuide = [](HWND main) { CGuiderConnDlg(CWnd::FromHandle(main)).DoModal(); };
    s.refreshPhonePanel = [](HWND) { if (g_mainDlg) PhonePicture::RefreshOnMain(*g_mainDlg); };
}
