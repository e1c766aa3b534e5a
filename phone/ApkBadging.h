#pragma once
// Package facts read from aapt's badging dump, and the icon copied out of the
// package (an APK is a zip archive).
#include <cstdint>
#include <string>
#include <string_view>

struct ApkFacts {
    std::wstring label;         // the "application: label" value
    std::wstring packageName;
    std::wstring versionName;
    std::wstring sizeText;      // size of the file as display text
    std::wstring iconEntry;     // zip entry of the application icon
    bool dumpFailed = false;    // aapt could not read the package
};

// True when path names a package file that can be read: a file on a disk
// (not a folder, not a device such as CON), a path Windows can open, and
// the content of a zip archive. Anything else is never handed to aapt or adb.
bool IsReadablePackage(const std::wstring& path);

// Facts from the UTF-8 text aapt printed. A dump that failed leaves every
// field empty; a missing field stays empty. Reading stops at the first empty
// line. The size is not part of the dump and stays empty.
ApkFacts ParseBadging(std::string_view utf8Output);

// "1023.0字节", "1.0KB", "1.0MB".
std::wstring FormatApkSize(uint64_t bytes);
// The size text of a file; empty when it cannot be opened.
std::wstring ApkSizeText(const std::wstring& path);

// Copies the entry `entry` (case ignored) of the zip `archive` to the file
// `target`. The target is written only when the whole entry unpacked
// correctly; only the target (and a working file beside it) is written.
bool ExtractZipEntry(const std::wstring& archive, const std::wstring& entry, const std::wstring& target);
