/*
 * Converts between UTF-16 and code-page bytes with the Windows conversion calls; the named pairs
 * fix the code page, and the UTF-8 and ANSI pairs go through UTF-16.
 */
#include "TextEncoding.h"

#include <windows.h>

std::wstring CodePageToWide(unsigned codePage, std::string_view text) {
    if (text.empty()) return {};
    // The first call only measures the output and the second fills a buffer of that size; a size
    // of zero means the text does not convert and gives empty.
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), out.data(), n);
    return out;
}

std::string WideToCodePage(unsigned codePage, std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), out.data(), n, nullptr, nullptr);
    return out;
}

std::string WideToUtf8(std::wstring_view text) { return WideToCodePage(CP_UTF8, text); }
std::wstring Utf8ToWide(std::string_view text) { return CodePageToWide(CP_UTF8, text); }
std::string WideToAnsi(std::wstring_view text) { return WideToCodePage(CP_ACP, text); }
std::wstring AnsiToWide(std::string_view text) { return CodePageToWide(CP_ACP, text); }
// ANSI and UTF-8 have no direct conversion, so both directions pass through UTF-16.
std::string Utf8ToAnsi(std::string_view text) { return WideToAnsi(Utf8ToWide(text)); }
std::string AnsiToUtf8(std::string_view text) { return WideToUtf8(AnsiToWide(text)); }
