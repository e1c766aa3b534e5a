/*
 * Starts GDI+ once for the process and shuts it down, releasing the shared pictures first because
 * GDI+ objects must be gone before shutdown.
 */
#include "GdiPlus.h"

#include "PictureCache.h"

namespace {
ULONG_PTR g_token = 0;
bool g_started = false;
}

bool GdiPlus::Start() {
    if (g_started) return true;
    Gdiplus::GdiplusStartupInput input;   // version 1, no debug callback
    g_started = Gdiplus::GdiplusStartup(&g_token, &input, nullptr) == Gdiplus::Ok;
    return g_started;
}

void GdiPlus::Stop() {
    if (!g_started) return;
    ReleaseSharedPictures();
    Gdiplus::GdiplusShutdown(g_token);
    g_started = false;
}
