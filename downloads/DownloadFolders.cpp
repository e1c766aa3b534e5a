/*
 * Gives the download and icon folder paths under the module's folder, creates them, tests that the
 * download folder takes a new file, and decides whether a path is a file lying directly in that
 * folder. Every function reads DownloadFolderPath afresh on each call.
 */
#include "DownloadFolders.h"

#include <windows.h>

#include "FileUtil.h"

// Set during static initialisation from the module's folder, with a trailing separator.
std::wstring DownloadFolderPath = GetModuleDir() + L"download\\";

namespace {

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2];
    // When the buffer is too small the call returns the size it needs, which is at least the
    // buffer length; that and a zero return both give an empty string.
    DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : std::wstring();
}

} // namespace

std::wstring IconFolderPath() { return GetModuleDir() + L"tools\\icon\\"; }

bool EnsureDownloadFolders() {
    std::wstring tools = GetModuleDir() + L"tools";
    // Creating a folder that already exists fails and is ignored; the attribute check decides the
    // result. "tools" comes before "tools\icon" because CreateDirectoryW makes only the last
    // level.
    CreateDirectoryW(DownloadFolderPath.c_str(), nullptr);
    CreateDirectoryW(tools.c_str(), nullptr);
    CreateDirectoryW(IconFolderPath().c_str(), nullptr);
    DWORD attributes = GetFileAttributesW(DownloadFolderPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DownloadFolderWritable() {
    if (!EnsureDownloadFolders()) return false;
    std::wstring probe = DownloadFolderPath + L"~write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // Delete-on-close removes the probe as soon as the handle closes, and the process id in its
    // name keeps two processes from sharing it.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool IsInDownloadFolder(const std::wstring& path) {
    std::wstring folder = FullPath(DownloadFolderPath), file = FullPath(path);
    // An empty result from FullPath fails here, as does a file path no longer than the folder.
    if (folder.empty() || file.size() <= folder.size()) return false;
    // The separator keeps a sibling such as "download2\x" from matching the "download" prefix.
    if (folder.back() != L'\\') folder += L'\\';
    // A case-insensitive prefix with no separator after it makes the file a direct child.
    // "C:\p\download\a.apk" passes, "C:\p\download\sub\a.apk" does not, and ".." parts are already
    // resolved by FullPath.
    return _wcsnicmp(file.c_str(), folder.c_str(), folder.size()) == 0 &&
           file.find(L'\\', folder.size()) == std::wstring::npos;
}
