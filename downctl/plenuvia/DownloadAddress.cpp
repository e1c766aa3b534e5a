#include "DownloadAddress.h"

#include "SafeFileName.h"
#include "WebAddress.h"

std::wstring TrimAnswer(const std::wstring& answer) {
    static const wchar_t blanks[] = L" \t\r\n\v\f";
    size_t first = answer.find_first_not_of(blanks);
    if (first == std::wstring::npos) return L"";
    return answer.substr(first, answer.find_last_not_of(blanks) - first + 1);
}

std::wstring DownloadFileName(const std::wstring& address) {
    std::wstring host = WebAuthority(address);
    size_t path = WebSchemeLength(address) + host.size();
    if (host.empty() || path >= address.size() || address[path] != L'/') return L"";   // no host, or no path
    for (wchar_t c : address)
        if (c <= L' ' || c == 0x7F) return L"";
    std::wstring name = address.substr(address.find_last_of(L"/\\") + 1);
    // A query, a fragment, a stream name or a device name is no file name.
    return !name.empty() && SafeFileName(name) == name ? name : L"";
}
