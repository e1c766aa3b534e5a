/*
 * Streams bytes into a file at the path ProgramPath gives, and names a picture's type from its
 * first bytes. The file is created, replacing any old one, only on the first non-empty Write; a
 * failed open or write marks the writer failed and later writes are dropped. Finish keeps the file
 * only when nothing failed; destruction without Finish deletes it.
 */
#include "CacheFileWriter.h"
#include <algorithm>
#include <cstring>
#include "ModulePath.h"

CacheFileWriter::CacheFileWriter(const std::wstring& path) : path_(path.empty() ? path : ProgramPath(path)) {}

CacheFileWriter::~CacheFileWriter()
{
    Close(false);
}

void CacheFileWriter::Write(const char* bytes, size_t n)
{
    if (failed_ || n == 0 || path_.empty())
        return;
    if (!opened_) {
        // Set before the attempt, so a failed open is never retried.
        opened_ = true;
        file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file_ == INVALID_HANDLE_VALUE) {
        failed_ = true;
        return;
    }
    // WriteFile counts in 32 bits.
    const size_t kMostPerCall = 1u << 30;
    while (n > 0) {
        // Three GiB, for example, goes out as three 1 GiB pieces.
        DWORD piece = static_cast<DWORD>(std::min(n, kMostPerCall));
        DWORD written = 0;
        if (!WriteFile(file_, bytes, piece, &written, nullptr) || written != piece) {
            failed_ = true;
            return;
        }
        bytes += piece;
        n -= piece;
    }
}

void CacheFileWriter::Finish()
{
    Close(!failed_);
}

void CacheFileWriter::Close(bool keep)
{
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!keep)
        DeleteFileW(path_.c_str());
}

const wchar_t* PictureExtension(const char* bytes, size_t n)
{
    struct Signature {
        size_t offset;
        const char* magic;
        size_t size;
        const wchar_t* extension;
    };
    static const Signature kSignatures[] = {
        {0, "\x89PNG\r\n\x1a\n", 8, L".png"}, {0, "\xff\xd8\xff", 3, L".jpg"}, {0, "GIF8", 4, L".gif"},
        {0, "BM", 2, L".bmp"},                  {8, "WEBP", 4, L".webp"},
    };
    // The size check keeps memcmp in bounds, so WEBP needs 12 bytes; an offset-8 match also needs
    // "RIFF" at the start.
    for (const Signature& s : kSignatures)
        if (n >= s.offset + s.size && memcmp(bytes + s.offset, s.magic, s.size) == 0 &&
            (s.offset == 0 || memcmp(bytes, "RIFF", 4) == 0))
            return s.extension;
    return nullptr;
}
