#pragma once
// Private messages and timers of the main window, in one place. Threads and
// other windows reach the main window only through these. The download
// lists' notices (WM_SHOW_TOAST, DownloadListHost.h) come here too and are
// not shown.
#include <windows.h>

constexpr UINT WM_PHONE_LINKED = WM_USER + 180;          // a phone is linked: run the link progress
constexpr UINT WM_USB_DEVICE_READY = WM_USER + 181;      // adb sees an authorised device
constexpr UINT WM_REFRESH_PHONE_PANEL = WM_USER + 183;   // redraw the phone picture
constexpr UINT WM_PHONE_UNLINKED = WM_USER + 184;        // the phone client lost its link
// The USB phone may be gone: a device event ends a USB link (not a WiFi one).
constexpr UINT WM_USB_LINK_GONE = WM_APP + 310;
// To the connection guide: its connect attempt ended (wParam 1 linked).
constexpr UINT WM_GUIDE_CONNECT_RESULT = WM_APP + 311;
constexpr UINT WM_UPDATE_FOUND = WM_USER + 202;          // the updater was started
constexpr UINT WM_UPDATE_REFUSED = WM_USER + 203;        // the start's check refused the updater
// From an update check's worker, sent: asks the user (lParam: the question's
// text); answers IDYES or IDNO.
constexpr UINT WM_UPDATE_QUESTION = WM_USER + 204;
constexpr UINT WM_UPDATE_CHECKED = WM_USER + 205;        // the check-for-update command's check ended
constexpr UINT WM_AUTO_LOGIN_DONE = WM_USER + 324;       // the start-up login ended; lParam: its outcome
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 301;           // the tray icon's mouse messages

// Lights the current navigation item again once a click that did not
// change the page has finished (the clicked button lights itself).
constexpr UINT WM_RESTORE_NAV_LIGHT = WM_APP + 2;

// Opens the APK installer for the .apk path a later start forwarded.
constexpr UINT WM_OPEN_APK_INSTALLER = WM_APP + 3;

// The my-phone view shows the phone's facts, storage and screen afresh
// (after a link's facts arrived, or once the link is gone).
constexpr UINT WM_REFRESH_MY_PHONE_VIEW = WM_APP + 4;

// Refreshes the phone picture while a phone is linked.
constexpr UINT_PTR PHONE_PANEL_TIMER = 88;
constexpr UINT kPhonePanelPeriodMs = 500;
