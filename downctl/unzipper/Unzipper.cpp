/*
 * Extracts the entries of a zip archive through minizip into a folder, keeping every write inside
 * that folder. UnzipFile turns the stored name into a checked relative path. PrepareInside then
 * creates its folders, refusing links and any existing part that resolves outside the base.
 * OpenTargetAlone opens the target, and the entry is streamed through ReadZipEntry while its bytes
 * are counted against the declared size and the total limit. written_ adds up across all entries
 * of one CUnzipper, so the limit covers the whole extraction. Open must succeed before any
 * navigation or extraction.
 */
#include "Unzipper.h"

#include <minizip/unzip.h>

#include <cwctype>
#include <string_view>
#include <vector>

#include "SysCompat.h"
#include "TextConvert.h"
#include "ZipArchive.h"

namespace {

// General-purpose flag bit 11: the name is stored in UTF-8; otherwise it is read in the ANSI code
// page.
constexpr uint16_t kUtf8NameFlag = 1 << 11;
// When the high byte of "version made by" is 3 (Unix), the top 16 bits of the external attributes
// hold the Unix mode, and type bits 0120000 mark a symbolic link.
constexpr int kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000, kUnixLink = 0120000;

// The extension is dropped first, so "nul.txt" and "Com1.log" count as devices, while "COM10" does
// not (length must be 4).
bool IsDeviceName(std::wstring part) {
    size_t dot = part.find(L'.');
    if (dot != std::wstring::npos) part.resize(dot);
    for (auto& c : part) c = static_cast<wchar_t>(towupper(c));
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : devices)
        if (part == d) return true;
    return part.size() == 4 && (part.starts_with(L"COM") || part.starts_with(L"LPT")) && iswdigit(part[3]);
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Where a path really leads, links resolved, in lower case; empty when it
// does not exist.
std::wstring FinalPath(const std::wstring& path) {
    std::wstring final = FinalPathName(path);
    // Lower case lets the prefix test in PrepareInside ignore letter case.
    CharLowerBuffW(final.data(), static_cast<DWORD>(final.size()));
    return final;
}

// Creates the folders of relative (all of its parts when it names a folder,
// all but the last otherwise) under base, refusing any part that exists and
// leads outside base: a link placed there earlier must not carry the write
// elsewhere. The file itself, when it exists, must lie inside too.
bool PrepareInside(const std::wstring& base, const std::wstring& relative, bool isFolder) {
    std::wstring root = FinalPath(base);
    if (root.empty()) return false;
    // The trailing backslash stops "c:\out" from matching "c:\outside".
    root += L'\\';
    auto inside = [&](const std::wstring& path) {
        std::wstring final = FinalPath(path);
        // Adding the backslash to the resolved path too lets base itself count as inside.
        return !final.empty() && (final + L'\\').starts_with(root);
    };
    std::wstring current = base;
    size_t start = 0;
    for (;;) {
        size_t slash = relative.find(L'\\', start);
        bool last = slash == std::wstring::npos;
        if (last && !isFolder) break;
        // For the file "a\b\c.txt", this checks or creates "base\a" and then "base\a\b", and the
        // loop stops at "c.txt".
        current += relative.substr(start, last ? std::wstring::npos : slash - start);
        DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(current.c_str(), nullptr)) return false;
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(attributes) || !inside(current)) {
            return false;
        }
        if (last) return true;
        current += L'\\';
        start = slash + 1;
    }
    std::wstring target = base + relative;
    DWORD attributes = GetFileAttributesW(target.c_str());
    // A missing target is accepted; OpenTargetAlone creates it.
    return attributes == INVALID_FILE_ATTRIBUTES || (!IsLink(attributes) && inside(target));
}

// Opens the target for writing without following it into another file's
// content: an existing file with more than one link (or whose links cannot
// be counted) would carry the write to wherever its other names lie.
HANDLE OpenTargetAlone(const std::wstring& target) {
    // Share mode 0 keeps every other opener out while the file is written; OPEN_ALWAYS reports
    // ERROR_ALREADY_EXISTS when the file existed.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info;
    // SetEndOfFile at offset 0 truncates the old content, so a shorter entry leaves no stale tail.
    if (existed && (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks > 1 || !SetEndOfFile(file))) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

}  // namespace

