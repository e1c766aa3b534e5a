/*
 * Turns encoded bytes into CxImage pixels and back. Detect picks the format from leading signature
 * bytes; PNG and JPEG are read with libpng's simplified API and libjpeg, while GIF, BMP and ICO go
 * to GDI+ only after their header sizes pass the same SizeAllowed bounds that each decoder applies
 * before pixels are allocated. Decoders write straight-alpha BGRA rows top to bottom into the
 * image through SetSize, and on failure clear any pixels they set up and leave the reason. PNG and
 * 32-bit BMP encoding read m_pixels directly.
 */
#include "CxImageCodecs.h"

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>
#include "SysCompat.h"
#include <jpeglib.h>

namespace {

// Little-endian reads for BMP, GIF and ICO headers; Be32 reads the big-endian size fields of a PNG
// header.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
// Put16 and Put32 append little-endian values, as the BMP header needs.
void Put16(std::vector<uint8_t>& out, uint16_t v) { out.push_back(v & 0xFF); out.push_back(v >> 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) { Put16(out, v & 0xFFFF); Put16(out, v >> 16); }

// Mirrors CxImage::SetSize's bounds so a decoder can refuse a size before anything allocates;
// 64-bit arguments keep width * height from wrapping.
bool SizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= CxImage::kMaxSide && height <= CxImage::kMaxSide &&
           width * height <= CxImage::kMaxPixels;
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Header sizes of the formats GDI+ decodes, checked before it allocates.
bool HeaderSizeAllowed(const uint8_t* data, size_t size, uint32_t format) {
    switch (format) {
    // Offset 14 holds the info header's size: 12 is the old core header with 16-bit sizes at 18
    // and 20, 40 or more has signed 32-bit width and height at 18 and 22.
    case CXIMAGE_FORMAT_BMP: {
        if (size < 26) return false;
        uint32_t headerSize = Le32(data + 14);
        if (headerSize == 12) return SizeAllowed(Le16(data + 18), Le16(data + 20));
        if (size < 26 || headerSize < 40) return false;
        int32_t w = static_cast<int32_t>(Le32(data + 18)), h = static_cast<int32_t>(Le32(data + 22));
        // A negative height means rows stored top down, so its magnitude is what gets bounded;
        // zero or negative widths, zero height and INT32_MIN are refused outright.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        return SizeAllowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h));
    }
    case CXIMAGE_FORMAT_GIF:
        // The logical screen size at offsets 6 and 8 bounds the whole animation.
        return size >= 10 && SizeAllowed(Le16(data + 6), Le16(data + 8));
    case CXIMAGE_FORMAT_ICO: {
        if (size < 6) return false;
        uint16_t count = Le16(data + 4);
        // Each directory entry is 16 bytes after the 6-byte header; a count whose table would run
        // past the end is refused.
        if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return false;
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* entry = data + 6 + i * 16;
            uint32_t bytes = Le32(entry + 8), offset = Le32(entry + 12);
            // Written as bytes > size - offset after offset < size so the sum cannot wrap. Below,
            // bytes >= 24 keeps the PNG width and height fields at 16 and 20 inside the entry.
            if (offset >= size || bytes > size - offset) return false;
            // An entry may hold a whole PNG with a size of its own.
            if (bytes >= 24 && std::memcmp(data + offset, kPngSignature, 8) == 0 &&
                !SizeAllowed(Be32(data + offset + 16), Be32(data + offset + 20)))
                return false;
        }
        return true;
    }
    }
    // Formats other than the three above are refused.
    return false;
}

// manager must stay first: JpegFail casts the library's error pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Fatal error handler for libjpeg: formats the message into the struct and jumps back to
// DecodeJpeg's setjmp, so the library's default handler never ends the process.
void JpegFail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Drops warnings and trace messages so corrupt data prints nothing.
void JpegQuiet(j_common_ptr, int) {}

// Starts GDI+ for one decode and shuts it down when the scope ends, only if the start succeeded.
struct GdiPlusSession {
    ULONG_PTR token = 0;
    bool ok = false;
    GdiPlusSession() {
        Gdiplus::GdiplusStartupInput input;
        ok = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiPlusSession() { if (ok) Gdiplus::GdiplusShutdown(token); }
};

} // namespace

// Checks signatures from longest to shortest, each only when enough bytes are present; ICO matches
// reserved 0 and type 1 in its first four bytes.
uint32_t CxImageCodecs::Detect(const uint8_t* d, size_t n) {
    if (n >= 8 && std::memcmp(d, kPngSignature, 8) == 0) return CXIMAGE_FORMAT_PNG;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return CXIMAGE_FORMAT_JPG;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return CXIMAGE_FORMAT_GIF;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return CXIMAGE_FORMAT_BMP;
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) return CXIMAGE_FORMAT_ICO;
    return CXIMAGE_FORMAT_UNKNOWN;
}

