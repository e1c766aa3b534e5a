/*
 * Recognizes http and https addresses by a case-insensitive scheme prefix and extracts the
 * authority that follows.
 */
#include "WebAddress.h"

#include <cwchar>

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, size_t length) {
    // The length check keeps _wcsnicmp from comparing past a shorter string.
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

} // namespace

size_t WebSchemeLength(const std::wstring& url, WebSchemes schemes) {
    if (StartsWithNoCase(url, L"https://", 8)) return 8;
    if (schemes == WebSchemes::httpOrHttps && StartsWithNoCase(url, L"http://", 7)) return 7;
    return 0;
}

std::wstring WebAuthority(const std::wstring& url, WebSchemes schemes) {
    size_t start = WebSchemeLength(url, schemes);
    if (start == 0) return L"";
    size_t end = url.find_first_of(L"/?#\\", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Any '@', blank, control character or DEL refuses the whole address.
    for (wchar_t c : authority)
        if (c == L'@' || c <= L' ' || c == 0x7F) return L"";
    return authority;
}
