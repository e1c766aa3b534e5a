/*
 * Holds one picture as rows of 32-bit BGRA pixels with straight alpha, top row first, and moves it
 * between files, encoded bytes, pixel edits and a device context. Load reads the file whole and
 * hands the bytes to Decode, which detects the format, lets CxImageCodecs fill a scratch CxImage
 * and moves it in only on success; Save calls Encode and writes the bytes out. Resample, Mix and
 * Draw work on m_pixels indexed as y * m_width + x. Failures in loading, saving, resizing and
 * mixing record their reason in m_error through Fail for GetLastError.
 */
#include "CxImage.h"
#include "CxImageCodecs.h"
#include "DibSection.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Packs a pixel with blue in the lowest byte and alpha in the highest, the layout m_pixels shares
// with DIB sections and GDI+ 32bppARGB; Pack(10, 20, 30, 255) is 0xFF1E140A.
uint32_t Pack(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return b | (g << 8) | (r << 16) | (static_cast<uint32_t>(a) << 24);
}
uint8_t B(uint32_t p) { return p & 0xFF; }
uint8_t G(uint32_t p) { return (p >> 8) & 0xFF; }
uint8_t R(uint32_t p) { return (p >> 16) & 0xFF; }
uint8_t A(uint32_t p) { return p >> 24; }

// Reads the whole file into data, refusing a file over kMaxFileBytes before allocating anything;
// an empty file succeeds with empty data, which Decode then rejects as no data. The handle is
// closed on every path once it has opened.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& data, std::string& error) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the file";
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = ::GetFileSizeEx(file, &size) != 0;
    if (ok && static_cast<uint64_t>(size.QuadPart) > CxImage::kMaxFileBytes) {
        error = "file too large";
        ok = false;
    }
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // ReadFile takes a DWORD count, which the size limit keeps in range; a short read counts
        // as failure.
        ok = data.empty() || (::ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) &&
                              got == data.size());
        if (!ok) error = "cannot read the file";
    }
    ::CloseHandle(file);
    return ok;
}

} // namespace

// A size out of bounds leaves an empty picture with the reason in GetLastError.
CxImage::CxImage(uint32_t width, uint32_t height) { SetSize(width, height); }

bool CxImage::Fail(const std::string& message) {
    m_error = message;
    return false;
}

// Bounds each side and the pixel count so the allocation stays bounded: 8192 x 4096 is exactly
// kMaxPixels and passes, 16384 x 16384 is refused. On success every pixel is 0; on failure the old
// pixels and size stay.
bool CxImage::SetSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * height > kMaxPixels)
        return Fail("picture size out of bounds");
    m_pixels.assign(static_cast<size_t>(width) * height, 0);
    m_width = width;
    m_height = height;
    return true;
}

bool CxImage::Load(const std::wstring& path, uint32_t format) {
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, m_error)) return false;
    return Decode(data.data(), data.size(), format);
}

// A failed decode leaves the earlier pixels and size in place, since only a successful scratch
// picture is moved in, but m_frames is already 0 and m_error holds the reason.
bool CxImage::Decode(const uint8_t* data, size_t size, uint32_t format) {
    m_error.clear();
    m_frames = 0;
    if (!data || size == 0) return Fail("no data");
    if (size > kMaxFileBytes) return Fail("file too large");
    uint32_t found = CxImageCodecs::Detect(data, size);
    if (found == CXIMAGE_FORMAT_UNKNOWN) return Fail("unknown picture format");
    // A format asked for must match what the bytes say; UNKNOWN accepts whatever Detect finds.
    if (format != CXIMAGE_FORMAT_UNKNOWN && format != found) return Fail("not a picture of the format asked for");

    CxImage decoded;
    // The scratch picture carries the chosen GIF frame because DecodeWithGdiPlus reads it from the
    // image it fills.
    decoded.m_frame = m_frame;
    bool ok = false;
    switch (found) {
    case CXIMAGE_FORMAT_PNG: ok = CxImageCodecs::DecodePng(decoded, data, size); break;
    case CXIMAGE_FORMAT_JPG: ok = CxImageCodecs::DecodeJpeg(decoded, data, size); break;
    default: ok = CxImageCodecs::DecodeWithGdiPlus(decoded, data, size, found); break;
    }
    // The codec's own message wins; the generic one covers a codec that failed without setting
    // one.
    if (!ok) return Fail(decoded.m_error.empty() ? "cannot decode the picture" : decoded.m_error);
    // The frame choice is carried across the move so it stays set for later loads.
    long frame = m_frame;
    *this = std::move(decoded);
    m_frame = frame;
    return true;
}