// Reads the header first and bounds the size before the rows callback allocates anything.
// PNG_FORMAT_BGRA gives the byte order CxImage and GDI+ use, with straight alpha; finish_read
// converts any PNG colour type into it.
bool CxImageCodecs::DecodePngRows(const uint8_t* data, size_t size, const PngRows& rows, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        error = png.message;
        return false;
    }
    if (!SizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        error = "picture size out of bounds";
        return false;
    }
    png.format = PNG_FORMAT_BGRA;
    int32_t stride = 0;
    // The callback refuses by returning null; stride is in bytes and may exceed width * 4.
    uint8_t* first = rows(png.width, png.height, stride);
    if (!first) {
        png_image_free(&png);
        error = "no memory for the picture";
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, first, stride, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}

bool CxImageCodecs::DecodePng(CxImage& image, const uint8_t* data, size_t size) {
    bool sizeRefused = false;   // SetSize has said why
    auto rows = [&](uint32_t width, uint32_t height, int32_t& stride) -> uint8_t* {
        sizeRefused = !image.SetSize(width, height);
        // CxImage rows are packed at 4 bytes per pixel; width is already bounded so this fits.
        stride = static_cast<int32_t>(width * 4);
        return sizeRefused ? nullptr : reinterpret_cast<uint8_t*>(image.m_pixels.data());
    };
    std::string error;
    if (DecodePngRows(data, size, rows, error)) {
        image.m_frames = 1;
        return true;
    }
    // SetSize has already recorded its reason and left the image unchanged, so the libpng error is
    // not used.
    if (sizeRefused) return false;
    image.m_pixels.clear();
    image.m_width = image.m_height = 0;
    return image.Fail(error);
}

