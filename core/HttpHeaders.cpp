/*
 * Parses header values with a cursor over the text; every parse must use the whole text, and any
 * failure gives an empty result or -1.
 */
#include "HttpHeaders.h"

#include <limits>

namespace {

// Reads the digits at pos; -1 when there are none or they overflow.
int64_t ReadNumber(const std::wstring& text, size_t& pos) {
    if (pos >= text.size() || text[pos] < L'0' || text[pos] > L'9') return -1;
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
        int digit = text[pos] - L'0';
        // Checked before multiplying: at 922337203685477580 a next digit above 7 would pass the
        // maximum, so it gives -1.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

bool Take(const std::wstring& text, size_t& pos, wchar_t c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

size_t SkipBlanks(const std::wstring& text, size_t pos) {
    while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
    return pos;
}

} // namespace

std::optional<ContentRange> ParseContentRange(const std::wstring& text) {
    static const std::wstring unit = L"bytes ";
    // The unit and its single space must match exactly, case included.
    if (text.compare(0, unit.size(), unit) != 0) return std::nullopt;
    size_t pos = SkipBlanks(text, unit.size());
    ContentRange range;
    if (!Take(text, pos, L'*')) {
        range.first = ReadNumber(text, pos);
        if (range.first < 0 || !Take(text, pos, L'-')) return std::nullopt;
        range.last = ReadNumber(text, pos);
        if (range.last < range.first) return std::nullopt;
    }
    if (!Take(text, pos, L'/')) return std::nullopt;
    if (range.last >= 0 && Take(text, pos, L'*')) {
        // The server does not know the size: only a range may say so.
    } else {
        range.total = ReadNumber(text, pos);
        // A last of 1234 with a total of 1234 is refused, since the last byte of 1234 is at 1233.
        if (range.total < 0 || (range.last >= 0 && range.last >= range.total)) return std::nullopt;
    }
    if (SkipBlanks(text, pos) != text.size()) return std::nullopt;
    return range;
}

int64_t ParseByteCount(const std::wstring& text) {
    size_t pos = SkipBlanks(text, 0);
    int64_t value = ReadNumber(text, pos);
    // " 42 " gives 42; "4 2" and an empty text give -1.
    return SkipBlanks(text, pos) == text.size() ? value : -1;
}
