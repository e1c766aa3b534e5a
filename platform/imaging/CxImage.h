#pragma once
// A small imaging kit: decodes PNG and JPEG (libpng, libjpeg) and GIF (all
// frames), BMP and ICO (GDI+) into 32-bit pixels with alpha; resamples,
// mixes one picture onto another, saves PNG or 32-bit BMP and draws with
// alpha. Pictures from outside are bounded: a file too large, too wide or
// malformed gives an error (GetLastError), never a crash.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

enum ENUM_CXIMAGE_FORMATS : uint32_t {
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_GIF = 2,
    CXIMAGE_FORMAT_JPG = 3,
    CXIMAGE_FORMAT_PNG = 4,
    CXIMAGE_FORMAT_ICO = 5,
};

class CxImage {
public:
    // Mixing operations; the program uses one.
    enum ImageOpType {
        OpAlphaOver = 9,   // the source over the destination by the source's alpha
    };

    // Limits for decoded pictures.
    static constexpr size_t kMaxFileBytes = 64u << 20;
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = 32ull << 20;

    CxImage() = default;
    CxImage(uint32_t width, uint32_t height);   // transparent black

    // Format from the file's first bytes when UNKNOWN. Uses the frame chosen by SetFrame.
    bool Load(const std::wstring& path, uint32_t format = CXIMAGE_FORMAT_UNKNOWN);
    bool Decode(const uint8_t* data, size_t size, uint32_t format = CXIMAGE_FORMAT_UNKNOWN);
    // PNG or BMP (32 bits with alpha); the format decides, not the name.
    bool Save(const std::wstring& path, uint32_t format) const;
    bool Encode(std::vector<uint8_t>& out, uint32_t format) const;

    bool IsValid() const { return m_width != 0 && m_height != 0; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    const char* GetLastError() const { return m_error.c_str(); }

    // Frame to decode from a GIF (before Load); frames found by the last load.
    void SetFrame(long frame) { m_frame = frame; }
    long GetNumFrames() const { return m_frames; }

    // Bilinear resampling (every mode; mode 1 is what the program asks for).
    bool Resample(long width, long height, int mode = 1);
    // Puts src onto this picture at the offsets; mixAlpha also combines the alpha.
    bool Mix(const CxImage& src, ImageOpType op, long xOffset = 0, long yOffset = 0, bool mixAlpha = false);
    // Draws with the picture's alpha; cx/cy -1 keep its size.
    bool Draw(HDC dc, long x, long y, long cx = -1, long cy = -1) const;

    // Colour at (x, y) with its alpha, top row first; 0 outside.
    RGBQUAD GetPixelColor(long x, long y) const;
    void SetPixelColor(long x, long y, RGBQUAD color);
    // The pixels as BGRA, straight alpha, rows top to bottom.
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

private:
    friend struct CxImageCodecs;
    bool Fail(const std::string& message);
    bool SetSize(uint32_t width, uint32_t height);

    std::vector<uint32_t> m_pixels;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    long m_frame = 0;
    long m_frames = 0;
    std::string m_error;
};
