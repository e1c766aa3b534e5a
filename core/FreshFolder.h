#pragma once
// Work folders of programs that run elevated under a folder the user can
// write to (the temporary folder): each run makes a new folder that nobody
// could prepare in advance, and old ones are removed without ever following
// a link that was put in their place.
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
