#pragma once
// Writes a bitmap as a 32-bit BMP file.
#include <windows.h>
#include <string>

// Rows of 32-bit pixels, bottom row first, behind the 14-byte file header and
// the 40-byte information header (no colour table). False when the bitmap
// cannot be read or the file cannot be written; a file that cannot be
// created is left alone.
bool WriteBitmapFile(HBITMAP bitmap, const std::wstring& path);
