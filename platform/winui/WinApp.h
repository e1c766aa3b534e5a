#pragma once
// The application object: one per program, built by static initialisation;
// the program's entry point runs its InitInstance.
#include "Wnd.h"
#include <string>

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Return FALSE to end the program at once (ExitInstance still runs).
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // The message loop, run only when InitInstance returned TRUE.
    virtual int Run();

    // Product name: the caption of message boxes that name none.
    void SetAppName(const std::wstring& name) { m_appName = name; }
    const std::wstring& GetAppName() const { return m_appName; }
    // File name of the program without folder and extension ("korvessa").
    const std::wstring& GetExeName() const { return m_exeName; }

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

private:
    std::wstring m_appName;
    std::wstring m_exeName;
};

CWinApp* AfxGetApp();
// Message box captioned with the product name, owned by the active window.
int AfxMessageBox(const std::wstring& text, UINT type = MB_OK);
// Starts a thread; the caller owns (and may close) the returned handle. Null on failure.
HANDLE AfxBeginThread(unsigned (__stdcall* proc)(void*), void* param);
