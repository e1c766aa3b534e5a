#include "PhonePicture.h"
#include <memory>
#include "BitmapFile.h"
#include "FaceFont.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "PhoneLock.h"
#include "PhoneRecords.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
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

HFONT ModelFont() {   // letters in their own proportions, smoothed
    return CreateFaceFont(L"微软雅黑", 20,
                          {.weight = FW_NORMAL, .clipPrecision = CLIP_STROKE_PRECIS, .quality = ANTIALIASED_QUALITY});
}

HBITMAP LoadBitmapFile(const std::wstring& path) {
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPicture(path);
    HBITMAP bitmap = nullptr;
    Gdiplus::Color column(255, GetRValue(kBackground), GetGValue(kBackground), GetBValue(kBackground));
    if (!picture || picture->GetHBITMAP(column, &bitmap) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

} // namespace

PhonePicture::~PhonePicture() {
    if (m_bitmap) ::DeleteObject(m_bitmap);
}

std::wstring PhonePicture::PathFor(const std::wstring& model) {
    std::wstring name = SafeFileName(model);
    return name.empty() ? L"" : kFolder + name;
}

bool PhonePicture::Draw(const std::wstring& model, const std::wstring& path) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HFONT font = ModelFont();
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    RECT size{0, 0, 0, 0};
    ::DrawTextW(dc, model.c_str(), static_cast<int>(model.size()), &size, DT_CALCRECT | DT_VCENTER);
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
        ::DrawTextW(dc, model.c_str(), static_cast<int>(model.size()), &size, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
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

PhonePicture::Result PhonePicture::Show(const std::wstring& model) {
    if (model.empty()) return kNoModel;
    if (model == m_model && m_bitmap) return kUnchanged;
    std::wstring path = PathFor(model);
    if (path.empty()) return kFailed;
    Result result = kLoaded;
    if (!FileExists(path)) {
        ::CreateDirectoryW(L"res", nullptr);   // a bare program folder still gets its picture
        ::CreateDirectoryW(kFolder, nullptr);
        if (!Draw(model, path)) return kFailed;
        result = kDrawn;
    }
    HBITMAP bitmap = LoadBitmapFile(path);
    if (!bitmap) return kFailed;   // the control keeps what it showed
    HBITMAP previous = reinterpret_cast<HBITMAP>(
        ::SendMessageW(m_control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // A control may answer with a copy of its own; either way nothing stays behind.
    if (previous && previous != m_bitmap) ::DeleteObject(previous);
    if (m_bitmap) ::DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    m_model = model;
    return result;
}

namespace {

PhonePicture* MainPicture(CkorvessaDlg& main) {
    static std::unique_ptr<PhonePicture> picture;
    if (!picture) {
        HWND control = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_BITMAP | SS_CENTERIMAGE, kPlace.left,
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
    std::wstring model;
    {
        // The phone client writes the model under PhoneLock; the timer does
        // not wait for an exchange: it tries again at the next tick.
        PhoneLockTryGuard hold(PhoneLock, 0);
        if (!hold.Held()) return;
        model = g_phoneDevice.model;
    }
    if (PhonePicture* picture = MainPicture(main)) picture->Show(model);
}
