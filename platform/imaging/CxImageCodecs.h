#pragma once
// The codecs under CxImage: each decoder checks the picture's size before it
// allocates anything for it.
#include "CxImage.h"

#include <functional>
#include <string>

struct CxImageCodecs {
    static uint32_t Detect(const uint8_t* data, size_t size);
    static bool DecodePng(CxImage& image, const uint8_t* data, size_t size);
    // Decodes a PNG as 8-bit BGRA rows, straight alpha, top row first, into the
    // rows `rows` gives for the picture's size (the first row and the distance
    // between rows, in bytes); false, with the reason, when the bytes are no
    // PNG within the size limits or `rows` gives none.
    using PngRows = std::function<uint8_t*(uint32_t width, uint32_t height, int32_t& stride)>;
    static bool DecodePngRows(const uint8_t* data, size_t size, const PngRows& rows, std::string& error);
    static bool DecodeJpeg(CxImage& image, const uint8_t* data, size_t size);
    // GIF (the image's chosen frame), BMP and ICO.
    static bool DecodeWithGdiPlus(CxImage& image, const uint8_t* data, size_t size, uint32_t format);
    static bool EncodePng(const CxImage& image, std::vector<uint8_t>& out);
    static void EncodeBmp(const CxImage& image, std::vector<uint8_t>& out);
};
