#pragma once
// Starts the downloaded emulator installer, elevated on Windows 6.0 and
// later, with this process's whole command line as its parameters, from a
// checked copy in a new private folder under the temporary folder.
#include <string>

#include "TrustCheck.h"

// The signer the emulator installer must carry (built in: the emulator's maker).
std::wstring InstallerSigner();
bool IsVistaOrLater();
// `held` must be open on `path` (checked): it stays unchangeable while it
// is copied. True when the copy passed the check again and was started;
// `stamp` then tells the started process (InstallerRuns).
bool StartInstaller(const std::wstring& path, const VerifiedFile& held, std::wstring* stamp);
// A process as "id:start time": an id alone may be given to another
// process later. Empty when the process cannot be read.
std::wstring ProcessStamp(HANDLE process);
// True while the process of that stamp runs.
bool InstallerRuns(const std::wstring& stamp);
