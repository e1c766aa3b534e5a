#pragma once
// The program's icon in the notification area. Removed by Remove or by the
// destructor; the main window removes it on every way out, because the
// process ends inside its destroy handler.
#include <windows.h>
#include <shellapi.h>
#include <string>

class TrayIcon {
public:
    ~TrayIcon() { Remove(); }

    // Adds the icon; its mouse messages reach `window` as `callbackMessage`
    // with the mouse message in lParam. The tip is cut to what fits.
    bool Add(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip);
    void Remove();
    bool Shown() const { return shown_; }
    // Adds the icon again when it is not shown: the notification area was
    // busy when it was added, or was made anew ("TaskbarCreated").
    bool Restore(bool taskbarRecreated = false);

private:
    NOTIFYICONDATAW data_{};
    bool shown_ = false;
    bool removed_ = false;
};
