/*
 * Wraps jsoncpp so that every parse failure, thrown exception or failed allocation comes back as
 * false. All readers share one configuration built on first use.
 */
#include "OutsideJson.h"

#include <new>

namespace {

const Json::CharReaderBuilder& ReaderSettings() {
    // A function-local static is built once, thread-safely, on first use. Comments in the text are
    // accepted and not kept in the value.
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder settings;
        settings["allowComments"] = true;
        settings["collectComments"] = false;
        return settings;
    }();
    return builder;
}

} // namespace

OutsideJsonReader::OutsideJsonReader() : m_reader(ReaderSettings().newCharReader()) {}

OutsideJsonReader::~OutsideJsonReader() = default;

bool OutsideJsonReader::Parse(const char* begin, const char* end, Json::Value& out) {
    try {
        return m_reader->parse(begin, end, &out, nullptr);
    } catch (const Json::Exception&) {
        return false;   // nested beyond the reader's stack limit, among others
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Makes a fresh reader on each call. Building it can throw bad_alloc, which this outer catch turns
// into false.
bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out) {
    try {
        return OutsideJsonReader().Parse(begin, end, out);
    } catch (const std::bad_alloc&) {
        return false;   // the reader itself could not be made
    }
}
