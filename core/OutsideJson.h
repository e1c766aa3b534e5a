#pragma once
// JSON text from outside the program (the phone, a WiFi peer, a web server):
// parsed without ever letting the library's exceptions out. A text nested
// too deeply, or otherwise refused, is simply unreadable.
#include <json/json.h>
#include <string>

// Comments are allowed; strings may hold any bytes. False when the text does
// not parse (out is then unspecified).
bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out);
inline bool ParseOutsideJson(const std::string& text, Json::Value& out) {
    return ParseOutsideJson(text.data(), text.data() + text.size(), out);
}
