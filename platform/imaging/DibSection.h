#pragma once
// 32-bit memory pictures that GDI draws on and code reads pixel by pixel.
#include <windows.h>

#include <cstdint>

// A 32-bit DIB section of width x height, top row first (pixels 0xAARRGGBB);
// *pixels gets its bits. Null, and *pixels null, when it cannot be made.
HBITMAP CreateDib32(int width, int height, uint32_t** pixels);
