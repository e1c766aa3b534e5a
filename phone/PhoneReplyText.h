#pragma once
// Small readers shared by the request parsers.
#include "PhoneJson.h"
#include "TextConvert.h"
#include <optional>
#include <string>

// A member's text in UTF-16 (the phone writes the ANSI code page).
inline std::wstring WideMember(const Json::Value& v, const char* name)
{
    return AnsiToWide(PhoneJson::Text(v, name));
}

inline std::wstring WideText(const Json::Value& v)
{
    return AnsiToWide(PhoneJson::Text(v));
}

// Every '?' at either end removed (the phone marks unreadable names so).
inline std::wstring TrimQuestionMarks(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L'?');
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L'?') - first + 1);
}

// The byte count of the bytes behind a reply, as decimal text or a number;
// 0 when missing or of another type; nothing when it exceeds limit.
inline std::optional<int64_t> AttachedCount(const Json::Value& v, int64_t limit)
{
    if (v.isString())
        return PhoneJson::DecimalCount(PhoneJson::Text(v), limit);
    if (v.isNumeric()) {
        double count = v.asDouble();
        if (count > static_cast<double>(limit))
            return std::nullopt;
        return static_cast<int64_t>(count);
    }
    return 0;
}
