#pragma once
// A file of the program folder that must be exactly the one the build made:
// opened so that nobody can change or replace it while the handle is held,
// and compared with the SHA-256 digest the build recorded.
#include <windows.h>
#include <string>

class PinnedFile {
public:
    PinnedFile() = default;
    ~PinnedFile() { Close(); }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // expectedHex: 64 hexadecimal digits. False, with the reason in Error(),
    // when the file cannot be opened or read, or its digest differs.
    bool Open(const std::wstring& path, const char* expectedHex);
    void Close();
    const std::wstring& Error() const { return error_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring error_;
};

// The digest of a file's bytes as 64 lower-case hexadecimal digits; empty on failure.
std::string Sha256Hex(HANDLE file);
