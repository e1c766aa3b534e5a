#include "SafeFileName.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr size_t kMaxNameLength = 150;
constexpr size_t kMaxKeptExtension = 16;

bool IsForbidden(wchar_t c) {
    return c < 0x20 || c == 0x7F || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}

bool IsBlankOrDot(wchar_t c) { return c == L' ' || c == L'.'; }

// Device names are reserved whatever extension follows them ("nul.txt").
bool IsReservedDeviceName(const std::wstring& name) {
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (auto& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kFixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (auto* fixed : kFixed)
        if (stem == fixed) return true;
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0)) {
        wchar_t digit = stem[3];
        return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 bytes of the character at `at` and its UTF-16 units (a pair: 4 and 2).
size_t CharBytes(const std::wstring& text, size_t at, size_t& units) {
    wchar_t c = text[at];
    units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (IsHighSurrogate(c) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        units = 2;
        return 4;
    }
    return 3;
}

// "GAMENA~1.apk" may be the short alias of another file in the folder, so
// the name would open that file: a "~" with digits before the extension (or
// the end) becomes "_".
void BreakShortAliases(std::wstring& name) {
    for (size_t tilde = name.find(L'~'); tilde != std::wstring::npos; tilde = name.find(L'~', tilde + 1)) {
        size_t end = tilde + 1;
        while (end < name.size() && name[end] >= L'0' && name[end] <= L'9') ++end;
        if (end > tilde + 1 && (end == name.size() || name[end] == L'.')) name[tilde] = L'_';
    }
}

// The longest start of `text` within both limits, never half a pair.
size_t FittingPrefix(const std::wstring& text, size_t maxUnits, size_t maxBytes) {
    size_t at = 0, bytes = 0;
    while (at < text.size()) {
        size_t units = 0, charBytes = CharBytes(text, at, units);
        if (at + units > maxUnits || bytes + charBytes > maxBytes) break;
        at += units;
        bytes += charBytes;
    }
    return at;
}

// Cuts the name to the limits, keeping a short extension when it fits.
void CutToFit(std::wstring& name, size_t maxUnits, size_t maxBytes) {
    if (name.size() <= maxUnits && Utf8Length(name) <= maxBytes) return;
    size_t dot = name.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
    size_t extensionBytes = Utf8Length(extension);
    if (extension.size() > kMaxKeptExtension || extension.size() >= maxUnits || extensionBytes >= maxBytes)
        extension.clear(), extensionBytes = 0;
    name.resize(name.size() - extension.size());
    name.resize(FittingPrefix(name, maxUnits - extension.size(), maxBytes - extensionBytes));
    name += extension;
}

} // namespace

size_t Utf8Length(const std::wstring& name) {
    size_t bytes = 0;
    for (size_t at = 0, units = 0; at < name.size(); at += units) bytes += CharBytes(name, at, units);
    return bytes;
}

std::wstring SafeFileName(std::wstring name, FileNameRoom room) {
    if (room.units >= kMaxFileNameUnits || room.bytes >= kMaxFileNameBytes) return L"";
    for (auto& c : name)
        if (IsForbidden(c)) c = L'_';

    size_t first = name.find_first_not_of(L' ');
    name.erase(0, first == std::wstring::npos ? name.size() : first);
    CutToFit(name, std::min(kMaxNameLength, kMaxFileNameUnits - room.units), kMaxFileNameBytes - room.bytes);
    // Windows drops a trailing blank or dot, so the name would not be the
    // file's: also after the cut, which can end right behind one.
    while (!name.empty() && IsBlankOrDot(name.back())) name.pop_back();
    if (name.empty()) return name;

    BreakShortAliases(name);
    if (IsReservedDeviceName(name)) name.insert(0, 1, L'_');
    return name;
}
