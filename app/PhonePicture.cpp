#include "PhonePicture.h"
#include <memory>
#include "BitmapFile.h"
#include "FaceFont.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "ModulePath.h"
#include "PhoneSession.h"
#include "WindowMessages.h"
#include "PictureFit.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
#include "TextFit.h"
#include "resource.h"

namespace {

const wchar_t kFolder[] = L"res\\myphone\\";
// The navigation column's colours: the picture shows on it, and the control
// fills around a smaller picture with its corner's colour.
const COLORREF kBackground = RGB(0x2e, 0x31, 0x38);
const COLORREF kText = RGB(0xc8, 0xca, 0xd0);
const int kMargin = 8;
// The picture's place in the column, under the phone section's buttons.
const RECT kPlace = {0, 566, 160, 110};

// A long model name takes a smaller font, down to the smallest; one still
// too long for the column ends in "…" (the control's tooltip has it whole).
const int kFontHeight = 20, kSmallestFontHeight = 13;
const int kTextWidth = kPlace.right - 2 * kMargin;

HFONT ModelFont(int height) {   // letters in their own proportions, smoothed
    return CreateFaceFont(L"微软雅黑", height,
                          {.weight = FW_NORMAL, .clipPrecision = CLIP_STROKE_PRECIS, .quality = ANTIALIASED_QUALITY});
}

// The picture as the control shows it: a larger one (a photo, or a name
// drawn before names were fitted) is scaled down to fit, in proportion.
HBITMAP LoadBitmapFile(const std::wstring& path) {
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPicture(path);
    if (!picture) return nullptr;
    if (int(picture->GetWidth()) > kPlace.right || int(picture->GetHeight()) > kPlace.bottom) {
        RECT fit = FitInside(picture->GetWidth(), picture->GetHeight(), kPlace.right, kPlace.bottom);
        auto scaled = std::make_unique<Gdiplus::Bitmap>(fit.right - fit.left, fit.bottom - fit.top, PixelFormat32bppARGB);
        Gdiplus::Graphics g(scaled.get());
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.DrawImage(picture.get(), 0, 0, fit.right - fit.left, fit.bottom - fit.top);
        picture = std::move(scaled);
    }
    HBITMAP bitmap = nullptr;
    Gdiplus::Color column(255, GetRValue(kBackground), GetGValue(kBackground), GetBValue(kBackground));
    if (picture->GetHBITMAP(column, &bitmap) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

} // namespace

PhonePicture::~PhonePicture() {
    if (m_bitmap) ::DeleteObject(m_bitmap);
}

std::wstring PhonePicture::PathFor(const std::wstring& model) {
    std::wstring name = SafeFileName(model);
    return name.empty() ? L"" : ProgramPath(kFolder + name);
}

bool PhonePicture::Draw(const std::wstring& model, const std::wstring& path) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    RECT size{0, 0, 0, 0};
    std::wstring line = model;
    for (int height = kFontHeight; height >= kSmallestFontHeight; --height) {
        if (font) ::DeleteObject(::SelectObject(dc, oldFont));
        font = ModelFont(height);
        oldFont = ::SelectObject(dc, font);
        size = RECT{0, 0, 0, 0};
        ::DrawTextW(dc, model.c_str(), static_cast<int>(model.size()), &size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        if (size.right <= kTextWidth) break;
    }
    if (size.right > kTextWidth) {
        line = FitText(dc, model, kTextWidth);
        size.right = kTextWidth;
    }
    bool written = false;
    if (size.right > 0 && size.bottom > 0) {
        ::InflateRect(&size, kMargin, kMargin);
        ::OffsetRect(&size, kMargin, kMargin);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.right, size.bottom);
        HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
        HBRUSH column = ::CreateSolidBrush(kBackground);
        ::FillRect(dc, &size, column);
        ::DeleteObject(column);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kText);
        ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &size,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, oldBitmap);
        written = WriteBitmapFile(bitmap, path);
        ::DeleteObject(bitmap);
    }
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return written;
}

