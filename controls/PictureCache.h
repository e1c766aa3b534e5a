#pragma once
// The program's own pictures (the res\ tree of the program folder) are
// decoded once and shared: many windows show the same backgrounds and button
// strips. A shared picture is only ever drawn from, never changed.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GdiPlus.h"

// The picture of the file (a relative path starts at the program folder);
// null when the file is missing or is no picture. Pictures of the program's
// res\ tree come from the cache; any other file is decoded afresh. Only
// pictures the program never writes are asked for here: a file it rewrites
// (the screen capture, the QR code, the model's picture) is read with
// LoadPicture, which always decodes the file as it is now.
std::shared_ptr<Gdiplus::Bitmap> SharedPicture(const std::wstring& path);
// A picture file as it is now (a relative path starts at the program
// folder), decoded afresh and never taken from the shared pictures: files
// the program rewrites are read with it. Null when the file is missing or
// is no picture; the file is not held open.
std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const std::wstring& path);
// True for a file of the program's res\ tree (relative paths start at the
// program folder).
bool IsProgramPicture(const std::wstring& path);
// A program picture to decode ahead. A window's background also gets its
// drawing at the size the window paints it (PaintPicture) made ahead.
struct PictureAhead {
    PictureAhead(std::wstring path, int width = 0, int height = 0)
        : path(std::move(path)), width(width), height(height) {}
    PictureAhead(const wchar_t* path) : PictureAhead(std::wstring(path)) {}
    std::wstring path;
    int width, height;   // 0: no background
};
// Decodes program pictures into the cache on a few worker threads, so that the
// window that shows them first finds them ready; whoever asks for one of them
// meanwhile waits for that one alone. One prefetch at a time.
void PrefetchSharedPictures(const std::vector<PictureAhead>& pictures);
// Forgets the cached pictures (waiting for a prefetch still running; held
// ones live on with their holders); GDI+ shuts down only after this.
void ReleaseSharedPictures();