bool CreateFolderTree(const std::wstring& folder) {
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    // An existing path counts only when it is a real directory, not a link.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(attributes);
    size_t slash = path.find_last_of(L"\\/");
    // Recursion stops at a drive root such as "C:" (a colon before the slash) and at a leading
    // separator.
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':' && !CreateFolderTree(path.substr(0, slash)))
        return false;
    // ERROR_ALREADY_EXISTS is accepted in case the folder appeared between the check and the
    // create.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring CUnzipper::SafeRelativePath(const std::wstring& name) {
    // Absolute names are refused: a leading backslash, or a colon for a drive or a stream name.
    // GetFileInfo has already turned "/" into "\".
    if (name.empty() || name.front() == L'\\' || name.find(L':') != std::wstring::npos) return L"";
    std::wstring result;
    size_t start = 0;
    // The "<=" visits the part after the last backslash. A trailing backslash gives an empty last
    // part, which is allowed, so folder names survive.
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos) end = name.size();
        std::wstring part = name.substr(start, end - start);
        bool last = end == name.size();
        if (part.empty()) {
            if (!last) return L"";  // "a\\\\b"
        } else {
            // Windows drops trailing dots and blanks, so ".. " would mean "..".
            if (part == L"." || part == L".." || part.back() == L'.' || part.back() == L' ') return L"";
            // Control characters and the characters Windows forbids in names.
            for (wchar_t c : part)
                if (c < 32 || wcschr(L"<>\"|?*", c)) return L"";
            if (IsDeviceName(part)) return L"";
            if (!result.empty()) result += L'\\';
            result += part;
        }
        start = end + 1;
    }
    return result;
}

CUnzipper::~CUnzipper() { Close(); }

bool CUnzipper::Open(const std::wstring& archive) {
    Close();
    wchar_t full[MAX_PATH] = {};
    DWORD n = GetFullPathNameW(archive.c_str(), MAX_PATH, full, nullptr);
    // A count of MAX_PATH or more means the full path did not fit the buffer.
    if (n == 0 || n >= MAX_PATH) return false;
    zip_ = OpenZipArchive(full);
    if (!zip_) return false;
    archiveFolder_ = full;
    // Keeps everything up to and including the last backslash.
    archiveFolder_.resize(archiveFolder_.find_last_of(L'\\') + 1);
    return true;
}

void CUnzipper::Close() {
    if (zip_) unzClose(zip_);
    zip_ = nullptr;
}

bool CUnzipper::GotoFirstFile() { return zip_ && unzGoToFirstFile(zip_) == UNZ_OK; }
bool CUnzipper::GotoNextFile() { return zip_ && unzGoToNextFile(zip_) == UNZ_OK; }

bool CUnzipper::GotoFile(const std::wstring& name) {
    if (!GotoFirstFile()) return false;
    UnzipEntryInfo info;
    do {
        // Compared without regard to case; an entry whose info cannot be read is skipped.
        if (GetFileInfo(info) && _wcsicmp(info.name.c_str(), name.c_str()) == 0) return true;
    } while (GotoNextFile());
    return false;
}

