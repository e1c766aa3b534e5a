#pragma once
// The one box that tells of failed installs: owned by the main window and
// modal to it, it names each game and why it failed; a failure told while
// it is open, or while it waits for its turn, joins it rather than opening
// another. It takes its turn with the other boxes of the workers
// (WorkerBoxes.h).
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

    // Any thread: hands the failure to the main window's boxes.
    static void Post(HWND main, const std::wstring& appName, const std::wstring& reason);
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
