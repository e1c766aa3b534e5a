/*
 * Keeps named text and number values in one registry key under HKEY_LOCAL_MACHINE, whose path is
 * fixed at construction. Each call opens the key afresh and lets the Key guard close it on every
 * return, so no handle lives between calls. Reads give an empty string or 0 on any failure, so a
 * missing value cannot be told from a stored empty or zero one. Only SetText creates the key, so
 * SetNumber fails until something has created it.
 */
#include "DownloaderState.h"

#include <vector>

namespace {

// Closes the handle when the scope ends, covering every early return; a handle left null is not
// closed.
struct Key {
    HKEY handle = nullptr;
    ~Key() {
        if (handle) RegCloseKey(handle);
    }
};

}  // namespace

bool DownloaderState::Exists() const {
    Key key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ, &key.handle) == ERROR_SUCCESS;
}

std::wstring DownloaderState::Text(const wchar_t* name) const {
    Key key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ, &key.handle) != ERROR_SUCCESS) return L"";
    DWORD type = 0, bytes = 0;
    // The first query passes no buffer and only learns the type and the size in bytes; anything
    // but REG_SZ, or more than 64 KiB, reads as empty.
    if (RegQueryValueExW(key.handle, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ ||
        bytes > 64 * 1024)
        return L"";
    // One zeroed character more than the data needs, e.g. 10 bytes give 5 + 1 = 6, so the text
    // always has a terminator.
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
    // Fails, and so reads as empty, if the value grew beyond the first size between the two
    // queries.
    if (RegQueryValueExW(key.handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
        ERROR_SUCCESS)
        return L"";
    // A stored text need not end in a terminator.
    return std::wstring(value.data(), wcsnlen(value.data(), bytes / sizeof(wchar_t)));
}

bool DownloaderState::SetText(const wchar_t* name, const std::wstring& value) {
    Key key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                        nullptr, &key.handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminator: "abc" is written as 4 characters, 8 bytes.
    return RegSetValueExW(key.handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

uint64_t DownloaderState::Number(const wchar_t* name) const {
    Key key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ, &key.handle) != ERROR_SUCCESS) return 0;
    uint64_t value = 0;
    DWORD type = 0, bytes = sizeof value;
    // A value of another type or size reads as 0, not as a part of it.
    if (RegQueryValueExW(key.handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
        type != REG_QWORD || bytes != sizeof value)
        return 0;
    return value;
}

bool DownloaderState::SetNumber(const wchar_t* name, uint64_t value) {
    Key key;
    // Opens rather than creates, so a missing key gives false.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key.handle) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.handle, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

int64_t UnixNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    constexpr uint64_t kEpochDifference = 116444736000000000ull;   // 1601 to 1970 in 100 ns
    // FILETIME counts 100 ns ticks since 1601; the offset moves it to 1970 and the division gives
    // whole seconds, rounded down.
    return static_cast<int64_t>((ticks.QuadPart - kEpochDifference) / 10000000ull);
}
