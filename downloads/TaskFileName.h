#pragma once
// Which file of the download folder a task's package takes. A name is free
// only while no record names it or its partial file and no file on disk has
// it, as the file system compares names; a package replaces no file but the
// one of the record its task replaced.
#include <string>

#include "Lock.h"

// A record names its task's partial file ("<package>.df!") while the task
// runs and its package once downloaded (older records: the package always).
std::wstring PackagePathOf(const std::wstring& localFile);
std::wstring PartialPathOf(const std::wstring& packagePath);

// Held while a name is chosen and claimed (recorded, or given to a file), so
// two tasks never take the same free name.
extern CriticalSection g_fileNameLock;

// The name itself when free in the download folder, else "game(2).apk",
// "game(3).apk"... (name ends in ".apk"), each cut so that every file the
// task makes from it (its partial file and what lies beside that) fits the
// file system's name and the file calls' path. A name that no cut can
// number (".apk") gives way to `fallback` (the package's name), then to
// "package.apk"; the search always ends. `replaceable` (a full path, may be
// empty) is a package the new one may replace: its name counts as free.
// Call under g_fileNameLock.
std::wstring UnclaimedFileName(const std::wstring& name, const std::wstring& fallback = {},
                               const std::wstring& replaceable = {});

// Gives the complete partial file the final path (replacing the file there
// only when it is `replaceable`), or the next free name in its folder when
// that path has been taken meanwhile (finalPath then names it). False when
// the file could not be moved (it keeps its partial name).
bool MovePackageToFreeName(const std::wstring& partialPath, std::wstring& finalPath,
                           const std::wstring& replaceable = {});
