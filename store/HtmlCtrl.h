#pragma once
// The browser control of the store pages and its script interface.
#include <string>

class CHtmlCtrl {
public:
    // Starts a download task from the six fields of a store link.
    bool HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                          const std::wstring& apkFileName, const std::wstring& appName,
                          const std::wstring& versionName, const std::wstring& packageName);
    // Hands a game (package path, address or id) to the emulator launch.
    void keydemo(const std::wstring& item);
};

// The program-wide browser object without a window (forwarded links use it).
extern CHtmlCtrl g_windowlessHtmlCtrl;
