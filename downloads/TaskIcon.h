#pragma once
// The icon of a download task: fetched into "tools\icon\<app name>." and,
// for GIF, JPEG and PNG pictures, copied as a 40 x 40 PNG beside it.
#include <windows.h>

#include <cstdint>
#include <string>

// Returns the icon path relative to the program folder as the records keep
// it, or an empty string when no icon could be fetched. Only http and https
// addresses are fetched, with time-outs and a size limit. Blocks for the
// length of the download.
std::wstring FetchTaskIcon(const std::wstring& iconUrl, const std::wstring& appName);

// Fetches the icon on a thread of its own and, when it came, records it for
// the task and posts each download list that exists then its reload, so that
// the lists show it. Nobody waits for it.
void FetchTaskIconLater(uint16_t taskId, const std::wstring& iconUrl, const std::wstring& appName);

// Reads a GIF (its second frame when it has one), JPEG or PNG file, as the
// extension says (lower case only), and writes it as a 40 x 40 PNG. False for
// another extension or when the picture cannot be read or saved.
bool ConvertIconToPng(const std::wstring& source, const std::wstring& target, const std::wstring& extension);
