#include "TextConvert.h"
#include <windows.h>
#include <cstring>

std::string QueryValue(std::wstring_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : WideToUtf8(text)) {
        if (c == ' ') {
            out += '+';
        } else if (c < 0x21 || c > 0x7E || strchr("&=#%+?", c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsNumericString(std::wstring_view text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// The thread's ANSI code page, both for the conversion and for the lead-byte
// test: mixing it with the system's would misjudge threads of another locale.
bool HasDbcsLeadByte(std::wstring_view text) {
    UINT codePage = 0;
    if (!GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)))
        codePage = GetACP();
    for (unsigned char c : WideToCodePage(codePage, text))
        if (IsDBCSLeadByteEx(codePage, c)) return true;
    return false;
}
