#pragma once
// The installer's download address comes from the statistics server: only
// an http or https address whose last segment is a safe file name is used,
// since that segment names the file written into the user's folder and then
// started elevated.
#include <string>

// The answer without the blanks and line ends around it.
std::wstring TrimAnswer(const std::wstring& answer);
// The last segment of the address (after the last "/" or "\"), as the file
// name of the download; empty when the address is not usable.
std::wstring DownloadFileName(const std::wstring& address);
inline bool IsDownloadAddress(const std::wstring& address) { return !DownloadFileName(address).empty(); }
