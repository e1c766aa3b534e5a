#pragma once
// The browser control of the store pages and its script interface.
#include <windows.h>

#include <string>

class CHtmlCtrl {
public:
    // Starts a download task from the six fields of a store link. False when
    // it was refused (ten downloads running) or could not be queued.
    bool HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                          const std::wstring& apkFileName, const std::wstring& appName,
                          const std::wstring& versionName, const std::wstring& packageName);
    // Hands a game (package path, address or id) to the emulator launch.
    void keydemo(const std::wstring& item);

    // Owner of this control's message boxes; none for the windowless object.
    HWND OwnerWindow() const { return window_; }

protected:
    HWND window_ = nullptr;
};

// The program-wide browser object without a window (forwarded links use it).
extern CHtmlCtrl g_windowlessHtmlCtrl;

// How the refusal at ten downloads is shown (MessageBoxW); tests replace it.
extern int (WINAPI* g_downloadMessageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
