#pragma once
// A visible top-level window on the test display that paints one solid
// colour (also for children that draw over it) and counts the clicks its
// children report.
#include <map>
#include "WindowBackground.h"
#include "Wnd.h"

class TestWindow : public CWnd {
public:
    static constexpr COLORREF kBackground = RGB(255, 0, 255);

    // Placed by the process id: test runs of other work trees share the display.
    explicit TestWindow(int width = 320, int height = 200) {
        DWORD id = ::GetCurrentProcessId();
        int x = static_cast<int>(id * 37 % 900), y = static_cast<int>(id * 53 % 780);
        CreateEx(WS_EX_TOPMOST, nullptr, L"controls test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                 RECT{x, y, x + width, y + height}, nullptr, 0);
        Pump();
    }
    // A child control of a standard class, with the given id.
    HWND AddChild(const wchar_t* className, DWORD style, RECT rect, int id, const wchar_t* text = L"") {
        return ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
    }
    // Handles what is queued (posted clicks, repaints).
    static void Pump() {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // The colour a window shows at (x, y) of its client area after repainting it.
    // A point covered by another program's window reads as invalid: raise ours and try again.
    static COLORREF PixelOf(HWND hwnd, int x, int y) {
        COLORREF color = CLR_INVALID;
        for (int attempt = 0; attempt < 50 && color == CLR_INVALID; ++attempt) {
            if (attempt) {
                ::SetWindowPos(::GetAncestor(hwnd, GA_ROOT), HWND_TOPMOST, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                ::Sleep(100);
            }
            ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Pump();
            HDC dc = ::GetDC(hwnd);
            color = ::GetPixel(dc, x, y);
            ::ReleaseDC(hwnd, dc);
        }
        return color;
    }

    std::map<int, int> clicks;   // control id -> clicks (commands with code 0)

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        LRESULT painted = 0;
        if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
        if (msg == WM_COMMAND) {
            if (HIWORD(wParam) == BN_CLICKED) ++clicks[LOWORD(wParam)];
            return 0;
        }
        return Default();
    }

    virtual void Paint(HDC dc) {
        RECT all{0, 0, 4000, 4000};
        HBRUSH brush = ::CreateSolidBrush(kBackground);
        ::FillRect(dc, &all, brush);
        ::DeleteObject(brush);
    }
};
