#include "OutsideJson.h"

#include <memory>
#include <new>

namespace {

// One reader per thread, made once: making a reader costs more than reading
// a small reply (a phone exchange reads one each time). A reader starts
// afresh at every text, even after one that threw.
Json::CharReader& ThreadReader() {
    thread_local std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

} // namespace

bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out) {
    try {
        return ThreadReader().parse(begin, end, &out, nullptr);
    } catch (const Json::Exception&) {
        return false;   // nested beyond the reader's stack limit, among others
    } catch (const std::bad_alloc&) {
        return false;
    }
}
