#include "OutsideJson.h"

#include <memory>
#include <new>

namespace {

// The reader's settings are made once; a reader is made per text (a
// thread_local reader would be destroyed at thread exit, which the MinGW
// run-time does unreliably for objects with destructors).
const Json::CharReaderBuilder& ReaderSettings() {
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder settings;
        settings["allowComments"] = true;
        settings["collectComments"] = false;
        return settings;
    }();
    return builder;
}

} // namespace

bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out) {
    try {
        std::unique_ptr<Json::CharReader> reader(ReaderSettings().newCharReader());
        return reader->parse(begin, end, &out, nullptr);
    } catch (const Json::Exception&) {
        return false;   // nested beyond the reader's stack limit, among others
    } catch (const std::bad_alloc&) {
        return false;
    }
}
