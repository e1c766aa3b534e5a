// Decoding, bounds on hostile input, resampling, mixing, saving and drawing.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "CxImage.h"
#include "DibSection.h"
#include "GdiPlus.h"

namespace {

// Builds a colour in RGBQUAD field order: blue, green, red, then alpha in rgbReserved.
RGBQUAD Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return RGBQUAD{b, g, r, a}; }
// Compares all four bytes, alpha included.
bool Same(RGBQUAD x, RGBQUAD y) {
    return x.rgbBlue == y.rgbBlue && x.rgbGreen == y.rgbGreen && x.rgbRed == y.rgbRed &&
           x.rgbReserved == y.rgbReserved;
}

// A 3 x 2 picture with opaque, half-transparent and fully clear pixels on the top row and three
// opaque colours below, shared by the encoding tests.
CxImage Sample() {
    CxImage image(3, 2);
    image.SetPixelColor(0, 0, Bgra(0, 0, 255, 255));
    image.SetPixelColor(1, 0, Bgra(0, 255, 0, 128));
    image.SetPixelColor(2, 0, Bgra(255, 0, 0, 0));
    image.SetPixelColor(0, 1, Bgra(10, 20, 30, 255));
    image.SetPixelColor(1, 1, Bgra(40, 50, 60, 255));
    image.SetPixelColor(2, 1, Bgra(70, 80, 90, 255));
    return image;
}

// Writes a 32-bit value in the machine's byte order at a byte offset, the little-endian order
// these headers use on Windows.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }

// Two 2 x 2 frames: red, then blue.
const uint8_t kAnimatedGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41,
    0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
    0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00,
    0x3b};

// An icon with one 32-bit 2 x 2 entry, as icon files store it (height doubled, AND mask after the colours).
std::vector<uint8_t> MakeIcon() {
    // 86 bytes: a 6-byte directory header, one 16-byte entry, a 40-byte info header, 16 bytes of
    // colour and 8 bytes of AND mask.
    std::vector<uint8_t> ico(6 + 16 + 40 + 16 + 8, 0);
    // Type 1 marks an icon; the count is one entry.
    ico[2] = 1; ico[4] = 1;
    // Entry: 2 x 2, one plane, 32 bits per pixel.
    ico[6] = 2; ico[7] = 2; ico[10] = 1; ico[12] = 32;
    // The entry's data size, 64 bytes, then its offset, 22, just after the directory.
    Put32(ico, 14, 40 + 16 + 8);
    Put32(ico, 18, 22);
    // Info header at 22: size 40, width 2, height 4.
    Put32(ico, 22, 40); Put32(ico, 26, 2); Put32(ico, 30, 4);
    // Planes and bit count at 22 + 12 and 22 + 14.
    ico[34] = 1; ico[36] = 32;
    // Colours start at 22 + 40 = 62; the AND mask after them stays zero.
    for (int i = 0; i < 4; ++i) Put32(ico, 62 + i * 4, 0x8000FF00u);   // green, half transparent
    return ico;
}

// Encodes and decodes through the PNG codecs and checks every pixel that is not fully clear.
TEST(CxImage, PngRoundTripKeepsColoursAndAlpha) {
    CxImage image = Sample();
    std::vector<uint8_t> png;
    ASSERT_TRUE(image.Encode(png, CXIMAGE_FORMAT_PNG));
    CxImage back;
    ASSERT_TRUE(back.Decode(png.data(), png.size())) << back.GetLastError();
    ASSERT_EQ(back.GetWidth(), 3u);
    ASSERT_EQ(back.GetHeight(), 2u);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            if (image.GetPixelColor(x, y).rgbReserved != 0) {
                EXPECT_TRUE(Same(back.GetPixelColor(x, y), image.GetPixelColor(x, y))) << x << "," << y;
            }
}

