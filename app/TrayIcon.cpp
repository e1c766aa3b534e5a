#include "TrayIcon.h"

bool TrayIcon::Add(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip) {
    Remove();
    removed_ = false;
    data_ = {};
    // The size every system since XP accepts with these fields.
    data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data_.hWnd = window;
    data_.uID = id;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
    data_.hIcon = icon;
    lstrcpynW(data_.szTip, tip.c_str(), ARRAYSIZE(data_.szTip));
    shown_ = ::Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return shown_;
}

bool TrayIcon::Restore(bool taskbarRecreated) {
    if (!data_.hWnd || removed_) return false;   // never added, or removed for good
    if (taskbarRecreated) shown_ = false;
    // An add that timed out may still have arrived: then the modify succeeds.
    if (!shown_) shown_ = ::Shell_NotifyIconW(NIM_MODIFY, &data_) || ::Shell_NotifyIconW(NIM_ADD, &data_);
    return shown_;
}

void TrayIcon::Remove() {
    removed_ = true;
    if (!shown_) return;
    ::Shell_NotifyIconW(NIM_DELETE, &data_);
    shown_ = false;
}
