#pragma once
// The small frameless dialog that installs one .apk file from the PC on the
// phone linked by USB: the package's label, version, size and icon as aapt
// reads them, an install button and a status line.
//
// One install at a time: the button is disabled while an install runs, and
// the install takes the program's install slot, so it never runs beside the
// install after download. The install thread reports its result by value;
// it is joined before the dialog goes.
#include <memory>
#include <string>
#include <thread>
#include "Dialog.h"
#include "PngButton.h"

class CAdbTool;

// Posted by the install thread to the dialog; wParam is an InstallOutcome.
constexpr UINT WM_APKINSTALL_RESULT = WM_USER + 304;

class apkInstaller : public CDialogEx {
public:
    enum InstallOutcome { kInstalled = 0, kInstallFailed = 1, kInstallBusy = 2 };

    // Sets the program-wide installer-open flag. insideRunningProgram: the
    // close button ends the dialog; otherwise the program was started for
    // this package alone and the close button ends the process.
    apkInstaller(const std::wstring& apkPath, CWnd* parent, CAdbTool* adb, bool insideRunningProgram);
    ~apkInstaller() override;

    // What the dialog shows, for tests.
    std::wstring Status() const;
    std::wstring IconPath() const { return m_iconPath; }
    bool InstallRunning() const { return m_installThread.joinable(); }

    static const wchar_t kInstallingText[];
    static const wchar_t kNoPhoneText[];
    static const wchar_t kSucceededText[];
    static const wchar_t kFailedText[];
    static const wchar_t kBusyText[];
    static const wchar_t kUnreadableText[];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { OnClose(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPackage();
    void OnInstall();
    void OnInstallResult(InstallOutcome outcome);
    void OnClose();
    void SetText(int id, const std::wstring& text, int x, int y, int width, int height);
    void SetStatus(const std::wstring& text);
    void PaintBackground(HDC dc);
    void JoinInstall();

    std::wstring m_apkPath;
    std::wstring m_iconPath;
    CAdbTool* m_adb;
    bool m_insideRunningProgram;
    bool m_unreadable = false;   // the file is no package that can be read: no install
    CPngButton m_close, m_install;
    HFONT m_bodyFont = nullptr, m_titleFont = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_background, m_icon;
    std::thread m_installThread;
};
