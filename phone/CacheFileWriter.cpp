#include "CacheFileWriter.h"
#include <algorithm>

CacheFileWriter::~CacheFileWriter()
{
    Close(false);
}

void CacheFileWriter::Write(const char* bytes, size_t n)
{
    if (failed_ || n == 0 || path_.empty())
        return;
    if (!opened_) {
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
