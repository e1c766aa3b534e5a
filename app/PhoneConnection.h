#pragma once
// How the main window learns that a phone is linked, by USB through adb or
// over WiFi through the listener, and how it shows it.
//
// Locking: ConnectLock serialises the USB attempts; it is only ever taken by
// worker threads, which never send to the user-interface thread (they post),
// so the user-interface thread never waits on it. Every window change runs
// on the user-interface thread, which never waits on adb or the phone. An
// attempt that finds a link made meanwhile by another thread leaves it
// alone; a link is made once: a device event that finds the linked USB phone
// still there leaves its link standing, and a working WiFi link is replaced
// only by its own phone dialling again.
#include <windows.h>

class CAdbTool;

namespace PhoneConnection {

// The slots of the main window (MainServices).
void StartWifiListener(HWND main);
void StartStartupConnect(HWND main);
void OnDeviceChange(HWND main, WPARAM event, LPARAM data);
// A look's report (wParam: the phone has the assistant; lParam: the count
// of device events the look began at).
void OnUsbDeviceReady(HWND main, WPARAM assistantInstalled, LPARAM seen);
void OnUsbLinkGone(HWND main);
// The WiFi link's listener found the link dead: it ends, and an install
// that waited for the phone's answer fails as a failed WiFi install does.
void OnWifiLinkLost(HWND main);
void OnPhoneLinked(HWND main);
// Makes the my-phone view and the link dialog ahead, hidden, one a message:
// a link then only shows them.
void MakePhoneViews(HWND main);
// The column's phone section (step 0), then the phone's picture (step 1),
// show what the link is now (WM_SHOW_PHONE_SECTION, posted when the phone's
// view changed).
void ShowPhoneSection(HWND main, WPARAM step);
// A USB link is made: the phone shows as linked.
void ShowConnected(HWND main);
// Shows the linked phone's views (the phone section's click), the link as it is.
void ShowLinkedPhone(HWND main);
// The link ends everywhere: no window shows the phone or its facts any more.
void ShowDisconnected(HWND main);

// The connection guide's connect button: an attempt on a worker thread that
// reports to the guide window by posting WM_GUIDE_CONNECT_RESULT (wParam 1
// linked, 0 failed) and links the phone through the main window.
void StartGuideConnect(HWND main, HWND guide);

// True while a phone link is up: a USB link, or a WiFi link whose phone has
// not hung up.
bool LinkWorking();

// The listener's port and the USB forward's local port (settings
// "wifiport" and "forwardport"; 5152 and 12580 unless set).
unsigned short WifiPort();
unsigned short ForwardPort();

} // namespace PhoneConnection
