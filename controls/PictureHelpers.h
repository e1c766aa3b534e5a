#pragma once
// Picture helpers shared by the windows.
#include <memory>
#include <string>
#include "CxImage.h"
#include "GdiPlus.h"
#include "PictureCache.h"

// Shows the picture in a static control, drawn over `background` where it is
// transparent (the control's old bitmap is freed), and places the control.
void SetStaticPicture(HWND control, const wchar_t* path, int x, int y, int width, int height,
                      Gdiplus::Color background = Gdiplus::Color(255, 255, 255, 255));
// A bitmap decoded from a resource of the module (type for example L"PNG");
// null when the resource is missing or is no picture. The bitmap is fully
// decoded: it does not depend on the resource afterwards.
std::unique_ptr<Gdiplus::Bitmap> LoadResourceBitmap(UINT id, HINSTANCE instance, const wchar_t* type);
// Writes the image to path as PNG; false when it cannot.
bool SavePng(Gdiplus::Image* image, const std::wstring& path);
// A drawing surface on the image; null when it cannot be made.
std::unique_ptr<Gdiplus::Graphics> GraphicsFromImage(Gdiplus::Image* image);
// The round user picture: the avatar at 50 x 50 under the mask, written to
// outputPath as a 32-bit BMP (whatever the name's extension). An empty
// picture, and no file, when the avatar cannot be loaded.
CxImage ComposeAvatar(const std::wstring& avatarPath, const std::wstring& maskPath, const std::wstring& outputPath);
