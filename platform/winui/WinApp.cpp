/*
 * Keeps the one application object in g_app, set by its constructor and cleared only by that
 * object's destructor. Run is the program's message loop, which sends each message through the
 * pre-translate walk before translating and dispatching it.
 */
#include "WinApp.h"
#include <process.h>
#include "ModulePath.h"

namespace {
CWinApp* g_app = nullptr;
} // namespace

CWinApp::CWinApp() : m_exeName(ModuleBaseName()) {
    m_appName = m_exeName;
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got < 0) continue;   // a message that could not be received is dropped
        if (CWnd::WalkPreTranslate(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

int AfxMessageBox(const std::wstring& text, UINT type) {
    HWND owner = ::GetActiveWindow();
    if (!owner && g_app && g_app->m_pMainWnd) owner = g_app->m_pMainWnd->m_hWnd;
    // With no application object, message boxes get an empty caption.
    const wchar_t* caption = g_app ? g_app->GetAppName().c_str() : L"";
    return ::MessageBoxW(owner, text.c_str(), caption, type);
}

HANDLE AfxBeginThread(unsigned (__stdcall* proc)(void*), void* param) {
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, proc, param, 0, nullptr));
}
