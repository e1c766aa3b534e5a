// JSON as the phone speaks it: bodies byte for byte, code page 936 texts
// unchanged, and members of any type read without an exception.
#include <gtest/gtest.h>
#include "PhoneJson.h"
#include "SmsTextWrap.h"
#include "TextConvert.h"
#include <windows.h>

using namespace PhoneJson;

TEST(PhoneJson, RunsInCodePage936)
{
    // The tests of 936 bytes below rely on the process running in this ANSI code page; this one
    // fails first when it does not.
    EXPECT_EQ(GetACP(), 936u);
}

TEST(PhoneJson, BodyIsCompactSortedWithOneLineFeedAndKeeps936Bytes)
{
    // The assert pins the exact converted bytes, so the body checks compare raw bytes and not wide
    // text.
    const std::string text = WideToAnsi(L"你好，手机");
    ASSERT_EQ(text, "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xD6\xBB\xFA");
    Json::Value body(Json::objectValue);
    body["phoneNum"].append("10086");
    body["phoneNum"].append("13800000000");
    body["content"] = text;
    EXPECT_EQ(WriteBody(body), "{\"content\":\"" + text + "\",\"phoneNum\":[\"10086\",\"13800000000\"]}\n");

    Json::Value install(Json::objectValue);
    install["file_size"] = static_cast<Json::Int64>(5000000000LL);
    install["file_name"] = "a b.apk";
    EXPECT_EQ(WriteBody(install), "{\"file_name\":\"a b.apk\",\"file_size\":5000000000}\n");

    // Quotes, backslashes and control characters are still escaped.
    Json::Value odd(Json::objectValue);
    odd["location"] = "a\"b\\c\n";
    EXPECT_EQ(WriteBody(odd), "{\"location\":\"a\\\"b\\\\c\\n\"}\n");
}

TEST(PhoneJson, StyledTextKeeps936BytesAndReadsBack)
{
    const std::string text = WideToAnsi(L"铃声");
    Json::Value list(Json::arrayValue);
    list[0]["title"] = text;
    std::string styled = WriteStyled(list);
    // The styled form indents array elements by three spaces, as the search for a line feed, three
    // spaces and a brace shows.
    EXPECT_NE(styled.find("\n   {"), std::string::npos) << styled;
    EXPECT_NE(styled.find(text), std::string::npos);
    EXPECT_EQ(styled.find("\\u"), std::string::npos);
    Json::Value back;
    ASSERT_TRUE(Parse(styled, back));
    EXPECT_EQ(Text(Element(back, 0), "title"), text);
}

TEST(PhoneJson, ReaderTakes936BytesAndComments)
{
    Json::Value v;
    ASSERT_TRUE(Parse("/* phone */ {\"name\":\"\xD5\xC5\xC8\xFD\"}", v));
    EXPECT_EQ(Text(v, "name"), "\xD5\xC5\xC8\xFD");
    EXPECT_FALSE(Parse("{\"name\":", v));
    ASSERT_TRUE(Parse("{\"a\":1}", v));   // nothing of the refused text is left over
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v["a"].asInt(), 1);
}

// The reader throws past its stack limit: a text nested that deep is
// unreadable, and nothing escapes.
TEST(PhoneJson, TextNestedTooDeeplyIsUnreadable)
{
    Json::Value v;
    // 1001 levels are refused and 900 accepted, so the limit lies between them; an unclosed text
    // 100000 levels deep is refused as well.
    EXPECT_FALSE(Parse(std::string(1001, '[') + std::string(1001, ']'), v));
    EXPECT_FALSE(Parse(std::string(100000, '['), v));
    EXPECT_TRUE(Parse(std::string(900, '[') + std::string(900, ']'), v));
}

TEST(PhoneJson, MembersOfUnexpectedTypeReadAsEmptyOrZero)
{
    Json::Value v;
    ASSERT_TRUE(Parse(R"({"s":"12","i":7,"neg":-3,"big":99999999999,"r":2.5,"b":true,"n":null,
                          "a":[1,2],"o":{"x":1}})", v));
    // Each row gives the text a member reads as and what Int and UInt return: UInt gives 0 for a
    // negative number, both give 0 for 99999999999, and 2.5 truncates to 2.
    struct Case { const char* name; std::string text; int integer; unsigned uinteger; };
    const Case cases[] = {
        {"s", "12", 0, 0},      {"i", "7", 7, 7},         {"neg", "-3", -3, 0}, {"big", "99999999999", 0, 0},
        {"r", "2.5", 2, 2},     {"b", "true", 0, 0},      {"n", "", 0, 0},      {"a", "", 0, 0},
        {"o", "", 0, 0},        {"missing", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a prefix is compared, so the text of 2.5 may carry more digits; for members that
        // read as empty, the next check requires an exact empty string.
        EXPECT_EQ(Text(Member(v, c.name)).substr(0, c.text.size()), c.text);
        if (c.text.empty()) {
            EXPECT_EQ(Text(Member(v, c.name)), "");
        }
        EXPECT_EQ(Int(Member(v, c.name)), c.integer);
        EXPECT_EQ(UInt(Member(v, c.name)), c.uinteger);
    }
    // Members of a non-object, elements of a non-array.
    EXPECT_TRUE(Member(Member(v, "a"), "x").isNull());
    EXPECT_TRUE(Element(Member(v, "o"), 0).isNull());
    EXPECT_TRUE(Element(Member(v, "a"), 5).isNull());
    EXPECT_EQ(Size(Member(v, "s")), 0u);
}

TEST(PhoneJson, DecimalCountIsBounded)
{
    // Leading spaces are skipped, reading stops at the first non-digit, a minus sign is kept, no
    // digits gives 0, and anything above the bound or too long for an integer gives nullopt.
    EXPECT_EQ(DecimalCount("1234", 10000), 1234);
    EXPECT_EQ(DecimalCount("  12ab", 10000), 12);
    EXPECT_EQ(DecimalCount("abc", 10000), 0);
    EXPECT_EQ(DecimalCount("-5", 10000), -5);
    EXPECT_EQ(DecimalCount("10001", 10000), std::nullopt);
    EXPECT_EQ(DecimalCount("99999999999999999999999999", 10000), std::nullopt);
}

TEST(SmsTextWrap, FortyChineseCharactersWrapAfterThirty)
{
    std::vector<int> lines;
    std::wstring text(40, L'中');
    std::wstring wrapped = WrapSmsText(text, 1, lines);
    // With 1 as the second argument each line opens with an & and four spaces; 40 characters split
    // after 30 under a second & prefix.
    EXPECT_EQ(wrapped, L"&    " + text.substr(0, 30) + L"&    " + text.substr(30));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], 7);
    std::wstring own = WrapSmsText(L"ok", 0, lines);
    // With 0 the text sits behind 59 spaces; lines gains one entry per call, here 7 and then 6.
    EXPECT_EQ(own, L"&" + std::wstring(59, L' ') + L"ok");
    EXPECT_EQ(lines[1], 6);
}
