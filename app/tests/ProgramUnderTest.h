#pragma once
// The real program, started from a program folder of the test's own (a copy
// of korvessa.exe under a name of its own, the fake adb as adb\adb.exe), so
// that its single-instance names, databases and config.ini are the test's.
#include <windows.h>
#include <memory>
#include <string>
#include "FakeTools.h"
#include "UiProbe.h"

class ProgramUnderTest {
public:
    explicit ProgramUnderTest(const std::wstring& name);
    ~ProgramUnderTest();

    FakeTools& Tools() { return *tools_; }
    const std::wstring& Dir() const { return tools_->dir; }
    const std::wstring& Exe() const { return exe_; }
    // Gives the program folder the built program's pictures (res\ and Cache\), as an
    // installed program has them.
    bool CopyPictures();
    void WriteConfig(const std::string& iniText);
    std::wstring ReadConfig(const wchar_t* key);

    // Starts the program with the argument (quoted; none when empty) and
    // waits until its main window is up with its first page shown.
    bool Start(const std::wstring& argument = L"");
    // Starts the program with the argument without waiting for its main
    // window (a start that opens another window first).
    bool StartWithoutWaiting(const std::wstring& argument);
    // Waits until the main window of a start without waiting shows, asking
    // it nothing (a window busy at its start is seen as soon as it shows).
    bool WaitUntilShown(DWORD timeoutMs = 60000);
    // The same with a second argument (a switch and its value: "-vqemu" item).
    bool Start(const std::wstring& argument, const std::wstring& second);
    // Starts another instance with the argument(s) and waits until it has ended.
    bool StartSecond(const std::wstring& argument, const std::wstring& second = L"");
    HWND Main() const { return main_; }
    // Ends the program at once (as a power cut would), and the fake tools
    // it left running, so that Start can start it again in the same folder.
    void Stop();
    DWORD ProcessId() const { return processId_; }
    bool Running() const;
    // The exit code once the program has ended within timeoutMs; -1 otherwise.
    long WaitForExit(DWORD timeoutMs = 20000);

    // State of the main window's controls.
    HWND Control(int id) const { return ::GetDlgItem(main_, id); }
    bool Visible(int id) const;
    // The items of the navigation column (by control id) that are lit: the
    // navigation buttons, the download manager and the phone section.
    std::vector<int> LitNavButtons() const;
    // The page shown by the page host: its page type, -1 when none is visible.
    int ShownPage() const;
    // The page window shown inside the page host's tab strip; null for none.
    HWND ShownTabPage() const;
    // The tasks listed by the download list of a kind (0 active, 1 finished);
    // -1 when the list is not there.
    long DownloadListTasks(int kind) const;
    // Tells the main window that a device came (DBT_DEVICEARRIVAL) or went
    // (DBT_DEVICEREMOVECOMPLETE), as the system does at a plug.
    void SendDeviceEvent(WPARAM event) const;
    // Presses a control of the main window as a click would.
    bool Click(int id) const { return uiprobe::Click(Control(id)); }
    // A visible top-level window of the program with this title; null when
    // none came within timeoutMs.
    HWND WaitForWindow(const std::wstring& title, DWORD timeoutMs = 20000) const;
    // The control with that id among the window's descendants; null when none.
    static HWND FindControl(HWND parent, int id);
    // True once the window is closed or hidden (within timeoutMs).
    static bool Gone(HWND window, DWORD timeoutMs = 30000);

private:
    std::unique_ptr<FakeTools> tools_;
    std::wstring exe_, name_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND main_ = nullptr;
};
