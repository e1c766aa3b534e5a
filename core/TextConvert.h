#pragma once
// Text helpers of the program; the code-page conversions themselves live
// below every library.
#include <string>
#include <string_view>

#include "TextEncoding.h"

// A query or form value as UTF-8 with what would break the request line or
// the query escaped (blanks become "+"; "&", "=", "#", "%", "+", "?", control
// and non-ASCII bytes become "%XX"); everything else, so versions and
// addresses, travels unchanged.
std::string QueryValue(std::wstring_view text);

// True when every character is an ASCII digit; true for an empty text.
bool IsNumericString(std::wstring_view text);
// True when the text's ANSI form holds a double-byte lead byte.
bool HasDbcsLeadByte(std::wstring_view text);
