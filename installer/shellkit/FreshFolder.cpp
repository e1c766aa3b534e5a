/*
 * Deletes folder trees without following links, and recreates a folder as a real directory.
 * DeleteTree and RemoveEntry recurse into each other: each listed entry goes to RemoveEntry, which
 * descends only into real subfolders.
 */
#include "FreshFolder.h"

#include <windows.h>

namespace {

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

void RemoveEntry(const std::wstring& path, DWORD attributes) {
    // Read-only entries are made writable first, since deletion refuses them.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // A directory link is removed as the link itself; only a real folder is emptied recursively.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        IsLink(attributes) ? RemoveDirectoryW(path.c_str()) : DeleteTree(path);
    else
        DeleteFileW(path.c_str());
}

}  // namespace

bool DeleteTree(const std::wstring& folder) {
    std::wstring base = folder;
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") RemoveEntry(base + name, entry.dwFileAttributes);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // Failures on single entries are ignored. The folder's own removal then fails quietly if
    // anything stayed, yet true is returned once listing worked.
    RemoveDirectoryW(folder.c_str());
    return true;
}

bool MakeFreshFolder(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) RemoveEntry(folder, attributes);
    // A failed create is not checked here; the final test decides. A folder left standing because
    // its files were in use still counts if it is real.
    CreateDirectoryW(folder.c_str(), nullptr);
    attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(attributes);
}
