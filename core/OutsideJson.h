#pragma once
// JSON text from outside the program (the phone, a WiFi peer, a web server):
// parsed without ever letting the library's exceptions out. A text nested
// too deeply, or otherwise refused, is simply unreadable.
#include <json/json.h>
#include <memory>
#include <string>

// A reader kept by one owner for many texts (making one costs more than a
// small text's parse). Not for two threads at once.
class OutsideJsonReader {
public:
    OutsideJsonReader();
    ~OutsideJsonReader();
    OutsideJsonReader(const OutsideJsonReader&) = delete;
    OutsideJsonReader& operator=(const OutsideJsonReader&) = delete;

    // Comments are allowed; strings may hold any bytes. False when the text
    // does not parse (out is then unspecified).
    bool Parse(const char* begin, const char* end, Json::Value& out);

private:
    std::unique_ptr<Json::CharReader> m_reader;
};

// The same with a reader of its own for one text.
bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out);
inline bool ParseOutsideJson(const std::string& text, Json::Value& out) {
    return ParseOutsideJson(text.data(), text.data() + text.size(), out);
}
