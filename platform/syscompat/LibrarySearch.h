#pragma once
// Library search of programs that run elevated (implemented with the other
// run-time look-ups in SysCompat.cpp).

// For a program that runs elevated from a folder the user can write: from
// now on a library named without a path comes from the system folder only,
// never from the program's or the current folder (SetDefaultDllDirectories,
// Windows 8, and Vista and 7 with their update). Elsewhere the current folder
// is left out (SetDllDirectoryW with an empty text; the program's folder
// stays searched there). True when the system folder alone is searched.
// Call it first, before anything loads a library.
bool RestrictLibrarySearch();
