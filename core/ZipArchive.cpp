#include "ZipArchive.h"

#include <minizip/iowin32.h>   // after unzip.h, which it builds on

#include <vector>

namespace {

constexpr unsigned kPieceBytes = 64 * 1024;

} // namespace

unzFile OpenZipArchive(const std::wstring& path) {
    if (path.empty()) return nullptr;
    zlib_filefunc64_def files;
    fill_win32_filefunc64W(&files);
    return unzOpen2_64(path.c_str(), &files);
}

bool ReadZipEntry(unzFile zip, const std::function<bool(const char* data, size_t size)>& sink) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::vector<char> piece(kPieceBytes);
    bool ok = true;
    for (;;) {
        int got = unzReadCurrentFile(zip, piece.data(), kPieceBytes);
        if (got == 0) break;
        if (got < 0 || !sink(piece.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    // Once the entry has been read to its end, closing it compares the CRC.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    return ok;
}

ZipCheck CheckZipArchive(const std::wstring& path, const std::function<bool()>& stop) {
    unzFile zip = OpenZipArchive(path);
    if (!zip) return ZipCheck::Broken;
    bool stopped = false;
    unz_global_info64 global = {};
    bool whole = unzGetGlobalInfo64(zip, &global) == UNZ_OK && global.number_entry > 0;
    int next = whole ? unzGoToFirstFile(zip) : UNZ_OK;
    while (whole && next == UNZ_OK) {
        whole = ReadZipEntry(zip, [&](const char*, size_t) { return !(stopped = stop && stop()); });
        if (whole) next = unzGoToNextFile(zip);
    }
    // Every entry the end record counts was listed and read.
    whole = whole && next == UNZ_END_OF_LIST_OF_FILE;
    unzClose(zip);
    return stopped ? ZipCheck::Stopped : whole ? ZipCheck::Whole : ZipCheck::Broken;
}
