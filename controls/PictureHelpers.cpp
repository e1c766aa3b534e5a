/*
 * Helpers that turn picture files, module resources and GDI+ images into what the windows use: a
 * static control's bitmap, a PNG file, a drawing surface, the round avatar and a picture's centred
 * fit in a box. LoadResourceBitmap and SavePng start GDI+ first and fail when it cannot start.
 */
#include "PictureHelpers.h"
#include "PictureFit.h"
#include "PictureCache.h"

void SetStaticPicture(HWND control, const wchar_t* path, int x, int y, int width, int height,
                      Gdiplus::Color background) {
    if (auto picture = SharedPicture(path)) {
        HBITMAP bitmap = nullptr;
        // GetHBITMAP flattens transparent parts onto background. STM_SETIMAGE hands back the
        // control's previous bitmap, which is freed here, while the new one stays with the
        // control. The control is moved even when there is no picture.
        if (picture->GetHBITMAP(background, &bitmap) == Gdiplus::Ok) {
            auto old = reinterpret_cast<HGDIOBJ>(
                ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
            if (old) ::DeleteObject(old);
        }
    }
    ::MoveWindow(control, x, y, width, height, TRUE);
}

std::unique_ptr<Gdiplus::Bitmap> LoadResourceBitmap(UINT id, HINSTANCE instance, const wchar_t* type) {
    if (!GdiPlus::Start()) return nullptr;
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (!resource) return nullptr;
    DWORD size = ::SizeofResource(instance, resource);
    HGLOBAL loaded = ::LoadResource(instance, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    // A resource needs no unlocking or freeing; an empty one gives null.
    if (!bytes || size == 0) return nullptr;
    return DecodeBitmap(static_cast<const BYTE*>(bytes), size);
}

bool SavePng(Gdiplus::Image* image, const std::wstring& path) {
    if (!image || !GdiPlus::Start()) return false;
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // The encoder list is one block, the ImageCodecInfo array followed by the strings it points
    // into, so it is read into raw bytes of the size GDI+ reports.
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0)
            return image->Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    return false;
}

std::unique_ptr<Gdiplus::Graphics> GraphicsFromImage(Gdiplus::Image* image) {
    if (!image) return nullptr;
    // GDI+ objects allocate through GDI+, which gives null instead of throwing.
    std::unique_ptr<Gdiplus::Graphics> graphics(new Gdiplus::Graphics(image));
    if (graphics && graphics->GetLastStatus() != Gdiplus::Ok) graphics.reset();
    return graphics;
}

CxImage ComposeAvatar(const std::wstring& avatarPath, const std::wstring& maskPath, const std::wstring& outputPath) {
    CxImage avatar;
    if (!avatar.Load(avatarPath)) return CxImage();
    avatar.Resample(50, 50, 1);
    CxImage mask;
    // Without a mask the resized avatar is saved unmasked.
    if (mask.Load(maskPath)) avatar.Mix(mask, CxImage::OpAlphaOver, 0, 0, true);
    avatar.Save(outputPath, CXIMAGE_FORMAT_BMP);
    return avatar;
}

RECT FitInside(UINT width, UINT height, int boxWidth, int boxHeight) {
    if (width == 0 || height == 0 || boxWidth <= 0 || boxHeight <= 0) return {0, 0, boxWidth, boxHeight};
    int fitWidth = boxWidth, fitHeight = boxHeight;
    // The cross products are compared in 64 bits to find the limiting side. A 200 x 100 picture in
    // a 100 x 100 box: 20000 > 10000, so fitHeight = 100 * 100 / 200 = 50, top = 25, giving {0,
    // 25, 100, 75}.
    if (int64_t(width) * boxHeight > int64_t(height) * boxWidth)
        fitHeight = static_cast<int>(int64_t(height) * boxWidth / width);
    else
        fitWidth = static_cast<int>(int64_t(width) * boxHeight / height);
    int left = (boxWidth - fitWidth) / 2, top = (boxHeight - fitHeight) / 2;
    return {left, top, left + fitWidth, top + fitHeight};
}
