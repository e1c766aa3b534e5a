#pragma once
// Text conversions between UTF-16 (windows, paths), a code page's bytes, the
// ANSI code page (code page 936 on the systems the program serves) and UTF-8.
// Text that does not convert gives an empty result.
#include <string>
#include <string_view>

std::wstring CodePageToWide(unsigned codePage, std::string_view text);
std::string WideToCodePage(unsigned codePage, std::wstring_view text);   // characters without a form become '?'

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
