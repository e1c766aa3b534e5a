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
//
// A name component may hold 255 UTF-16 units, and 255 bytes of UTF-8 where
// the names end up on a Linux file system (under Wine, which silently cuts a
// longer one there, so that "x.apk" and "x.apk.df!" would be one file). The
// name is cut so that it still fits with `room` more: what the caller adds
// to it (a suffix, and for a path's limit the folder's length in units).
struct FileNameRoom {
    size_t units = 16;
    size_t bytes = 16;
};
constexpr size_t kMaxFileNameUnits = 255;
constexpr size_t kMaxFileNameBytes = 255;
std::wstring SafeFileName(std::wstring name, FileNameRoom room = {});
// Bytes of the name in UTF-8.
size_t Utf8Length(const std::wstring& name);