// Encodes first, so an unsupported format or an empty picture fails before any file is created or
// truncated. The method is const but still records failures in m_error.
bool CxImage::Save(const std::wstring& path, uint32_t format) const {
    std::vector<uint8_t> bytes;
    if (!Encode(bytes, format)) return false;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return const_cast<CxImage*>(this)->Fail("cannot create the file");
    DWORD written = 0;
    bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    ::CloseHandle(file);
    if (!ok) {
        ::DeleteFileW(path.c_str());   // no half-written picture stays behind
        return const_cast<CxImage*>(this)->Fail("cannot write the file");
    }
    return true;
}

bool CxImage::Encode(std::vector<uint8_t>& out, uint32_t format) const {
    auto* self = const_cast<CxImage*>(this);
    if (!IsValid()) return self->Fail("no picture");
    switch (format) {
    // BMP encoding cannot fail once the picture is valid.
    case CXIMAGE_FORMAT_BMP: CxImageCodecs::EncodeBmp(*this, out); return true;
    // Fail returns false, so this is false exactly when PNG encoding fails, with the message
    // recorded.
    case CXIMAGE_FORMAT_PNG: return CxImageCodecs::EncodePng(*this, out) || self->Fail("cannot encode PNG");
    default: return self->Fail("saving in this format is not supported");
    }
}

RGBQUAD CxImage::GetPixelColor(long x, long y) const {
    if (x < 0 || y < 0 || x >= static_cast<long>(m_width) || y >= static_cast<long>(m_height)) return RGBQUAD{};
    uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
    return RGBQUAD{B(p), G(p), R(p), A(p)};
}

void CxImage::SetPixelColor(long x, long y, RGBQUAD c) {
    if (x < 0 || y < 0 || x >= static_cast<long>(m_width) || y >= static_cast<long>(m_height)) return;
    m_pixels[static_cast<size_t>(y) * m_width + x] = Pack(c.rgbBlue, c.rgbGreen, c.rgbRed, c.rgbReserved);
}

// Bilinear sampling with pixel centres aligned: output pixel x maps to source position (x + 0.5) *
// sx - 0.5 and the four neighbours around it are blended. The mode argument is not read. On a bad
// size the picture is left as it was.
bool CxImage::Resample(long width, long height, int) {
    if (!IsValid()) return Fail("no picture");
    if (width <= 0 || height <= 0) return Fail("bad size");
    CxImage out;
    if (!out.SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) return Fail(out.m_error);
    // Scaling 4 to 50 wide gives sx = 0.08; output x = 25 maps to 1.54, so x0 = 1 and wx = 0.54.
    double sx = static_cast<double>(m_width) / width, sy = static_cast<double>(m_height) / height;
    // Interpolate premultiplied colours, so transparent pixels do not darken the edges.
    auto at = [&](long x, long y) {
        // Clamping repeats the edge pixels for neighbours outside the picture, such as x0 = -1 at
        // the left border.
        x = std::clamp<long>(x, 0, m_width - 1);
        y = std::clamp<long>(y, 0, m_height - 1);
        uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
        double a = A(p) / 255.0;
        // Colours are multiplied by alpha as a fraction, but alpha stays in 0..255, which is why
        // channel divides by a and multiplies by 255.
        return std::array<double, 4>{B(p) * a, G(p) * a, R(p) * a, static_cast<double>(A(p))};
    };
    for (long y = 0; y < height; ++y) {
        double fy = (y + 0.5) * sy - 0.5;
        long y0 = static_cast<long>(std::floor(fy));
        double wy = fy - y0;
        for (long x = 0; x < width; ++x) {
            double fx = (x + 0.5) * sx - 0.5;
            long x0 = static_cast<long>(std::floor(fx));
            double wx = fx - x0;
            auto p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
            double v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = (p00[c] * (1 - wx) + p10[c] * wx) * (1 - wy) + (p01[c] * (1 - wx) + p11[c] * wx) * wy;
            double a = v[3];
            auto channel = [&](double premultiplied) {
                // Undoes the premultiplication: opaque red at weight 0.46 next to a clear pixel
                // sums red to 117.3 and a to 117.3, giving red 255 at alpha 117. A fully clear
                // result gets colour 0.
                return static_cast<uint8_t>(a > 0 ? std::clamp(premultiplied * 255.0 / a + 0.5, 0.0, 255.0) : 0);
            };
            out.m_pixels[static_cast<size_t>(y) * width + x] =
                Pack(channel(v[0]), channel(v[1]), channel(v[2]), static_cast<uint8_t>(std::clamp(a + 0.5, 0.0, 255.0)));
        }
    }
    // Only pixels and size are replaced; frame count and error stay.
    m_pixels = std::move(out.m_pixels);
    m_width = out.m_width;
    m_height = out.m_height;
    return true;
}

