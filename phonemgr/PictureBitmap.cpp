/*
 * Loads a picture with CxImage, optionally resampled or with a frame drawn over it, and turns it
 * into a 32-bit DIB section. The section's pixels are the picture's colours blended over white, so
 * the bitmap carries no alpha.
 */
#include "PictureBitmap.h"

#include "CxImage.h"
#include "DibSection.h"

namespace {

HBITMAP ToBitmap(const CxImage& picture) {
    if (!picture.IsValid()) return nullptr;
    int width = static_cast<int>(picture.GetWidth()), height = static_cast<int>(picture.GetHeight());
    uint32_t* out = nullptr;
    HBITMAP bitmap = CreateDib32(width, height, &out);
    if (!bitmap) return nullptr;
    // Straight alpha over white, pixel by pixel: the cell needs no alpha.
    const std::vector<uint32_t>& in = picture.Pixels();
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t p = in[i], a = p >> 24;
        // Each channel is blended over white with integer division. For example, a channel of 200
        // at alpha 128 gives (200*128 + 255*127)/255 = 227. Alpha 255 keeps the channel and alpha
        // 0 gives 255.
        auto mix = [&](int shift) { return (((p >> shift) & 0xFF) * a + 255 * (255 - a)) / 255; };
        out[i] = (mix(16) << 16) | (mix(8) << 8) | mix(0);
    }
    return bitmap;
}

} // namespace

HBITMAP LoadThumbnail(const std::wstring& path, int width, int height) {
    CxImage picture;
    if (!picture.Load(path) || !picture.Resample(width, height, 1)) return nullptr;
    return ToBitmap(picture);
}

HBITMAP LoadFramedThumbnail(const std::wstring& path, const std::wstring& framePath) {
    CxImage picture, frame;
    if (!picture.Load(path)) return nullptr;
    if (frame.Load(framePath)) picture.Mix(frame, CxImage::OpAlphaOver, 0, 0, true);
    return ToBitmap(picture);
}

bool DrawAppIcon(const std::wstring& path, HBITMAP* bitmap) {
    HBITMAP icon = LoadThumbnail(path, 40, 40);
    if (!icon) return false;
    // The old bitmap is freed only once a new one has loaded, so a failed load leaves *bitmap as
    // it was.
    if (*bitmap) ::DeleteObject(*bitmap);
    *bitmap = icon;
    return true;
}
