/*
 * Builds quoted arguments for child command lines and checks package names and paths before they
 * join one, rejecting text that holds control characters or quotes, or could read as an option.
 */
#include "CommandLine.h"

std::wstring QuoteArg(std::wstring_view arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    // Backslashes are counted, not copied, until the next character shows how many to write: a\"b
    // becomes three backslashes then the quote, which the child reads back as a\"b.
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');   // the closing quote follows
    out += L'"';
    return out;
}

namespace {

bool IsPrintableWithoutQuote(std::wstring_view text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F || c == L'"') return false;
    return true;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

} // namespace

bool IsValidPackageName(std::wstring_view name) {
    if (name.empty() || name.size() > 255) return false;
    bool segmentStart = true;
    // A digit may not open a segment: com.x1 passes, while com.1x and com. fail.
    for (wchar_t c : name) {
        if (c == L'.') {
            if (segmentStart) return false;   // empty segment
            segmentStart = true;
        } else if (IsAsciiLetter(c) || c == L'_' || (!segmentStart && c >= L'0' && c <= L'9')) {
            segmentStart = false;
        } else {
            return false;
        }
    }
    return !segmentStart;
}

bool IsValidPhonePath(std::wstring_view path) {
    return !path.empty() && path.size() <= 1024 && path[0] != L'-' && IsPrintableWithoutQuote(path);
}

bool IsValidLocalPath(std::wstring_view path) {
    return !path.empty() && path.size() <= 32767 && path[0] != L'-' && IsPrintableWithoutQuote(path);
}
