// controls_gallery [out.png]: shows the owner-drawn controls in each state
// over the main window's background and saves what the window shows (not run
// by ctest; other windows on the shared display do not get into the picture).
#include <memory>
#include "CxImage.h"
#include "FaceFont.h"
#include "GradientProgressCtrl.h"
#include "MyEdit.h"
#include "PhoneSplitButton.h"
#include "PngButton.h"
#include "TestWindow.h"
#include "ModulePath.h"

namespace {

// Test window whose only paint is the main window's background picture, so the owner-drawn
// children are seen over it.
class Gallery : public TestWindow {
public:
    Gallery() : TestWindow(560, 300) {
        // The relative res path is read after wmain has called SetProgramFolder.
        background.reset(Gdiplus::Bitmap::FromFile(L"res\\main\\bodybg_new.png"));
    }
    std::unique_ptr<Gdiplus::Bitmap> background;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // WM_PRINTCLIENT is handled like WM_PAINT so a child that asks its parent to print its
        // client area gets the same background; the DC then comes in wParam, and BeginPaint and
        // EndPaint are only used for a real WM_PAINT.
        if (msg == WM_PAINT || msg == WM_PRINTCLIENT) {
            PAINTSTRUCT ps{};
            HDC dc = msg == WM_PAINT ? ::BeginPaint(m_hWnd, &ps) : reinterpret_cast<HDC>(wParam);
            Gdiplus::Graphics g(dc);
            // Drawn at a fixed 1024x715, larger than the 560x300 window, so only the top-left part
            // of the picture is seen.
            if (background) g.DrawImage(background.get(), 0, 0, 1024, 715);
            if (msg == WM_PAINT) ::EndPaint(m_hWnd, &ps);
            // Returning here skips the base class, so the background picture is all the window
            // itself paints.
            return 0;
        }
        return TestWindow::WindowProc(msg, wParam, lParam);
    }
};

// Takes ownership of the raw pointer FromFile returns, so the bitmap is freed with the wrapper.
std::unique_ptr<Gdiplus::Bitmap> Picture(const wchar_t* path) {
    return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path));
}

} // namespace

// The window's own pixels, as it painted them.
void SaveWindowPicture(HWND hwnd, const wchar_t* path) {
    RECT r;
    ::GetClientRect(hwnd, &r);
    // One CxImage pixel per client pixel, read with GetPixel from the window's screen DC, so the
    // saved picture is whatever the screen shows there at that moment.
    CxImage picture(r.right, r.bottom);
    HDC source = ::GetDC(hwnd);
    for (long y = 0; y < r.bottom; ++y)
        for (long x = 0; x < r.right; ++x) {
            COLORREF c = ::GetPixel(source, x, y);
            // A COLORREF holds red in its low byte, while RGBQUAD is blue, green, red and a fourth
            // byte, here set to 255.
            picture.SetPixelColor(x, y, RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 255});
        }
    ::ReleaseDC(hwnd, source);
    picture.Save(path, CXIMAGE_FORMAT_PNG);
}

// With an output path, the window is painted, pumped, saved and the program returns; without one
// it stays open in a message loop.
int wmain(int argc, wchar_t** argv) {
    SetProgramFolder(ModuleFolder() + L"..\\korvessa");   // the program folder holds res\ beside it
    CPngNavButton nav[4];
    Gallery window;
    auto strip = Picture(L"res\\main\\remenjingxuan.png");
    for (int i = 0; i < 4; ++i) {
        // Four buttons stacked 36 pixels apart from y 118, ids 100 to 103, all given the same
        // strip picture.
        nav[i].SubclassWindow(window.AddChild(L"BUTTON", BS_OWNERDRAW, {0, 118 + 36 * i, 10, 10}, 100 + i));
        nav[i].SetImage(strip.get());
    }
    // nav[0] stays normal; the others are put in the hovered, pressed and active states.
    nav[1].SendMessage(WM_MOUSEHOVER);
    nav[2].SendMessage(BM_SETSTATE, TRUE);
    nav[3].SetActive();

    CPngButton caption[3];
    const wchar_t* strips[3] = {L"res\\main\\wz_help_button_new.png", L"res\\main\\wz_min_button_new.png",
                                L"res\\main\\wz_close_button_new.png"};
    for (int i = 0; i < 3; ++i) {
        caption[i].SubclassWindow(window.AddChild(L"BUTTON", BS_OWNERDRAW, {450 + 34 * i, 0, 10, 10}, 200 + i));
        // Each caption strip is a local that is freed at the end of its loop pass.
        auto s = Picture(strips[i]);
        caption[i].SetImage(s.get());
    }
    caption[2].SendMessage(WM_MOUSEHOVER);

    // One font for the edits and split buttons, kept for the whole run.
    HFONT font = CreateFaceFont(L"微软雅黑", -12, {.weight = FW_NORMAL});
    CEditTrans transparent;
    transparent.SubclassWindow(window.AddChild(L"EDIT", ES_AUTOHSCROLL, {180, 200, 420, 224}, 300, L"透明编辑框 transparent"));
    transparent.SetTextColor(RGB(60, 60, 60));
    transparent.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    CMyEdit centred;
    // Font first, then subclass, then WM_GETDLGCODE: the order EditTest uses to check that CMyEdit
    // centres its one line.
    HWND edit = window.AddChild(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, {180, 60, 420, 90}, 301, L"居中的一行 Ky");
    ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    centred.SubclassWindow(edit);
    centred.SendMessage(WM_GETDLGCODE);

    CGradientProgressCtrl gauge, labelled;
    // Track pictures sized to the bars: 408 - 180 = 228 wide, 130 - 120 = 10 and 174 - 150 = 24
    // tall.
    Gdiplus::Bitmap track(228, 10, PixelFormat32bppARGB), tall(228, 24, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics a(&track), b(&tall);
        a.Clear(Gdiplus::Color(255, 226, 228, 232));
        b.Clear(Gdiplus::Color(255, 226, 228, 232));
    }
    gauge.SubclassWindow(window.AddChild(L"msctls_progress32", 0, {180, 120, 408, 130}, 302));
    gauge.SetFillImage(&track);
    gauge.SetFillColor(RGB(245, 123, 32));
    // A range equal to the 228-pixel width makes one unit one pixel of fill.
    gauge.SetRange(0, 228);
    gauge.SetPos(100);
    labelled.SubclassWindow(window.AddChild(L"msctls_progress32", 0, {180, 150, 408, 174}, 303));
    labelled.SetFillImage(&tall);
    labelled.SetFillColor(RGB(245, 123, 32));
    // Position 50 of 200 is a quarter, the value the percentage shows.
    labelled.SetRange(0, 200);
    labelled.SetPos(50);
    labelled.SetShowPercent(true);

    // Split buttons: normal, pressed, disabled.
    PhoneSplitButton split[3];
    for (int i = 0; i < 3; ++i) {
        // Buttons 86 wide, 92 apart, ids 400 to 402.
        HWND button = window.AddChild(L"BUTTON", BS_OWNERDRAW, {180 + 92 * i, 250, 266 + 92 * i, 276}, 400 + i, L"连接手机");
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        split[i].SubclassWindow(button);
    }
    split[1].SendMessage(BM_SETSTATE, TRUE);
    ::EnableWindow(split[2], FALSE);

    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Pump lets the pending paint messages run before the pixels are read.
    if (argc > 1) {
        TestWindow::Pump();
        SaveWindowPicture(window, argv[1]);
        return 0;
    }
    MSG msg;
    // GetMessageW gives 0 on WM_QUIT and -1 on error; both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
