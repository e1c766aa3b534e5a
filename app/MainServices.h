#pragma once
// What the main window starts and asks for but does not do itself: the
// threads of the phone link and the update check, the login, the connection
// guide and the phone panel. Each one is a named slot that its owner fills
// before the main window is created (see InstallMainServices in
// MainServices.cpp); an empty slot does nothing.
#include <windows.h>
#include <functional>

// What a version check found.
enum class UpdateCheckResult {
    Failed = 0,          // no answer (no connection, unreadable version text)
    Newest = 1,          // this is the newest version
    UpdateStarted = 2,   // a newer version was found and its installer started
    Declined = 3,        // a newer version was found and the user declined it
    Refused = 4,         // the updater was not started: unsigned, another signer, or older than announced
};

struct MainServices {
    // Start-up threads, each given the main window.
    std::function<void(HWND)> startWifiListener;   // listener on TCP 5152 and its accept thread
    std::function<void(HWND)> startUpdateCheck;    // the one background update check
    std::function<void(HWND)> startConnectThread;  // polls adb for an authorised device

    // The check-for-update command's check; the main window runs it on a worker.
    std::function<UpdateCheckResult(HWND)> checkVersion;
    // Runs the connection guide modally.
    std::function<void(HWND)> runConnectionGuide;

    // Account: logs in at start when the settings ask; runs the login dialog;
    // true while logged in.
    std::function<void(HWND)> autoLogin;
    std::function<void(HWND)> runLogin;
    std::function<bool()> loggedIn;
    // The start-up login's outcome, posted to the main window (WM_AUTO_LOGIN_DONE).
    std::function<void(HWND, LPARAM)> autoLoginDone;

    // Phone link on the main window: device arrival and removal
    // (WM_DEVICECHANGE), the phone panel refresh, and the phone client's
    // lost link.
    std::function<void(HWND, WPARAM, LPARAM)> deviceChanged;
    std::function<void(HWND)> refreshPhonePanel;   // the phone picture only
    std::function<void(HWND)> refreshMyPhoneView;
    std::function<void(HWND)> phoneUnlinked;
    // The phone link's own messages: an authorised USB phone (wParam 1 when
    // the assistant app is on it; lParam the device events its look began
    // at), a linked phone, a USB link that may be
    // gone, a WiFi link that is; and the phone section's click.
    std::function<void(HWND, WPARAM, LPARAM)> usbDeviceReady;
    std::function<void(HWND)> phoneLinked;
    std::function<void(HWND)> usbLinkGone;
    std::function<void(HWND)> wifiLinkLost;   // the WiFi link was found dead
    std::function<void(HWND)> makePhoneViews;   // the my-phone view, made ahead
    std::function<void(HWND, WPARAM)> showPhoneSection;   // the column's phone section follows the link (a step)
    std::function<void(HWND)> showConnected;
};

// The program's slots; filled at start-up, read by the main window.
MainServices& Services();
// Fills the slots with what the program has built so far.
void InstallMainServices();

// Runs a slot when it is filled.
template <class Fn, class... Args>
void RunService(const std::function<Fn>& slot, Args&&... args) {
    if (slot) slot(std::forward<Args>(args)...);
}
