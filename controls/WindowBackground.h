#pragma once
// How the windows paint their backgrounds: a picture, a colour, or both,
// drawn in WM_PAINT and WM_PRINTCLIENT alike.
#include <functional>
#include <memory>

#include "GdiPlus.h"

// Draws the picture at the top-left corner at its own size; false when there
// is no picture (a missing or damaged file): the part of the device context
// it would cover, all of it when the size is unknown, is then filled plain,
// so that a window painted whole by itself never stays black.
bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture);
// The same, stretched to width x height.
bool PaintPicture(HDC dc, Gdiplus::Bitmap* picture, int width, int height);
// The same for a picture kept by the program: it is drawn once into a bitmap
// of that size, kept while the picture lives, and only the part the device
// context shows is copied from it. A window's children draw their parent's
// background under them at every paint; this makes each of those a copy.
bool PaintPicture(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height);
// The same at the picture's own size.
bool PaintPicture(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture);
// Draws the part `part` of a picture kept by the program (at its own size) at
// the top-left corner, the same way; false when there is nothing to draw.
bool PaintPicturePart(HDC dc, const std::shared_ptr<Gdiplus::Bitmap>& picture, const RECT& part);
// Draws the picture into its bitmap of that size now (on any thread), so that
// its first paint only copies it.
void PrepareRenderedPicture(const std::shared_ptr<Gdiplus::Bitmap>& picture, int width, int height);
// The same at the picture's own size (for PaintPicturePart and button strips).
void PrepareRenderedPicture(const std::shared_ptr<Gdiplus::Bitmap>& picture);
// A picture of width x height drawn by `draw` straight into its rendering:
// PaintPicture at that size copies it, and its pixels are kept once, where a
// picture drawn first and rendered afterwards keeps them twice. Null when it
// cannot be made.
std::shared_ptr<Gdiplus::Bitmap> DrawRendered(int width, int height,
                                              const std::function<void(Gdiplus::Graphics&)>& draw);
// The picture with its pixels once: its rendering at its own size, which
// stands for it (GDI+ draws it as the picture it came from). The picture
// itself when it cannot be rendered.
std::shared_ptr<Gdiplus::Bitmap> RenderedInPlace(const std::shared_ptr<Gdiplus::Bitmap>& picture);
// Sends the window the message once its thread has painted every window that
// waits to be painted. Work posted while a window is made (a browser, the
// services) would come before the paints in the message queue and hold the
// thread first; the paints, a message each, let the window answer between
// them, where painting them all at once would not.
void SendAfterPaints(HWND window, UINT msg, WPARAM wParam);
// Shows a top-level window that is not shown yet without erasing it first:
// its first paint then erases and paints each part in one pass, where a plain
// show (under Wine) erases every part first and paints them all afterwards. A
// start asked to show its window otherwise (minimised, from a shortcut)
// leaves the showing to the caller's plain show. paintBackground draws the
// window's background, which goes under its children too until they paint.
void ShowUnerased(HWND window, const std::function<void(HDC)>& paintBackground);
// Fills the window's client area with the brush.
void FillClient(HWND window, HDC dc, HBRUSH brush);
// Windows painted whole by themselves: nothing is erased, and WM_PAINT and
// WM_PRINTCLIENT (picture controls drawing what lies behind them) both draw
// through `paint`. True, with *result set, when msg was one of those.
bool HandleSelfPaint(HWND window, UINT msg, WPARAM wParam, const std::function<void(HDC)>& paint, LRESULT* result);