// Checks the BMP layout byte by byte and that GDI+ reads it back.
TEST(CxImage, BmpIs32BitsBottomRowFirstAndReadsBack) {
    CxImage image = Sample();
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(image.Encode(bmp, CXIMAGE_FORMAT_BMP));
    // 54 header bytes plus 4 bytes for each of the 6 pixels.
    ASSERT_EQ(bmp.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(bmp[0], 'B');
    // Offset 28 is the bit count: 14 bytes of file header plus 14 into the info header.
    EXPECT_EQ(bmp[28], 32);   // bits per pixel
    uint32_t firstStored;
    std::memcpy(&firstStored, &bmp[54], 4);
    EXPECT_EQ(firstStored, 0xFF1E140Au);   // bottom row first: (10, 20, 30)
    CxImage back;
    ASSERT_TRUE(back.Decode(bmp.data(), bmp.size())) << back.GetLastError();
    // The bottom-right pixel is opaque, so its colour survives the GDI+ decode unchanged.
    EXPECT_TRUE(Same(back.GetPixelColor(2, 1), Bgra(70, 80, 90, 255)));
}

// An 8 x 8 JPEG of RGB(200, 0, 0).
const uint8_t kRedJpeg[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
  0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x02,
  0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04,
  0x04, 0x03, 0x04, 0x06, 0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06,
  0x07, 0x09, 0x08, 0x06, 0x07, 0x09, 0x07, 0x06, 0x06, 0x08, 0x0b, 0x08,
  0x09, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x06, 0x08, 0x0b, 0x0c, 0x0b, 0x0a,
  0x0c, 0x09, 0x0a, 0x0a, 0x0a, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x02, 0x02,
  0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03, 0x05, 0x0a, 0x07, 0x06, 0x07,
  0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
  0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
  0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
  0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
  0x0a, 0x0a, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,
  0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
  0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x10,
  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x15, 0x01, 0x01, 0x01,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x08, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03,
  0x11, 0x00, 0x3f, 0x00, 0x3b, 0xc7, 0x75, 0x90, 0x7f, 0xff, 0xd9
};

// Lossy coding shifts colours slightly, hence the tolerance of 3; this decoder always sets alpha
// to 255.
TEST(CxImage, JpegDecodes) {
    CxImage jpeg;
    ASSERT_TRUE(jpeg.Decode(kRedJpeg, sizeof(kRedJpeg))) << jpeg.GetLastError();
    EXPECT_EQ(jpeg.GetWidth(), 8u);
    RGBQUAD p = jpeg.GetPixelColor(4, 4);
    EXPECT_NEAR(p.rgbRed, 200, 3);
    EXPECT_NEAR(p.rgbGreen, 0, 3);
    EXPECT_EQ(p.rgbReserved, 255);
    // Cut short: an error, not a crash.
    EXPECT_FALSE(jpeg.Decode(kRedJpeg, 40));
    EXPECT_STRNE(jpeg.GetLastError(), "");
}

// Frame 0 is decoded by default and the frame count comes back with it; SetFrame before Decode
// picks another.
TEST(CxImage, GifFramesCanBeChosen) {
    CxImage first;
    ASSERT_TRUE(first.Decode(kAnimatedGif, sizeof(kAnimatedGif))) << first.GetLastError();
    EXPECT_EQ(first.GetNumFrames(), 2);
    EXPECT_EQ(first.GetPixelColor(0, 0).rgbRed, 255);
    CxImage second;
    second.SetFrame(1);
    ASSERT_TRUE(second.Decode(kAnimatedGif, sizeof(kAnimatedGif))) << second.GetLastError();
    EXPECT_EQ(second.GetPixelColor(1, 1).rgbBlue, 255);
    EXPECT_EQ(second.GetPixelColor(1, 1).rgbRed, 0);
    CxImage none;
    none.SetFrame(5);
    // Index 5 is past the two frames, so DecodeWithGdiPlus refuses it.
    EXPECT_FALSE(none.Decode(kAnimatedGif, sizeof(kAnimatedGif)));
}

// Runs MakeIcon's file through the ICO header check and GDI+; alpha must land within 1 of 128.
TEST(CxImage, IconDecodesWithAlpha) {
    std::vector<uint8_t> ico = MakeIcon();
    CxImage icon;
    ASSERT_TRUE(icon.Decode(ico.data(), ico.size())) << icon.GetLastError();
    EXPECT_EQ(icon.GetWidth(), 2u);
    RGBQUAD p = icon.GetPixelColor(0, 0);
    EXPECT_EQ(p.rgbGreen, 255);
    EXPECT_NEAR(p.rgbReserved, 128, 1);
}

// Each input damages one field that the size checks or decoders look at; every one must fail,
// leave no picture and give a reason.
TEST(CxImage, HostilePicturesGiveErrors) {
    std::vector<uint8_t> png;
    Sample().Encode(png, CXIMAGE_FORMAT_PNG);
    std::vector<uint8_t> wide = png;   // IHDR claims 100000 x 100000
    wide[16] = 0; wide[17] = 1; wide[18] = 0x86; wide[19] = 0xA0;
    wide[20] = 0; wide[21] = 1; wide[22] = 0x86; wide[23] = 0xA0;
    // Half a PNG keeps its header but loses its data, so decoding fails after the size check.
    std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);

    std::vector<uint8_t> bmp;
    Sample().Encode(bmp, CXIMAGE_FORMAT_BMP);
    std::vector<uint8_t> hugeBmp = bmp;
    // 60000 exceeds kMaxSide on both sides.
    Put32(hugeBmp, 18, 60000); Put32(hugeBmp, 22, 60000);
    std::vector<uint8_t> negativeBmp = bmp;
    // Width 0x80000000 reads as negative, which the BMP header check refuses.
    Put32(negativeBmp, 18, 0x80000000u);

    std::vector<uint8_t> hugeGif(kAnimatedGif, kAnimatedGif + sizeof(kAnimatedGif));
    // A 65535 x 65535 screen size, over kMaxSide.
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
    std::vector<uint8_t> badIcon = MakeIcon();
    // Offset 18 is the first entry's data offset, 6 + 12.
    Put32(badIcon, 18, 0x7FFFFFF0u);   // entry beyond the file
    std::vector<uint8_t> noise(300);
    // The bytes after the BM signature follow no format, so only failure is expected.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 73 + 11);
    noise[0] = 'B'; noise[1] = 'M';
    const uint8_t jpegHeader[] = {0xFF, 0xD8, 0xFF};

    const std::vector<uint8_t>* inputs[] = {&wide, &cut, &hugeBmp, &negativeBmp, &hugeGif, &badIcon, &noise};
    for (auto* input : inputs) {
        CxImage image;
        EXPECT_FALSE(image.Decode(input->data(), input->size()));
        EXPECT_FALSE(image.IsValid());
        EXPECT_STRNE(image.GetLastError(), "");
    }
    CxImage image;
    // A signature alone: libjpeg fails on the header and the error jumps back.
    EXPECT_FALSE(image.Decode(jpegHeader, sizeof(jpegHeader)));
    EXPECT_FALSE(image.Decode(nullptr, 0));
    // A missing file fails in ReadWholeFile before any decoding.
    EXPECT_FALSE(image.Load(L"no such picture.png"));
    EXPECT_FALSE(image.Decode(png.data(), png.size(), CXIMAGE_FORMAT_JPG)) << "the wrong format is refused";
}

