#pragma once
// What a downloader run leaves for the next one, under HKEY_LOCAL_MACHINE
// "SOFTWARE\nimbrel\Downloader": the save folder, the download address and
// the time spent downloading (the host runs elevated, so it may write there).
#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr wchar_t kDownloaderKey[] = L"SOFTWARE\\nimbrel\\Downloader";

class DownloaderState {
public:
    explicit DownloaderState(std::wstring keyPath = kDownloaderKey) : path_(std::move(keyPath)) {}

    bool Exists() const;
    // Empty when the key or the value is missing.
    std::wstring Text(const wchar_t* name) const;
    // Creates the key when missing.
    bool SetText(const wchar_t* name, const std::wstring& value);
    // REG_QWORD values; 0 when missing. SetNumber writes only into an existing key.
    uint64_t Number(const wchar_t* name) const;
    bool SetNumber(const wchar_t* name, uint64_t value);

private:
    std::wstring path_;
};

// Seconds since 1970-01-01 UTC.
int64_t UnixNow();
