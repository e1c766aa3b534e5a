#pragma once
// The installer shell's work folder: it runs elevated in a folder the user can
// write to, so what it finds there is deleted, never followed through links.
#include <string>

// Deletes folder and everything below it as far as possible. A link (a
// junction or symbolic link) is removed itself; what it points to is never
// touched. False when the folder could not be listed.
bool DeleteTree(const std::wstring& folder);

// Makes folder a fresh, real folder (not a link): what was there is deleted
// first; files that are in use stay. False when no real folder stands there
// afterwards.
bool MakeFreshFolder(const std::wstring& folder);
