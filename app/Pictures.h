#pragma once
// Pictures of the program folder's res\ tree, loaded with GDI+.
#include <memory>
#include "GdiPlus.h"

// The picture, or null when the file is missing or no picture.
std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const wchar_t* path);
// Binds the dialog's picture button and gives it the strip of `path`.
class CPngButton;
void SetButtonStrip(CPngButton& button, const wchar_t* path);
