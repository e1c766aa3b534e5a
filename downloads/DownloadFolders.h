#pragma once
// Where packages and their icons go, and which addresses are fetched.
#include <string>

// An http or https address with a host: the only ones fetched.
bool IsDownloadAddress(const std::wstring& url);

extern std::wstring DownloadFolderPath;   // program folder + "download\"
std::wstring IconFolderPath();            // program folder + "tools\icon\"
bool EnsureDownloadFolders();
// The download folder exists (made when missing) and takes a new file.
bool DownloadFolderWritable();
