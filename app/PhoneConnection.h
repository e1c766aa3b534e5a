#pragma once
// How the main window learns that a phone is linked, by USB through adb or
// over WiFi through the listener, and how it shows it.
//
// Locking: ConnectLock serialises the USB attempts; it is only ever taken by
// worker threads, which never send to the user-interface thread (they post),
// so the user-interface thread never waits on it. Every window change runs
// on the user-interface thread. An attempt that finds a link made meanwhile
// by another thread leaves it alone, and a working link is never replaced
// by a newcomer.
#include <windows.h>

class CAdbTool;

namespace PhoneConnection {

// The slots of the main window (MainServices).
void StartWifiListener(HWND main);
void StartStartupConnect(HWND main);
void OnDeviceChange(HWND main, WPARAM event, LPARAM data);
void OnUsbDeviceReady(HWND main, WPARAM assistantInstalled);
void OnUsbLinkGone(HWND main);
void OnPhoneLinked(HWND main);
void ShowConnected(HWND main);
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
