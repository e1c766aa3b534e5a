#pragma once
// Which file of the download folder a task's package takes. A name is free
// only while no record names it or its partial file and no file on disk has
// it, as the file system compares names; a package never replaces a file.
#include <string>

#include "Lock.h"

// Held while a name is chosen and claimed (recorded, or given to a file), so
// two tasks never take the same free name.
extern CriticalSection g_fileNameLock;

// The name itself when free in the download folder, else "game(2).apk",
// "game(3).apk"... (name ends in ".apk"). Call under g_fileNameLock.
std::wstring UnclaimedFileName(const std::wstring& name);

// Gives the complete partial file the final path, or the next free name in
// its folder when that path has been taken meanwhile (finalPath then names
// it); never replaces a file. False when the file could not be moved (it
// keeps its partial name).
bool MovePackageToFreeName(const std::wstring& partialPath, std::wstring& finalPath);