PhonePicture::Made PhonePicture::Make(const std::wstring& model) {
    Made made{model};
    std::wstring path = PathFor(model);
    if (path.empty()) return made;
    made.result = kLoaded;
    if (!FileExists(path)) {
        ::CreateDirectoryW(ProgramPath(L"res").c_str(), nullptr);   // a bare program folder still gets its picture
        ::CreateDirectoryW(ProgramPath(kFolder).c_str(), nullptr);
        if (!Draw(model, path)) {
            made.result = kFailed;
            return made;
        }
        made.result = kDrawn;
    }
    made.bitmap = LoadBitmapFile(path);
    if (!made.bitmap) made.result = kFailed;
    return made;
}

PhonePicture::Result PhonePicture::Show(const std::wstring& model) {
    if (model.empty()) {
        Clear();
        return kNoModel;
    }
    if (model == m_model && m_bitmap) return kUnchanged;
    return Take(Make(model));
}

void PhonePicture::ShowMadeAside(const std::wstring& model, HWND window, UINT message) {
    if (std::optional<Made> made = m_making.Take()) {
        if (made->model == model) Take(std::move(*made));
        else if (made->bitmap) ::DeleteObject(made->bitmap);
    }
    if (model.empty()) {
        Clear();
        return;
    }
    if (model == m_model && m_bitmap) return;
    if (m_making.Running()) return;   // its end calls again, with the model wanted then
    m_making.Start(window, message, [model] { return Make(model); });
}

PhonePicture::Result PhonePicture::Take(Made made) {
    if (!made.bitmap) return made.result;   // the control keeps what it showed
    HBITMAP previous = reinterpret_cast<HBITMAP>(
        ::SendMessageW(m_control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(made.bitmap)));
    // A control may answer with a copy of its own; either way nothing stays behind.
    if (previous && previous != m_bitmap) ::DeleteObject(previous);
    if (m_bitmap) ::DeleteObject(m_bitmap);
    m_bitmap = made.bitmap;
    m_model = made.model;
    SetControlTip(m_control, m_model);   // the whole name, also when the picture had to cut it
    return made.result;
}

// No phone's name: the column shows none, not the last phone's.
void PhonePicture::Clear() {
    if (!m_bitmap && m_model.empty()) return;
    HBITMAP previous = reinterpret_cast<HBITMAP>(::SendMessageW(m_control, STM_SETIMAGE, IMAGE_BITMAP, 0));
    if (previous && previous != m_bitmap) ::DeleteObject(previous);
    if (m_bitmap) ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_model.clear();
    SetControlTip(m_control, L"");
}

namespace {

PhonePicture* MainPicture(CkorvessaDlg& main) {
    static std::unique_ptr<PhonePicture> picture;
    if (!picture) {
        HWND control = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_BITMAP | SS_CENTERIMAGE | SS_NOTIFY, kPlace.left,
                                         kPlace.top, kPlace.right, kPlace.bottom, main.m_hWnd,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PHONE_PICTURE)),
                                         ::GetModuleHandleW(nullptr), nullptr);
        if (!control) return nullptr;
        picture = std::make_unique<PhonePicture>(control);
    }
    return picture.get();
}

} // namespace

HBRUSH PhonePicture::Backdrop(HDC dc) {
    static HBRUSH column = ::CreateSolidBrush(kBackground);   // lives as long as the program
    ::SetBkColor(dc, kBackground);
    return column;
}

void PhonePicture::ShowOnMain(CkorvessaDlg& main, bool show) {
    if (MainPicture(main)) ::ShowWindow(main.GetDlgItem(IDC_PHONE_PICTURE), show ? SW_SHOW : SW_HIDE);
}

void PhonePicture::RefreshOnMain(CkorvessaDlg& main) {
    std::optional<PhoneDeviceInfo> facts = ProgramPhone().facts.Get();
    std::wstring model = facts && ProgramPhone().link.Linked() ? facts->model : L"";
    if (PhonePicture* picture = MainPicture(main)) picture->ShowMadeAside(model, main.m_hWnd, WM_REFRESH_PHONE_PANEL);
}