// Source pixels that land outside this picture are skipped, so any offset is accepted and partial
// overlaps clip.
bool CxImage::Mix(const CxImage& src, ImageOpType op, long xOffset, long yOffset, bool mixAlpha) {
    if (!IsValid() || !src.IsValid()) return Fail("no picture");
    if (op != OpAlphaOver) return Fail("mixing operation not supported");
    for (long sy = 0; sy < static_cast<long>(src.m_height); ++sy) {
        long y = sy + yOffset;
        if (y < 0 || y >= static_cast<long>(m_height)) continue;
        for (long sx = 0; sx < static_cast<long>(src.m_width); ++sx) {
            long x = sx + xOffset;
            if (x < 0 || x >= static_cast<long>(m_width)) continue;
            uint32_t s = src.m_pixels[static_cast<size_t>(sy) * src.m_width + sx];
            uint32_t& d = m_pixels[static_cast<size_t>(y) * m_width + x];
            unsigned sa = A(s), da = A(d);
            auto blend = [&](uint8_t sc, uint8_t dc) {
                // Rounded integer blend by source alpha only: source 0 at alpha 128 over 200 gives
                // (25400 + 127) / 255 = 100.
                return static_cast<uint8_t>((sc * sa + dc * (255 - sa) + 127) / 255);
            };
            // With mixAlpha the result alpha is sa plus da scaled by 255 - sa, rounded: 128 over
            // 255 gives 128 + 127 = 255; otherwise the destination alpha stays.
            uint8_t alpha = mixAlpha ? static_cast<uint8_t>(sa + (da * (255 - sa) + 127) / 255) : static_cast<uint8_t>(da);
            d = Pack(blend(B(s), B(d)), blend(G(s), G(d)), blend(R(s), R(d)), alpha);
        }
    }
    return true;
}

// Builds a premultiplied copy in a temporary DIB section of the picture's own size and lets
// AlphaBlend stretch it to cx by cy at (x, y); any negative cx or cy means the picture's own width
// or height. Returns false without recording an error.
bool CxImage::Draw(HDC dc, long x, long y, long cx, long cy) const {
    if (!IsValid() || !dc) return false;
    if (cx < 0) cx = m_width;
    if (cy < 0) cy = m_height;
    uint32_t* out = nullptr;
    // CreateDib32 makes a top-row-first bitmap, so m_pixels copies over index by index.
    HBITMAP bitmap = CreateDib32(static_cast<int>(m_width), static_cast<int>(m_height), &out);
    if (!bitmap) return false;
    for (size_t i = 0; i < m_pixels.size(); ++i) {   // AlphaBlend wants premultiplied colours
        uint32_t p = m_pixels[i];
        unsigned a = A(p);
        // Truncating multiply: red 255 at alpha 128 is stored as 128.
        out[i] = Pack(static_cast<uint8_t>(B(p) * a / 255), static_cast<uint8_t>(G(p) * a / 255),
                      static_cast<uint8_t>(R(p) * a / 255), static_cast<uint8_t>(a));
    }
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // AC_SRC_ALPHA uses the per-pixel alpha; the constant alpha of 255 adds no extra fading.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    bool ok = ::AlphaBlend(dc, x, y, cx, cy, memory, 0, 0, m_width, m_height, blend) != FALSE;
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    return ok;
}
