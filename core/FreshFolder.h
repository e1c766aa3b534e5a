#pragma once
// Work folders of programs that run elevated under a folder the user can
// write to (the temporary folder): each run makes a new folder that nobody
// could prepare in advance, and old ones are removed without ever following
// a link that was put in their place.
#include <windows.h>

#include <string>

// Creates parent\prefix.<16 random hexadecimal digits>, a folder that did not
// exist before: only the owner this process gives to new objects (the
// administrators when elevated) and the system may change it; others may
// read it. Returns its path, or "" when none could be made.
std::wstring MakeFreshFolder(const std::wstring& parent, const std::wstring& prefix);

// Deletes path and everything below it, as far as possible. Each entry is
// opened without following links and held while its contents go: a link (a
// junction or symbolic link) is removed itself, never what it points to,
// and a folder cannot be swapped for a link while it is emptied. Files in
// use stay. False when path could not be opened.
bool DeleteTree(const std::wstring& path);

// Deletes the folders parent\prefix.* that MakeFreshFolder made in earlier
// runs, but `keep`.
void DeleteFreshFolders(const std::wstring& parent, const std::wstring& prefix, const std::wstring& keep);

// Opens path for writing without following a link at its name: a link
// (symbolic link, junction, mount point), a folder, or a file that has
// another name (a hard link) is refused and left as it is, so an elevated
// write never lands where a link planted there leads. The file is created
// when missing; an existing one keeps its content when keepContent (a
// download continues it), else it is emptied. INVALID_HANDLE_VALUE when
// refused or not opened.
HANDLE OpenUnlinkedForWrite(const std::wstring& path, bool keepContent, DWORD share = FILE_SHARE_READ);

// True when path names a link or a file with more than one name.
bool IsLinkedPath(const std::wstring& path);
