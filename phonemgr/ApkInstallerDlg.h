#pragma once
// The small frameless dialog that installs one .apk file from the PC on the
// phone linked by USB: the package's label, version, size and icon as aapt
// reads them, an install button and a status line.
//
// One install at a time: the button is disabled while an install runs, and
// the install takes the program's install slot, so it never runs beside the
// install after download. aapt, adb's device check and the install run on
// workers and report to the dialog by message; a dialog closed meanwhile
// drops their results.
#include <memory>
#include <string>
#include "ApkBadging.h"
#include "Dialog.h"
#include "PngButton.h"
#include "WindowJob.h"
#include "WindowMessages.h"

class CAdbTool;


class apkInstaller : public CDialogEx {
public:
    enum InstallOutcome { kInstalled = 0, kInstallFailed = 1, kInstallBusy = 2 };

    // Sets the program-wide installer-open flag. insideRunningProgram: the
    // close button ends the dialog; otherwise the program was started for
    // this package alone and the close button ends the process.
    apkInstaller(const std::wstring& apkPath, CWnd* parent, CAdbTool* adb, bool insideRunningProgram);
    ~apkInstaller() override;

    // Before the dialog opens: it asks adb for the phone first (starting
    // adb's server when asked), on its worker.
    void CheckDeviceFirst(bool startServer) {
        m_checkDevice = true;
        m_startServer = startServer;
    }

    // What the dialog shows, for tests.
    std::wstring Status() const;
    std::wstring IconPath() const { return m_iconPath; }
    bool InstallRunning() const { return m_installJob.Running(); }
    // True while the package is read (and the phone looked for).
    bool Preparing() const { return m_prepareJob.Running(); }

    static const wchar_t kInstallingText[];
    static const wchar_t kNoPhoneText[];
    static const wchar_t kSucceededText[];
    static const wchar_t kFailedText[];
    static const wchar_t kBusyText[];
    static const wchar_t kCheckingPhoneText[];
    static const wchar_t kUnreadableText[];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { OnClose(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Package {
        std::optional<ApkFacts> facts;
        std::wstring iconPath;
    };
    void StartPreparing();
    void ShowPackage();
    void OnInstall();
    void OnInstallResult();
    void OnClose();
    void SetText(int id, const std::wstring& text, int x, int y, int width, int height);
    void SetStatus(const std::wstring& text);
    void Paint(HDC dc);

    std::wstring m_apkPath;
    std::wstring m_iconPath;
    CAdbTool* m_adb;
    bool m_insideRunningProgram;
    bool m_unreadable = false;   // the file is no package that can be read: no install
    CPngButton m_close, m_install;
    HFONT m_bodyFont = nullptr, m_titleFont = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_background, m_icon;
    bool m_checkDevice = false, m_startServer = false;
    WindowJob<Package> m_prepareJob;
    struct InstallEnd {
        InstallOutcome outcome = kInstallFailed;
        std::wstring reason;   // a failure's reason in the user's words
    };
    WindowJob<InstallEnd> m_installJob;
};
