/*
 * Reads members of phone replies without trusting their types: each accessor returns a shared
 * null, an empty array, empty text or 0 where jsoncpp's own conversions would throw or read past
 * an array's end. DecimalCount parses counts carried as text, checking its bound digit by digit.
 * Bodies and stored lists go through one jsoncpp writer with UTF-8 emission on, differing only in
 * indentation.
 */
#include "PhoneJson.h"
#include <climits>
#include <cstring>
#include <memory>

namespace PhoneJson {

static const Json::Value& Null()
{
    // A single static null, so the references Member and Element return stay valid after the call.
    static const Json::Value null;
    return null;
}

const Json::Value& Member(const Json::Value& v, const char* name)
{
    if (!v.isObject())
        return Null();
    const Json::Value* found = v.find(name, name + strlen(name));
    return found ? *found : Null();
}

const Json::Value& Element(const Json::Value& v, Json::ArrayIndex i)
{
    if (!v.isArray() || i >= v.size())
        return Null();
    return v[i];
}

const Json::Value& Items(const Json::Value& v)
{
    static const Json::Value empty(Json::arrayValue);
    return v.isArray() ? v : empty;
}

Json::ArrayIndex Size(const Json::Value& v)
{
    return v.isArray() ? v.size() : 0;
}

std::string Text(const Json::Value& v)
{
    switch (v.type()) {
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        return v.getString(&begin, &end) ? std::string(begin, end) : std::string();
    }
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return v.asString();
    default:
        return std::string();
    }
}

int Int(const Json::Value& v)
{
    if (v.isInt())
        return v.asInt();
    // Range-tested first because jsoncpp throws when asInt gets a real outside int: 3.9 becomes 3,
    // and 1e10 becomes 0.
    if (v.isDouble() && v.asDouble() >= INT_MIN && v.asDouble() <= INT_MAX)
        return static_cast<int>(v.asDouble());
    return 0;
}

unsigned UInt(const Json::Value& v)
{
    if (v.isUInt())
        return v.asUInt();
    if (v.isDouble() && v.asDouble() >= 0 && v.asDouble() <= UINT_MAX)
        return static_cast<unsigned>(v.asDouble());
    return 0;
}

double Number(const Json::Value& v)
{
    return v.isNumeric() ? v.asDouble() : 0.0;
}

std::optional<int64_t> DecimalCount(const std::string& text, int64_t limit)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value never goes past limit*10+9: with limit 100, "100"
        // gives 100, while "101" and "1000" give nothing.
        if (value > limit)
            return std::nullopt;
    }
    // The sign is applied after the bound check, so " -12x" gives -12 and a lone "+" gives 0.
    return negative ? -value : value;
}

static std::string Write(const Json::Value& v, const char* indentation)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

std::string WriteBody(const Json::Value& v)
{
    return Write(v, "") + "\n";
}

std::string WriteStyled(const Json::Value& v)
{
    return Write(v, "   ");
}

} // namespace PhoneJson
