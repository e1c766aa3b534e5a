#pragma once
// JSON as the phone assistant speaks it: texts in the PC's ANSI code page
// (not UTF-8), bodies compact with one line feed, and every member read
// without trusting its type (jsoncpp throws on a refused conversion).
#include <json/json.h>
#include "OutsideJson.h"
#include <cstdint>
#include <optional>
#include <string>

namespace PhoneJson {

// The member of an object, or null when v is not an object or lacks it.
const Json::Value& Member(const Json::Value& v, const char* name);
// The element of an array, or null when v is not an array or i is past its end.
const Json::Value& Element(const Json::Value& v, Json::ArrayIndex i);
// v itself when it is an array, else an empty array (safe to iterate).
const Json::Value& Items(const Json::Value& v);
// Number of elements, 0 when v is not an array.
Json::ArrayIndex Size(const Json::Value& v);

// A string as its bytes; a number or boolean as jsoncpp writes it; anything
// else (null, array, object) as empty text.
std::string Text(const Json::Value& v);
// A number that fits (a real is truncated); anything else 0.
int Int(const Json::Value& v);
unsigned UInt(const Json::Value& v);
double Number(const Json::Value& v);
// A decimal count carried as text ("leng", "picsize"): leading blanks, an
// optional sign, then digits up to the first other byte; 0 without digits;
// nothing when its size exceeds limit.
std::optional<int64_t> DecimalCount(const std::string& text, int64_t limit);

// Member shorthands.
inline std::string Text(const Json::Value& v, const char* name) { return Text(Member(v, name)); }
inline int Int(const Json::Value& v, const char* name) { return Int(Member(v, name)); }

// Compact text, members sorted, bytes above 0x7F unchanged, one "\n" at the end.
std::string WriteBody(const Json::Value& v);
// Indented text (three blanks per level), bytes above 0x7F unchanged.
std::string WriteStyled(const Json::Value& v);
// Parses the phone's text (any bytes in strings, comments allowed); false,
// never an exception, for a text that is unreadable or nested too deeply.
inline bool Parse(const char* begin, const char* end, Json::Value& out) { return ParseOutsideJson(begin, end, out); }
inline bool Parse(const std::string& text, Json::Value& out) { return ParseOutsideJson(text, out); }

} // namespace PhoneJson
