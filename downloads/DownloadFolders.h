#pragma once
// Where packages and their icons go.
#include <string>

extern std::wstring DownloadFolderPath;   // program folder + "download\"
std::wstring IconFolderPath();            // program folder + "tools\icon\"
bool EnsureDownloadFolders();
// The download folder exists (made when missing) and takes a new file.
bool DownloadFolderWritable();
