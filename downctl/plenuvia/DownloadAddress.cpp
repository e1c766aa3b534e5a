#include "DownloadAddress.h"

#include <windows.h>

#include "SafeFileName.h"

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t n = wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

std::wstring TrimAnswer(const std::wstring& answer) {
    static const wchar_t blanks[] = L" \t\r\n\v\f";
    size_t first = answer.find_first_not_of(blanks);
    if (first == std::wstring::npos) return L"";
    return answer.substr(first, answer.find_last_not_of(blanks) - first + 1);
}

std::wstring DownloadFileName(const std::wstring& address) {
    std::wstring rest;
    if (StartsWithNoCase(address, L"http://"))
        rest = address.substr(7);
    else if (StartsWithNoCase(address, L"https://"))
        rest = address.substr(8);
    else
        return L"";
    size_t slash = rest.find(L'/');
    if (slash == 0 || slash == std::wstring::npos) return L"";   // no host, or no path
    for (wchar_t c : address)
        if (c <= L' ' || c == 0x7F) return L"";
    std::wstring name = address.substr(address.find_last_of(L"/\\") + 1);
    // A query, a fragment, a stream name or a device name is no file name.
    return !name.empty() && SafeFileName(name) == name ? name : L"";
}
