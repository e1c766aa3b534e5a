#include "SafeFileName.h"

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

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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

// Cuts at most `count` characters off at `pos` without splitting a pair.
void EraseWhole(std::wstring& text, size_t from, size_t to) {
    while (to < text.size() && IsLowSurrogate(text[to])) ++to;
    while (from > 0 && IsLowSurrogate(text[from])) --from;
    text.erase(from, to - from);
}

} // namespace

std::wstring SafeFileName(std::wstring name) {
    for (auto& c : name)
        if (IsForbidden(c)) c = L'_';

    size_t first = name.find_first_not_of(L' ');
    name.erase(0, first == std::wstring::npos ? name.size() : first);
    if (name.size() > kMaxNameLength) {
        size_t dot = name.rfind(L'.');
        size_t extension = dot == std::wstring::npos ? 0 : name.size() - dot;
        if (extension > kMaxKeptExtension) extension = 0;
        EraseWhole(name, kMaxNameLength - extension, name.size() - extension);
    }
    // Windows drops a trailing blank or dot, so the name would not be the
    // file's: also after the cut, which can end right behind one.
    while (!name.empty() && IsBlankOrDot(name.back())) name.pop_back();
    if (name.empty()) return name;

    BreakShortAliases(name);
    if (IsReservedDeviceName(name)) name.insert(0, 1, L'_');
    return name;
}
