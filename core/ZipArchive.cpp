#include "ZipArchive.h"

#include <minizip/iowin32.h>   // after unzip.h, which it builds on

#include <algorithm>
#include <cstring>
#include <vector>

#include "BlockCrcs.h"
#include "InflatedEntries.h"

namespace {

constexpr unsigned kPieceBytes = 64 * 1024;

} // namespace

namespace {

// minizip reads an archive's directory and headers a few bytes at a time:
// those reads are served from windows of the file read whole, the large
// ones (entry data) go straight to the file. Two windows, so that going
// through the entries, from the directory to each local header and back,
// reads neither again.
constexpr uLong kWindowBytes = 64 * 1024;

struct Window {
    ZPOS64_T start = 0;
    uLong length = 0;
    std::vector<char> bytes;
};

struct WindowedFile {
    voidpf file = nullptr;
    ZPOS64_T position = 0;
    Window windows[2];
    int lastUsed = 0;
};

const zlib_filefunc64_def& Win32Files() {
    static const zlib_filefunc64_def files = [] {
        zlib_filefunc64_def f;
        fill_win32_filefunc64W(&f);
        return f;
    }();
    return files;
}

bool PlaceAt(WindowedFile& f, ZPOS64_T at) {
    return Win32Files().zseek64_file(Win32Files().opaque, f.file, at, ZLIB_FILEFUNC_SEEK_SET) == 0;
}

voidpf ZCALLBACK OpenWindowed(voidpf, const void* name, int mode) {
    voidpf file = Win32Files().zopen64_file(Win32Files().opaque, name, mode);
    if (!file) return nullptr;
    auto* f = new WindowedFile;
    f->file = file;
    return f;
}

uLong ZCALLBACK ReadWindowed(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& f = *static_cast<WindowedFile*>(stream);
    const zlib_filefunc64_def& files = Win32Files();
    int used = -1;
    for (int i = 0; i < 2; ++i)
        if (f.position >= f.windows[i].start && f.position + size <= f.windows[i].start + f.windows[i].length) used = i;
    if (used < 0 && size >= kWindowBytes) {
        if (!PlaceAt(f, f.position)) return 0;
        uLong got = files.zread_file(files.opaque, f.file, buffer, size);
        f.position += got;
        return got;
    }
    if (used < 0) {
        // A read just before the window last used goes on backwards (the
        // search for the end record): the new window ends where it ends.
        const Window& last = f.windows[f.lastUsed];
        ZPOS64_T start = f.position;
        if (f.position < last.start && f.position + size + kWindowBytes > last.start)
            start = f.position + size > kWindowBytes ? f.position + size - kWindowBytes : 0;
        used = 1 - f.lastUsed;
        Window& w = f.windows[used];
        w.bytes.resize(kWindowBytes);
        w.length = 0;
        if (!PlaceAt(f, start)) return 0;
        w.start = start;
        w.length = files.zread_file(files.opaque, f.file, w.bytes.data(), kWindowBytes);
    }
    f.lastUsed = used;
    const Window& w = f.windows[used];
    ZPOS64_T offset = f.position - w.start;
    uLong got = static_cast<uLong>(std::min<ZPOS64_T>(size, w.length - std::min<ZPOS64_T>(offset, w.length)));
    if (got) memcpy(buffer, w.bytes.data() + offset, got);
    f.position += got;
    return got;
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellWindowed(voidpf, voidpf stream) { return static_cast<WindowedFile*>(stream)->position; }

long ZCALLBACK SeekWindowed(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& f = *static_cast<WindowedFile*>(stream);
    const zlib_filefunc64_def& files = Win32Files();
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: f.position = offset; return 0;
    case ZLIB_FILEFUNC_SEEK_CUR: f.position += offset; return 0;
    case ZLIB_FILEFUNC_SEEK_END:
        if (files.zseek64_file(files.opaque, f.file, offset, ZLIB_FILEFUNC_SEEK_END) != 0) return -1;
        f.position = files.ztell64_file(files.opaque, f.file);
        return 0;
    default: return -1;
    }
}

int ZCALLBACK CloseWindowed(voidpf, voidpf stream) {
    auto* f = static_cast<WindowedFile*>(stream);
    int result = Win32Files().zclose_file(Win32Files().opaque, f->file);
    delete f;
    return result;
}

int ZCALLBACK ErrorOfWindowed(voidpf, voidpf stream) {
    return Win32Files().zerror_file(Win32Files().opaque, static_cast<WindowedFile*>(stream)->file);
}

} // namespace

unzFile OpenZipArchive(const std::wstring& path) {
    if (path.empty()) return nullptr;
    zlib_filefunc64_def files = {OpenWindowed, ReadWindowed, WriteNothing, TellWindowed,
                                 SeekWindowed, CloseWindowed, ErrorOfWindowed, nullptr};
    return unzOpen2_64(path.c_str(), &files);
}

