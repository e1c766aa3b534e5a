#pragma once
// Every private window message of the program's own windows and workers, in
// one list from one base, so that no two messages share a number. A new
// message goes at the end of its group. Messages another process sends or
// reads keep fixed numbers and stand apart at the end; the platform kits
// number their own.
#include <windows.h>

enum WindowMessage : UINT {
    kFirstPrivateMessage = WM_APP + 0x100,

    // To the main window.
    WM_PHONE_LINKED = kFirstPrivateMessage,   // a phone is linked: run the link progress
    WM_USB_DEVICE_READY,                      // adb sees an authorised device
    WM_REFRESH_PHONE_PANEL,                   // redraw the phone picture
    WM_PHONE_UNLINKED,                        // the phone client lost its link
    // The USB phone may be gone: a device event ends a USB link (not a WiFi one).
    WM_USB_LINK_GONE,
    WM_UPDATE_FOUND,                          // the updater was started
    WM_UPDATE_REFUSED,                        // the start's check refused the updater
    // A box a worker raised, to show in its turn (WorkerBoxes.h; lParam
    // the request to take over).
    WM_WORKER_BOX,
    WM_UPDATE_CHECKED,                        // the check-for-update command's check ended
    WM_AUTO_LOGIN_DONE,                       // the start-up login ended; lParam: its outcome
    // The column lights the item of what the main window shows: sent by the
    // page host when the page it shows changed (a tab, a search, a page's
    // link) and by a navigation item once its click has run.
    WM_UPDATE_NAV_LIGHT,
    // Acts on the next argument a later start forwarded (the sender has
    // had its answer by then).
    WM_FORWARDED_ARGUMENT,
    // The my-phone view shows the phone's facts, storage and screen afresh
    // (after a link's facts arrived, or once the link is gone).
    WM_REFRESH_MY_PHONE_VIEW,
    // A download list's notice, posted with the address of g_toastInfo (the
    // main window leaves it unshown).
    WM_SHOW_TOAST,
    // The window shows: its services start, a step a message (wParam the
    // step; posted by its start-up, then by each step).
    WM_START_SERVICES,
    // The WiFi link was found dead (the phone left the network): it ends as
    // a failed WiFi install's does.
    WM_WIFI_LINK_LOST,
    // The phone views' pictures are decoded: the my-phone view is made,
    // hidden, before a phone links.
    WM_MAKE_PHONE_VIEWS,
    // The column's phone section and the phone's picture show what the link
    // is by now (a step of its own after the phone's view).
    WM_SHOW_PHONE_SECTION,

    // The main window's dialogs, each from its own worker.
    WM_GUIDE_CONNECT_RESULT,   // the connection guide's connect attempt ended (wParam 1 linked)
    WM_LINK_LOADED,            // the link progress: the device facts are in (or the request failed)
    WM_PSUITE_PROGRESS,        // the assistant installer: wParam the percentage
    WM_PSUITE_FINISHED,        // the assistant installer: the road's result
    WM_PSUITE_STAGE,           // the assistant installer: wParam the stage the road has reached
    WM_LOGIN_DONE,             // the login dialog: the login's end

    // Pages. Sent to a page when the host shows it; wParam 1 when the page
    // should start again from its start address (a click on its navigation item).
    WM_CONTENT_PAGE_SHOWN,
    WM_PAGE_SHOWN,             // the page host to the my-games page each time it shows it
    WM_OPEN_BROWSER,           // a browser control to itself: its page has shown, make the browser (wParam the step)

    // Downloads: posted to a download list when a task's step in the task
    // model changed (wParam: task id); the list reads the task there.
    WM_DOWNLOAD_TASK_CHANGED,
    WM_RELOAD_ACTIVE_LIST,
    WM_RELOAD_FINISHED_LIST,
    // The phone assistant's answer to a WiFi install, sent to the active list window.
    WM_WIFI_INSTALL_DONE,
    WM_WIFI_INSTALL_FAILED,
    // Posted to both list windows: the record of the task (wParam) changed;
    // each list updates that task's rows alone.
    WM_TASK_ROW_CHANGED,
    WM_LIST_RECORDS_READ,      // a list's records read on its worker wait for the list
    WM_REQUEST_ENDED,          // a download request's worker has ended
    WM_TASK_FINISHED,          // a task's package is there (wParam: task id); "finished" is told
    WM_LEFT_PACKAGE_CHECKED,   // the start's check of a package a killed download left has ended (wParam: task id)
    WM_TELL_TASK_PAGE,         // the store page of the task (wParam) learns its record's state
    WM_LIST_PICTURES_READY,    // a list window's pictures, decoded on its worker, wait for it
    WM_LIST_BUILD_NEXT,        // a list window shown for the first time builds its next part

    // The emulator's install window.
    WM_EMU_PROGRESS,           // a progress code (wParam) and the bar position (lParam)
    WM_EMU_SHOW,               // show it once the main window is up
    WM_EMU_FLOW_END,           // the flow has ended (code 5 or above)

    // The phone manager window: the page worker's results.
    WM_MOBILE_SMS_READY,
    WM_MOBILE_CONTACTS_READY,
    WM_MOBILE_MUSIC_READY,
    WM_MOBILE_RING_READY,
    WM_MOBILE_EBOOK_READY,
    WM_MOBILE_ALBUM_READY,
    WM_MOBILE_OTHERPIC_READY,
    WM_MOBILE_PAGE_LOADED,     // results are waiting (the window takes them itself)
    WM_MOBILE_THUMBNAIL,       // a thumbnail file has arrived; wParam the page (3 album, 4 other pictures)

    // The phone windows, each from its own worker.
    WM_UNINSTALL_DONE,         // the app grid: an uninstall ended
    // Sent to a phone grid itself after a release over one of its buttons:
    // wParam the column, lParam the row.
    WM_GRID_BUTTON,
    WM_APK_PREPARED,           // the APK installer: the package has been read
    WM_APKINSTALL_RESULT,      // the APK installer: the install ended
    WM_MYPHONE_CAPTURED,       // the my-phone view: wParam 1 when a new picture was pulled
    WM_MYPHONE_SCREEN_READY,   // the my-phone view: its picture with the screen in it is composed
    WM_MYPHONE_LINKED,         // the my-phone view: a phone was linked, its screen is wanted
    WM_MYPHONE_BUILD_NEXT,     // the my-phone view: its next part is placed
    WM_MSG_SMS_SENT,           // the messages window: wParam 1 when the phone took the message
    WM_BUSY_RAISED,            // a busy indicator: one of its flags went up

    // The emulator downloader's engine: a direct download has ended.
    WM_DIRECT_DOWNLOAD_DONE,

    kPrivateMessageEnd
};
static_assert(kPrivateMessageEnd <= 0xC000, "private messages stay below the registered ones");

// Fixed numbers: another process sends these, or reads the answer.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 301;            // the shell: the tray icon's mouse messages
// Answered by the page host with its current page type, for readers outside
// the process (the program's window tests).
constexpr UINT WM_PAGE_HOST_CURRENT_TYPE = WM_APP + 60;

static_assert(WM_PAGE_HOST_CURRENT_TYPE < kFirstPrivateMessage);
