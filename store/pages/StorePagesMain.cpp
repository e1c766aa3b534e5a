// Shows the page host alone in a window of its own, the way the main window
// hosts it: store_pages.exe [page type] [search keyword] [list], where
// "list" opens the category list of page type 3 or 4. Run from the tests
// folder, it reads the pictures and page.xml of the built program folder.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "FileUtil.h"
#include "PageAddresses.h"
#include "TabNavDialog.h"
#include "ModulePath.h"

namespace {

class Frame : public CWnd {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DESTROY) PostQuitMessage(0);
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring programFolder = GetModuleDir() + L"..\\korvessa\\";
    if (FileExists(programFolder + L"res")) SetProgramFolder(programFolder);
    PageConfig::Load(ProgramPath(L"page.xml"));

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int type = argc > 1 ? _wtoi(argv[1]) : 1;
    std::wstring keyword = argc > 2 ? argv[2] : L"";
    bool showList = argc > 3 && std::wstring(argv[3]) == L"list";
    LocalFree(argv);

    RECT frameRect{0, 0, 860, 642};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    AdjustWindowRect(&frameRect, style, FALSE);
    Frame frame;
    if (!frame.CreateEx(0, nullptr, L"korvessa store pages", style,
                        RECT{0, 0, frameRect.right - frameRect.left, frameRect.bottom - frameRect.top}, nullptr, 0))
        return 1;
    auto host = CreatePageHost(frame.m_hWnd, RECT{0, 0, 860, 642});
    if (!host) return 2;
    host->ShowPage(type);
    if (!keyword.empty()) {
        SetWindowTextW(host->SearchField(), keyword.c_str());
        host->OnSearch();
    }
    if (showList) host->ShowCategoryList(type, true);
    frame.ShowWindow(SW_SHOW);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (CWnd::WalkPreTranslate(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    host.reset();
    return 0;
}
