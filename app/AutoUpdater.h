#pragma once
// The self-update check: compares the version text of the update folder
// ("update.txt") with the running program's file version and, when the
// folder's is newer and the user agrees, downloads "update.exe" into a
// private folder, checks its signature, its signer and that it is at least
// the version announced, and starts it while the file is held against
// changes. The check waits on the network: it runs on a worker, never on a
// window's thread. Its requests follow no redirect to another host or from
// https to http.
#include <windows.h>
#include <wininet.h>
#include <functional>
#include <string>
#include "FileVersion.h"   // CompareVersions
#include "MainServices.h"

class CAutoUpdater {
public:
    enum Code {
        kStarted = 0,         // the updater was downloaded and started
        kNoInternet = 1,      // no internet handle, or no connection
        kOpenFailed = 2,      // "update.txt" or "update.exe" could not be opened
        kEmptyVersion = 3,    // "update.txt" was empty
        kSaveFailed = 4,      // "update.exe" could not be saved
        kNoOwnVersion = 5,    // the running program has no readable version
        kNotNewer = 6,        // not newer: equal, older, or not a valid version
        kNotStarted = 7,      // declined, refused, or could not be started
    };

    CAutoUpdater();
    virtual ~CAutoUpdater();
    CAutoUpdater(const CAutoUpdater&) = delete;
    CAutoUpdater& operator=(const CAutoUpdater&) = delete;

    // `base` is the update folder's address ending in "/".
    int CheckAndUpdate(const std::wstring& base, HWND owner);
    // What the last check means to the user: only a version found not newer
    // is "newest"; an unreadable or invalid version text is a failure.
    UpdateCheckResult Result() const { return m_result; }
    // The private folder the last check downloaded into; empty before.
    const std::wstring& DownloadFolder() const { return m_folder; }

    static std::wstring GetFileVersion(const std::wstring& path);
    static std::wstring GetOwnPath();
    static bool IsNumeric(const std::wstring& text);

    // The question before the download, naming the new version: asked by
    // the owner window's thread in its turn (WorkerBoxes) unless replaced.
    std::function<bool(HWND owner, const std::wstring& text)> ask;
    // The program whose version counts (the running one unless replaced).
    std::wstring ownPath;
    // The publisher whose signature the updater must carry.
    std::wstring signer;

private:
    int Finish(int code, UpdateCheckResult result);
    int DownloadVerifyAndStart(const std::wstring& url, const std::wstring& announced);

    UpdateCheckResult m_result = UpdateCheckResult::Failed;
    std::wstring m_folder;
};

// The update folder's address ("updateurl" of config.ini, ending in "/") and
// the updater's publisher ("updatesigner").
std::wstring UpdateFolderUrl();
std::wstring UpdateSigner();

// The start's check on a thread of its own; posts WM_UPDATE_FOUND to the
// main window when the updater was started, WM_UPDATE_REFUSED when it was
// refused.
void StartUpdateCheckThread(HWND mainWindow);
// The check-for-update command's check, on the calling thread (a worker).
UpdateCheckResult CheckVersionNow(HWND mainWindow);
