#pragma once
// Pictures of the store pages, read from the program folder's res\ (the
// program folder is the current folder).
#include <memory>

#include "GdiPlus.h"

// Null when the file is missing or is no picture.
std::unique_ptr<Gdiplus::Bitmap> LoadPagePicture(const wchar_t* path);
// Shows the picture in a static control (its old bitmap is freed) and places it.
void SetStaticPicture(HWND control, const wchar_t* path, int x, int y, int width, int height);