bool CUnzipper::GetFileInfo(UnzipEntryInfo& info) {
    if (!zip_) return false;
    unz_file_info64 raw;
    char name[260] = {};
    char comment[256] = {};
    if (unzGetCurrentFileInfo64(zip_, &raw, name, sizeof name - 1, nullptr, 0, comment, sizeof comment - 1) != UNZ_OK)
        return false;
    // The stored name may be longer than the buffer; only the bytes actually copied (at most 259)
    // are used.
    size_t nameBytes = raw.size_filename < sizeof name - 1 ? raw.size_filename : sizeof name - 1;
    std::string_view stored(name, nameBytes);
    info.name = (raw.flag & kUtf8NameFlag) ? Utf8ToWide(stored) : AnsiToWide(stored);
    for (auto& c : info.name)
        if (c == L'/') c = L'\\';
    info.comment.assign(comment, raw.size_file_comment < sizeof comment - 1 ? raw.size_file_comment : sizeof comment - 1);
    info.compressedSize = raw.compressed_size;
    info.size = raw.uncompressed_size;
    info.method = static_cast<int>(raw.compression_method);
    info.dosDate = static_cast<uint32_t>(raw.dosDate);
    info.crc = static_cast<uint32_t>(raw.crc);
    // A folder is marked either by the DOS directory attribute or by a trailing backslash.
    info.isFolder = (raw.external_fa & FILE_ATTRIBUTE_DIRECTORY) || (!info.name.empty() && info.name.back() == L'\\');
    info.isLink = (raw.version >> 8) == kUnixHost && ((raw.external_fa >> 16) & kUnixTypeMask) == kUnixLink;
    return true;
}

bool CUnzipper::UnzipFile(const std::wstring& folder, bool ignorePaths) {
    UnzipEntryInfo info;
    // Link entries are refused, so a stored link target is never written out as a file.
    if (!CreateFolderTree(folder) || !GetFileInfo(info) || info.isLink) return false;
    std::wstring relative = SafeRelativePath(info.name);
    if (relative.empty()) return false;
    std::wstring base = WithSlash(folder);
    // With ignorePaths, folder entries succeed without creating anything, because files land flat
    // in folder.
    if (info.isFolder) return ignorePaths || PrepareInside(base, relative, true);

    // Keeps only the last part: "a\b\c.txt" becomes "c.txt".
    if (ignorePaths) relative = relative.substr(relative.find_last_of(L'\\') + 1);
    if (!PrepareInside(base, relative, false)) return false;
    std::wstring target = base + relative;

    // Refused before anything is written when the declared size alone breaks the limit.
    if (written_ > totalLimit_ || info.size > totalLimit_ - written_) return false;
    HANDLE file = OpenTargetAlone(target);
    if (file == INVALID_HANDLE_VALUE) return false;
    // An entry that yields more than it declared is lying about its size.
    uint64_t entryBytes = 0;
    // Each chunk is counted before it is written; once the count passes the declared size, the
    // callback returns false without writing that chunk.
    bool ok = ReadZipEntry(zip_, [&](const char* data, size_t size) {
        entryBytes += size;
        DWORD wrote = 0;
        return entryBytes <= info.size && WriteFile(file, data, static_cast<DWORD>(size), &wrote, nullptr) &&
               wrote == static_cast<DWORD>(size);
    });
    // Added even on failure, so a refused entry still uses up the limit.
    written_ += entryBytes;
    if (ok) {
        FILETIME local, utc;
        // The high word holds the DOS date and the low word the time, stored as local time; it is
        // converted to UTC and set as both creation and write time.
        if (DosDateTimeToFileTime(HIWORD(info.dosDate), LOWORD(info.dosDate), &local) &&
            LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(file, &utc, nullptr, &utc);
    }
    CloseHandle(file);
    if (!ok) DeleteFileW(target.c_str());  // a cut or corrupt file is worse than none
    return ok;
}

bool CUnzipper::UnzipAll(const std::wstring& folder, bool ignorePaths) {
    if (!zip_ || !CreateFolderTree(folder)) return false;
    unz_global_info64 global;
    // An archive with no entries counts as a failure.
    if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK || global.number_entry == 0) return false;
    if (!GotoFirstFile()) return false;
    do {
        // The first failing entry stops the loop; entries already extracted stay on disk.
        if (!UnzipFile(folder, ignorePaths)) return false;
    } while (GotoNextFile());
    return true;
}

bool CUnzipper::Unzip(const std::wstring& archive, const std::wstring& folder, bool ignorePaths,
                      uint64_t totalLimit) {
    CUnzipper unzipper;
    unzipper.SetTotalLimit(totalLimit);
    if (!unzipper.Open(archive)) return false;
    // An empty folder means the folder that holds the archive.
    return unzipper.UnzipAll(folder.empty() ? unzipper.ArchiveFolder() : folder, ignorePaths);
}
