#pragma once
// Extraction of zip archives over minizip. Archives are opened by their
// UTF-16 path; entry names come from outside (a downloaded archive), so an
// entry is written only inside the output folder: names with "..", drive
// letters, absolute or device names, and link entries are refused, and no
// folder on the way may be a link. An existing file is overwritten only when
// it has no other hard link, and what is written is bounded: an entry by its
// declared size, an archive by a total.
#include <windows.h>
#include <cstdint>
#include <string>

struct UnzipEntryInfo {
    std::wstring name;      // "/" replaced by "\"
    std::string comment;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    int method = 0;
    uint32_t dosDate = 0;
    uint32_t crc = 0;
    bool isFolder = false;
    bool isLink = false;
};

class CUnzipper {
public:
    CUnzipper() = default;
    virtual ~CUnzipper();
    CUnzipper(const CUnzipper&) = delete;
    CUnzipper& operator=(const CUnzipper&) = delete;

    static constexpr uint64_t kDefaultTotalLimit = 1ull << 30;

    // True when every entry was extracted into folder (created when missing);
    // an archive without entries, or any refused entry, gives false.
    static bool Unzip(const std::wstring& archive, const std::wstring& folder, bool ignorePaths,
                      uint64_t totalLimit = kDefaultTotalLimit);

    bool Open(const std::wstring& archive);   // closes an open one first
    void Close();
    bool GotoFirstFile();
    bool GotoNextFile();
    bool GotoFile(const std::wstring& name);
    bool GetFileInfo(UnzipEntryInfo& info);
    bool UnzipFile(const std::wstring& folder, bool ignorePaths);
    bool UnzipAll(const std::wstring& folder, bool ignorePaths);
    const std::wstring& ArchiveFolder() const { return archiveFolder_; }
    // Bytes all extractions of this object may write together.
    void SetTotalLimit(uint64_t bytes) { totalLimit_ = bytes; }

    // The entry name as a path relative to the output folder, or empty when
    // it would leave the folder or name a device. Exposed for tests.
    static std::wstring SafeRelativePath(const std::wstring& name);

private:
    void* zip_ = nullptr;           // unzFile
    std::wstring archiveFolder_;    // default output folder
    uint64_t totalLimit_ = kDefaultTotalLimit;
    uint64_t written_ = 0;
};

// Creates the folder and its parents; false when a step fails, a step is a
// file, or a step is a link (junction or symbolic link).
bool CreateFolderTree(const std::wstring& folder);
