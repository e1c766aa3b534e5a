#pragma once
// Text conversions between UTF-16 (windows, paths), the ANSI code page
// (code page 936 on the systems the program serves) and UTF-8.
#include <string>
#include <string_view>

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);   // characters without a form become '?'
std::wstring AnsiToWide(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);

// A query or form value as UTF-8 with what would break the request line or
// the query escaped (blanks become "+"; "&", "=", "#", "%", "+", "?", control
// and non-ASCII bytes become "%XX"); everything else, so versions and
// addresses, travels unchanged.
std::string QueryValue(std::wstring_view text);

// True when every character is an ASCII digit; true for an empty text.
bool IsNumericString(std::wstring_view text);
// True when the text's ANSI form holds a double-byte lead byte.
bool HasDbcsLeadByte(std::wstring_view text);
