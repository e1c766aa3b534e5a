#pragma once
// GDI+ for whatever draws with it: started by the first user that needs it (a
// failed start is tried again by the next one), shut down at exit.
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace GdiPlus {
bool Start();   // true once GDI+ runs
void Stop();    // whoever keeps GDI+ objects frees them first
}

// A bitmap decoded from a picture file's bytes (PNG, BMP, JPEG, GIF); null
// when they are no picture. It does not refer to the bytes afterwards.
std::unique_ptr<Gdiplus::Bitmap> DecodeBitmap(const BYTE* bytes, UINT size);
