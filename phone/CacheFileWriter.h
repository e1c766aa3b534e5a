#pragma once
// Fills one cache file (an icon, a picture, a thumbnail) piece by piece as
// its bytes arrive. The file is created, replacing an older one, at the first
// piece; a failed write stops the filling, and a file that did not get every
// piece is deleted, for a half picture would show as a broken one. A writer
// that cannot create its file swallows the pieces: the caller goes on
// reading them off the link either way.
#include <windows.h>
#include <cstddef>
#include <string>

class CacheFileWriter {
public:
    // A relative path lies in the program folder (the phone's records keep it relative).
    explicit CacheFileWriter(const std::wstring& path);
    // Deletes the file unless Finish saw it whole.
    ~CacheFileWriter();
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    void Write(const char* bytes, size_t n);
    // Every piece arrived: keep the file when every write went through.
    void Finish();

private:
    void Close(bool keep);

    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool opened_ = false;
    bool failed_ = false;
};

// The file extension of the picture type whose bytes begin so (".png",
// ".jpg", ".gif", ".bmp", ".webp"), or null for bytes of no picture type.
const wchar_t* PictureExtension(const char* bytes, size_t n);
