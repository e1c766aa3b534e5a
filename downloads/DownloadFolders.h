#pragma once
// Where packages and their icons go.
#include <string>

extern std::wstring DownloadFolderPath;   // program folder + "download\"
std::wstring IconFolderPath();            // program folder + "tools\icon\"
bool EnsureDownloadFolders();
// The download folder exists (made when missing) and takes a new file.
bool DownloadFolderWritable();
// The file lies directly in the download folder: one the program downloaded
// itself, which it may replace or delete.
bool IsInDownloadFolder(const std::wstring& path);
