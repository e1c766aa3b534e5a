#pragma once
// Pictures of the phone made into device bitmaps for grid cells, over an
// opaque white background. Each function returns a new bitmap (the caller
// frees it with DeleteObject), or null when the file is missing or is no
// picture.
#include <windows.h>
#include <string>

// The file (any format the imaging kit reads) resampled to width by height.
HBITMAP LoadThumbnail(const std::wstring& path, int width, int height);
// The file at its own size with the frame picture drawn over it from (0, 0).
HBITMAP LoadFramedThumbnail(const std::wstring& path, const std::wstring& framePath);
// An app icon at 40 by 40 into *bitmap (an earlier bitmap there is freed);
// true when there is one.
bool DrawAppIcon(const std::wstring& path, HBITMAP* bitmap);