bool ReadZipEntry(unzFile zip, const std::function<bool(const char* data, size_t size)>& sink) {
    unz_file_info64 info = {};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    std::vector<char> piece(kPieceBytes);
    bool ok = true;
    ZPOS64_T total = 0;
    for (;;) {
        int got = unzReadCurrentFile(zip, piece.data(), kPieceBytes);
        if (got == 0) break;
        if (got < 0 || !sink(piece.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
        total += static_cast<ZPOS64_T>(got);
    }
    // Once the entry has been read to its end, closing it compares the CRC;
    // a stream that ends before its listed size never got that far.
    if (unzCloseCurrentFile(zip) != UNZ_OK || (ok && total != info.uncompressed_size)) ok = false;
    return ok;
}

namespace {

constexpr ZPOS64_T kLocalHeaderBytes = 30;

// Where an entry's bytes lie: its local header, then its data.
struct EntryPlace {
    ZPOS64_T header = 0, data = 0, end = 0;
    unz_file_info64 info = {};
};

// The places of every entry the directory lists, in its order. Opening an
// entry raw reads its local header (minizip matches it against the
// directory) and nothing of its data, and sets up no inflating. False when
// an entry cannot be opened or the directory's count is not its length.
bool ListEntries(unzFile zip, std::vector<EntryPlace>& entries) {
    unz_global_info64 global = {};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry == 0) return false;
    int next = unzGoToFirstFile(zip);
    for (; next == UNZ_OK; next = unzGoToNextFile(zip)) {
        EntryPlace place;
        if (unzGetCurrentFileInfo64(zip, &place.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK)
            return false;
        place.data = unzGetCurrentFileZStreamPos64(zip);
        int extra = unzGetLocalExtrafield(zip, nullptr, 0);
        unzCloseCurrentFile(zip);
        ZPOS64_T before = kLocalHeaderBytes + place.info.size_filename + static_cast<ZPOS64_T>(extra < 0 ? 0 : extra);
        if (extra < 0 || place.data < before || place.info.compressed_size > ~ZPOS64_T(0) - place.data) return false;
        place.header = place.data - before;
        place.end = place.data + place.info.compressed_size;
        entries.push_back(place);
    }
    return next == UNZ_END_OF_LIST_OF_FILE && entries.size() == global.number_entry;
}

// Every entry's bytes lie inside the file and apart from every other's.
bool EntriesLieApart(std::vector<EntryPlace> entries, ZPOS64_T fileSize) {
    std::sort(entries.begin(), entries.end(), [](const EntryPlace& a, const EntryPlace& b) { return a.header < b.header; });
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].end > fileSize || (i > 0 && entries[i].header < entries[i - 1].end)) return false;
    return true;
}

bool IsPlainStored(const unz_file_info64& info) {
    return info.compression_method == 0 && !(info.flag & 1) && info.compressed_size == info.uncompressed_size;
}

// A deflated entry inflated, as the archive was written, at the place and
// into the size and CRC its directory record gives.
bool InflatedAsWritten(const InflatedEntries* inflated, const EntryPlace& entry) {
    const unz_file_info64& info = entry.info;
    return inflated && info.compression_method == Z_DEFLATED && !(info.flag & 1) &&
           inflated->Inflated(static_cast<int64_t>(entry.data), info.compressed_size, info.uncompressed_size,
                              static_cast<uint32_t>(info.crc));
}

} // namespace

ZipCheck CheckZipArchive(const std::wstring& path, const std::function<bool()>& stop, const BlockCrcs* seen,
                         const InflatedEntries* inflated) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ZipCheck::Broken;
    unzFile zip = OpenZipArchive(path);
    std::vector<EntryPlace> entries;
    LARGE_INTEGER size = {};
    bool whole = zip && GetFileSizeEx(file, &size) && ListEntries(zip, entries) &&
                 EntriesLieApart(entries, static_cast<ZPOS64_T>(size.QuadPart));
    bool stopped = false;
    auto stopNow = [&] { return stopped = stop && stop(); };
    BlockCrcs none;
    const BlockCrcs& known = seen ? *seen : none;
    int next = whole ? unzGoToFirstFile(zip) : UNZ_OK;
    for (size_t i = 0; whole && next == UNZ_OK && i < entries.size(); ++i, next = unzGoToNextFile(zip)) {
        const EntryPlace& entry = entries[i];
        if (IsPlainStored(entry.info)) {
            uint32_t crc = 0;
            whole = known.Crc(file, static_cast<int64_t>(entry.data), static_cast<int64_t>(entry.info.compressed_size),
                              crc, stopNow) &&
                    crc == entry.info.crc;
        } else if (!InflatedAsWritten(inflated, entry)) {
            whole = ReadZipEntry(zip, [&](const char*, size_t) { return !stopNow(); });
        }
    }
    if (zip) unzClose(zip);
    CloseHandle(file);
    return stopped ? ZipCheck::Stopped : whole ? ZipCheck::Whole : ZipCheck::Broken;
}