bool CxImageCodecs::DecodeJpeg(CxImage& image, const uint8_t* data, size_t size) {
    // The error manager is installed before jpeg_create_decompress so any libjpeg failure from
    // then on lands at the setjmp.
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    std::vector<uint8_t> row;   // constructed before the jump point: nothing is skipped on failure
    // Reached again when JpegFail jumps; the image is cleared since rows may be half written.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        image.m_pixels.clear();
        image.m_width = image.m_height = 0;
        return image.Fail(error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // A truncated or non-JPEG stream fails here through JpegFail, as the three-byte signature
    // alone does.
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return image.Fail("picture size out of bounds");
    }
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK are read as four CMYK bytes; everything else is converted by libjpeg to B, G,
    // R, A bytes.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (!image.SetSize(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    row.resize(static_cast<size_t>(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        // The row index is taken before reading, since jpeg_read_scanlines advances
        // output_scanline.
        uint32_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        uint32_t* out = image.m_pixels.data() + static_cast<size_t>(y) * image.m_width;
        for (uint32_t x = 0; x < image.m_width; ++x) {
            const uint8_t* p = row.data() + x * 4;
            if (cmyk) {   // stored inverted, as Adobe writes it
                unsigned k = p[3];
                // Each inverted byte times K gives the colour, with the first byte becoming red:
                // first byte 255 and K 255 give red 255. Alpha is forced opaque.
                out[x] = (p[2] * k / 255) | ((p[1] * k / 255) << 8) | ((p[0] * k / 255) << 16) | 0xFF000000u;
            } else {
                out[x] = p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image.m_frames = 1;
    return true;
}

bool CxImageCodecs::DecodeWithGdiPlus(CxImage& image, const uint8_t* data, size_t size, uint32_t format) {
    // The header is checked first because GDI+ would allocate the full picture for whatever size
    // it claims.
    if (!HeaderSizeAllowed(data, size, format)) return image.Fail("picture size out of bounds or bad header");
    GdiPlusSession session;
    if (!session.ok) return image.Fail("GDI+ is not available");
    IStream* stream = CreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return image.Fail("out of memory");
    bool ok = false;
    {
        // Scoped so the bitmap is destroyed before the stream it reads from is released.
        Gdiplus::Bitmap bitmap(stream);
        if (bitmap.GetLastStatus() != Gdiplus::Ok) {
            image.Fail("cannot decode the picture");
        } else {
            UINT frames = 1;
            if (format == CXIMAGE_FORMAT_GIF) {
                // Frames are counted along the time dimension; a count of 0 is treated as one
                // frame.
                frames = bitmap.GetFrameCount(&Gdiplus::FrameDimensionTime);
                if (frames == 0) frames = 1;
                if (image.m_frame < 0 || static_cast<UINT>(image.m_frame) >= frames) {
                    image.Fail("no such frame");
                    // frames = 0 marks the failure so the pixel copy below is skipped without
                    // replacing this message.
                    frames = 0;
                } else if (image.m_frame > 0) {
                    // Frame 0 is active already, so only later frames are selected.
                    bitmap.SelectActiveFrame(&Gdiplus::FrameDimensionTime, static_cast<UINT>(image.m_frame));
                }
            }
            UINT width = bitmap.GetWidth(), height = bitmap.GetHeight();
            Gdiplus::BitmapData pixels{};
            Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
            // The size GDI+ reports is bounded again before SetSize; LockBits in 32bppARGB gives
            // the byte order of m_pixels.
            if (frames != 0 && SizeAllowed(width, height) && image.SetSize(width, height) &&
                bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &pixels) == Gdiplus::Ok) {
                // Copied row by row because Stride need not equal width * 4.
                for (UINT y = 0; y < height; ++y)
                    std::memcpy(image.m_pixels.data() + static_cast<size_t>(y) * width,
                                static_cast<const uint8_t*>(pixels.Scan0) + static_cast<ptrdiff_t>(y) * pixels.Stride,
                                width * 4);
                bitmap.UnlockBits(&pixels);
                // Formats other than GIF report one frame.
                image.m_frames = static_cast<long>(frames);
                ok = true;
            } else if (frames != 0 && image.m_error.empty()) {
                image.Fail("cannot decode the picture");
            }
        }
    }
    stream->Release();
    if (!ok) {
        image.m_pixels.clear();
        image.m_width = image.m_height = 0;
    }
    return ok;
}

bool CxImageCodecs::EncodePng(const CxImage& image, std::vector<uint8_t>& out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.m_width;
    png.height = image.m_height;
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t bytes = 0;
    // The first call with no buffer only reports the size needed; the second writes and sets bytes
    // to the size actually used. A row stride of 0 means packed rows.
    if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, image.m_pixels.data(), 0, nullptr)) return false;
    out.resize(bytes);
    return png_image_write_to_memory(&png, out.data(), &bytes, 0, image.m_pixels.data(), 0, nullptr) != 0 &&
           (out.resize(bytes), true);
}

// Writes a 14-byte file header and a 40-byte info header, 54 bytes in all, then the pixels as
// stored; a positive height tells readers the rows run bottom up. A 3 x 2 picture gives 24 data
// bytes and a 78-byte file.
void CxImageCodecs::EncodeBmp(const CxImage& image, std::vector<uint8_t>& out) {
    // 32 bits per pixel with the alpha channel, rows bottom to top.
    uint32_t dataSize = image.m_width * image.m_height * 4;
    out.clear();
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + dataSize);
    // Two reserved 16-bit fields, then the offset of the pixel data.
    Put32(out, 0);
    Put32(out, 54);
    // Info header: its size, then width and height.
    Put32(out, 40);
    Put32(out, image.m_width);
    Put32(out, image.m_height);
    // One plane, 32 bits per pixel.
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);   // BI_RGB
    Put32(out, dataSize);
    // Horizontal and vertical resolution, colours used and important colours, all 0.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Counts y down from m_height - 1 to 0 without wrapping the unsigned counter.
    for (uint32_t y = image.m_height; y-- > 0;)
        for (uint32_t x = 0; x < image.m_width; ++x) Put32(out, image.m_pixels[static_cast<size_t>(y) * image.m_width + x]);
}
