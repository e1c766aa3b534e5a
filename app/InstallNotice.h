#pragma once
// The one box that tells of failed installs: owned by the main window and
// modal to it, it names each game and why it failed; a failure told while
// it is open adds its game to the box rather than opening another. The
// other words workers tell (the install step's, the phone link's) wait
// their turn with it: never two boxes at once, none while a dialog is open
// over the main window (they show once it closed), and each only after the
// messages posted ahead of it have been handled.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "Dialog.h"

class CInstallNoticeDlg : public CDialogEx {
public:
    struct Failure {
        std::wstring appName, reason;
    };
    // The failures grouped by reason, in the order the reasons first came.
    using Groups = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

    // Any thread: hands the failure to the main window (WM_INSTALL_FAILED_NOTICE).
    static void Post(HWND main, const std::wstring& appName, const std::wstring& reason);
    // The main window's handler: adds to the open box, or opens one (after
    // any other install box that is up) and waits until the user closes it.
    static void OnPosted(HWND main, LPARAM posted);
    // Other words of a worker (WM_INSTALL_MESSAGE): any thread posts, the
    // main window shows them one box at a time, never over another.
    static void PostMessageText(HWND main, const std::wstring& text);
    static void OnMessagePosted(HWND main, LPARAM posted);
    // The open box, else null (user-interface thread).
    static CInstallNoticeDlg* Current();

    // One line per reason: "安装失败，<reason>：《A》、《B》".
    static std::wstring Text(const Groups& groups);
    std::wstring Text() const { return Text(m_groups); }

    explicit CInstallNoticeDlg(CWnd* parent);
    ~CInstallNoticeDlg() override;
    void Add(const Failure& failure);

protected:
    BOOL OnInitDialog() override;

private:
    void Layout();

    Groups m_groups;
};
