#pragma once
// The codecs under CxImage: each decoder checks the picture's size before it
// allocates anything for it.
#include "CxImage.h"

struct CxImageCodecs {
    static uint32_t Detect(const uint8_t* data, size_t size);
    static bool DecodePng(CxImage& image, const uint8_t* data, size_t size);
    static bool DecodeJpeg(CxImage& image, const uint8_t* data, size_t size);
    // GIF (the image's chosen frame), BMP and ICO.
    static bool DecodeWithGdiPlus(CxImage& image, const uint8_t* data, size_t size, uint32_t format);
    static bool EncodePng(const CxImage& image, std::vector<uint8_t>& out);
    static void EncodeBmp(const CxImage& image, std::vector<uint8_t>& out);
};
