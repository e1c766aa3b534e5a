#pragma once
// Starts the downloaded emulator installer, elevated on Windows 6.0 and
// later, with this process's whole command line as its parameters.
#include <string>

#include "TrustCheck.h"

// The emulator maker's signer name (setting "InstallerSigner" of QelConfig.ini).
std::wstring InstallerSigner();
bool IsVistaOrLater();
// `held` must be open on `path`: the file stays unchangeable until the
// installer has started. True when it was started.
bool StartInstaller(const std::wstring& path, const VerifiedFile& held);