// A picture decodes to the colours (and, from a PNG, the straight alpha) of its
// file, whichever decoder the format takes; what is no whole picture gives
// none. GDI+ reads a 32-bit BMP as opaque.
TEST(DecodeBitmap, GivesTheFilesColoursAndRefusesBrokenPictures) {
    // PNG bytes take DecodeBitmap's libpng path and BMP bytes its GDI+ stream path, so both are
    // compared against the same sample.
    std::vector<uint8_t> png, bmp;
    ASSERT_TRUE(Sample().Encode(png, CXIMAGE_FORMAT_PNG));
    ASSERT_TRUE(Sample().Encode(bmp, CXIMAGE_FORMAT_BMP));
    CxImage sample = Sample();
    for (const std::vector<uint8_t>* file : {&png, &bmp}) {
        bool withAlpha = file == &png;
        std::unique_ptr<Gdiplus::Bitmap> bitmap = DecodeBitmap(file->data(), static_cast<UINT>(file->size()));
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->GetWidth(), 3u);
        ASSERT_EQ(bitmap->GetHeight(), 2u);
        for (INT y = 0; y < 2; ++y)
            for (INT x = 0; x < 3; ++x) {
                RGBQUAD want = sample.GetPixelColor(x, y);
                if (want.rgbReserved == 0) continue;   // a clear pixel's colour is not kept
                // GDI+ reads the BMP as opaque, so alpha 255 is expected for it.
                BYTE alpha = withAlpha ? want.rgbReserved : 255;
                Gdiplus::Color got;
                ASSERT_EQ(bitmap->GetPixel(x, y, &got), Gdiplus::Ok);
                // GetValue and MakeARGB both give 0xAARRGGBB.
                EXPECT_EQ(got.GetValue(), Gdiplus::Color::MakeARGB(alpha, want.rgbRed, want.rgbGreen, want.rgbBlue))
                    << (withAlpha ? "png " : "bmp ") << x << "," << y;
            }
    }
    std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> wide = png;   // IHDR claims 100000 x 100000
    wide[16] = 0; wide[17] = 1; wide[18] = 0x86; wide[19] = 0xA0;
    wide[20] = 0; wide[21] = 1; wide[22] = 0x86; wide[23] = 0xA0;
    // The cut PNG fails inside DecodePngRows after a bitmap was made, and the oversize one is
    // refused before any bitmap is created.
    EXPECT_FALSE(DecodeBitmap(cut.data(), static_cast<UINT>(cut.size())));
    EXPECT_FALSE(DecodeBitmap(wide.data(), static_cast<UINT>(wide.size())));
}

