#include "OutsideJson.h"

#include <memory>
#include <new>

bool ParseOutsideJson(const char* begin, const char* end, Json::Value& out) {
    try {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        return reader->parse(begin, end, &out, nullptr);
    } catch (const Json::Exception&) {
        return false;   // nested beyond the reader's stack limit, among others
    } catch (const std::bad_alloc&) {
        return false;
    }
}
