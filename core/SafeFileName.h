#pragma once
// One rule for turning outside text (a link, a page, a phone reply) into a
// file name: the result is a single name component that stays inside the
// folder it is joined to.
#include <string>

// Replaces separators, drive and stream colons, wildcards and control
// characters with '_', drops the leading/trailing blanks and trailing dots
// that Windows would silently strip, prefixes reserved device names (CON,
// NUL, COM1, LPT1...) with '_', breaks the shape of a short 8.3 alias
// ("GAMENA~1.apk" becomes "GAMENA_1.apk": it could name another file) and
// caps the length, keeping a short extension.
// Returns an empty string when nothing usable is left (empty, ".", "..").
std::wstring SafeFileName(std::wstring name);