// The left two columns are opaque red and the right two clear; upscaled to 50 x 50 the red must
// not darken where it meets the clear side.
TEST(CxImage, ResampleKeepsColoursAndClearEdgesClean) {
    CxImage image(4, 4);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x) image.SetPixelColor(x, y, x < 2 ? Bgra(0, 0, 255, 255) : Bgra(0, 0, 0, 0));
    ASSERT_TRUE(image.Resample(50, 50, 1));
    EXPECT_EQ(image.GetWidth(), 50u);
    EXPECT_TRUE(Same(image.GetPixelColor(0, 10), Bgra(0, 0, 255, 255)));
    // Output x 25 maps to source 1.54, weighting red by 0.46, which gives alpha 117 and red 255.
    RGBQUAD edge = image.GetPixelColor(25, 10);   // half covered: still pure red, half alpha
    EXPECT_EQ(edge.rgbRed, 255);
    EXPECT_GT(edge.rgbReserved, 0);
    EXPECT_LT(edge.rgbReserved, 255);
    // A zero size is refused.
    EXPECT_FALSE(image.Resample(0, 10));
}

// Mixing a mostly clear mask over opaque red checks full, half and zero source alpha.
TEST(CxImage, MixPutsTheSourceOverByItsAlpha) {
    CxImage base(4, 4);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x) base.SetPixelColor(x, y, Bgra(0, 0, 200, 255));
    CxImage mask(4, 4);
    mask.SetPixelColor(0, 0, Bgra(50, 50, 50, 255));   // opaque corner
    mask.SetPixelColor(1, 0, Bgra(0, 0, 0, 128));      // half
    ASSERT_TRUE(base.Mix(mask, CxImage::OpAlphaOver, 0, 0, true));
    EXPECT_TRUE(Same(base.GetPixelColor(0, 0), Bgra(50, 50, 50, 255)));
    // (200 * 127 + 127) / 255 = 100.
    EXPECT_NEAR(base.GetPixelColor(1, 0).rgbRed, 100, 1);
    // Mask pixels left at 0 have alpha 0 and leave the base as it was.
    EXPECT_TRUE(Same(base.GetPixelColor(2, 2), Bgra(0, 0, 200, 255)));
    // Only the mask's top-left pixel lands inside, at (3, 3); the rest is skipped.
    EXPECT_TRUE(base.Mix(mask, CxImage::OpAlphaOver, 3, 3, true)) << "offsets clip";
}

// GDI and the pixel reader agree: the top row comes first, colours 0x00RRGGBB.
TEST(DibSection, TopRowFirstInRgbOrder) {
    // A pixel is written through GDI and the bits are then read back directly.
    uint32_t* bits = nullptr;
    HBITMAP picture = CreateDib32(3, 2, &bits);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(bits);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, picture);
    std::memset(bits, 0, 3 * 2 * 4);
    ::SetPixelV(dc, 2, 0, RGB(0x11, 0x22, 0x33));
    ::GdiFlush();
    // GdiFlush makes batched GDI drawing reach the bits before they are read; index 2 is the last
    // pixel of the top row.
    EXPECT_EQ(bits[2] & 0xFFFFFF, 0x112233u);
    // Index 5 is the same column one row down, still 0.
    EXPECT_EQ(bits[3 + 2], 0u);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(picture);
}

// Half-transparent red drawn at (1, 1) over a white target.
TEST(CxImage, DrawBlendsWithAlpha) {
    CxImage image(2, 2);
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 2; ++x) image.SetPixelColor(x, y, Bgra(0, 0, 255, 128));
    HDC dc = ::CreateCompatibleDC(nullptr);
    uint32_t* bits = nullptr;
    HBITMAP target = CreateDib32(4, 4, &bits);
    ::SelectObject(dc, target);
    // White everywhere, alpha included.
    std::memset(bits, 0xFF, 4 * 4 * 4);
    ASSERT_TRUE(image.Draw(dc, 1, 1));
    ::GdiFlush();
    uint32_t drawn = bits[1 * 4 + 1];
    EXPECT_EQ((drawn >> 16) & 0xFF, 255u);
    // Blue is 0 from the premultiplied source plus 255 * 127 / 255 from the white, about 127; red
    // is 128 + 127 = 255.
    EXPECT_NEAR(static_cast<int>(drawn & 0xFF), 127, 2);   // white under half red
    // A pixel outside the drawn 2 x 2 area is untouched.
    EXPECT_EQ(bits[0], 0xFFFFFFFFu);
    ::DeleteDC(dc);
    ::DeleteObject(target);
}

// Saves into the temp folder and reads the file back with PNG required.
TEST(CxImage, SaveWritesTheFileAndRefusesOtherFormats) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"cximage_test.png";
    CxImage image = Sample();
    ASSERT_TRUE(image.Save(path, CXIMAGE_FORMAT_PNG));
    CxImage back;
    EXPECT_TRUE(back.Load(path, CXIMAGE_FORMAT_PNG));
    // Encode refuses GIF before any file is created.
    EXPECT_FALSE(image.Save(path + L".gif", CXIMAGE_FORMAT_GIF));
    // An empty picture fails in Encode, so the file saved above is not truncated.
    EXPECT_FALSE(CxImage().Save(path, CXIMAGE_FORMAT_PNG));
    ::DeleteFileW(path.c_str());
}

} // namespace
