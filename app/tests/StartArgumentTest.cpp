// The start argument's forms, the link fields and the forwarded-argument message.
#include <gtest/gtest.h>
#include <vector>
#include "StartArgument.h"

namespace {

struct DecodeCase { const char* in; const char* out; };

TEST(PercentDecode, Table) {
    const DecodeCase cases[] = {
        {"%E4%B8%AD+x", "\xE4\xB8\xAD x"},
        {"a+b", "a b"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"ab%4", "ab%4"},
        {"%zz1", "%zz1"},
        {"%%41", "%A"},        // a lone '%' is kept, the next one decodes
        {"%4g%41", "%4gA"},
        {"%aF%Af", "\xAF\xAF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), std::string(c.out)) << c.in;
    EXPECT_EQ(PercentDecode(std::string("%00x", 4)), std::string("\0x", 2));
}

struct ForwardCase { const wchar_t* a1; const wchar_t* a2; const wchar_t* text; };

TEST(ForwardedText, Table) {
    const ForwardCase cases[] = {
        {L"vqapp://A&B&C&D&E&F/", L"", L"vqapp://A&B&C&D&E&F/"},   // a link goes whole, read as at start
        {L"vqapp://&https://d/x.apk&x.apk&n&1&p", L"", L"vqapp://&https://d/x.apk&x.apk&n&1&p"},
        {L"-vqemu", L"C:\\a b.apk", L"-vqemuC:\\a b.apk"},
        {L"-vqemu", L"", L"-vqemu"},
        {L"-VQEMU", L"x", L"-VQEMU"},
        {L"C:\\games\\x.apk", L"ignored", L"C:\\games\\x.apk"},
    };
    for (const auto& c : cases) EXPECT_EQ(ForwardedText(c.a1, c.a2), c.text) << c.a1;
}

// A start argument and the same argument forwarded by a later start are
// read by one rule.
TEST(StartRule, StartAndForwardedArgumentsAgree) {
    struct Case { const wchar_t* a1; const wchar_t* a2; StartMode mode; const wchar_t* field0; const wchar_t* item; };
    const Case cases[] = {
        {L"vqapp://A&B&C&D&E&F/", L"", StartMode::Link, L"A", L""},
        {L"vqapp://A&B&C&D&E&F//", L"", StartMode::Link, L"A", L""},
        {L"vqappXYZA&B", L"", StartMode::Link, L"A", L""},   // characters 6 to 8 are not compared
        {L"vqapp://&https://d/x.apk&x.apk&n&1&p", L"", StartMode::Link, L"", L""},   // no icon address
        {L"vqapp://", L"", StartMode::Link, L"", L""},
        {L"VQAPP://A&B", L"", StartMode::Apk, L"", L"VQAPP://A&B"},   // no link: an .apk path
        {L"-vqemu", L"4242", StartMode::Emulator, L"", L"4242"},
        {L"-vqemu", L"", StartMode::Emulator, L"", L""},
        {L"C:\\games\\x.apk", L"", StartMode::Apk, L"", L"C:\\games\\x.apk"},
        {L"", L"", StartMode::Normal, L"", L""},
    };
    for (const auto& c : cases) {
        for (const StartRequest& r : {ReadStartArgument(c.a1, c.a2), ReadForwardedText(ForwardedText(c.a1, c.a2))}) {
            EXPECT_EQ(r.mode, c.mode) << c.a1;
            EXPECT_EQ(r.fields[0], c.field0) << c.a1;
            EXPECT_EQ(r.item, c.item) << c.a1;
        }
    }
    StartRequest link = ReadForwardedText(L"vqapp://&https://d/x.apk&x.apk&%E4%B8%AD&1.0&com.x/");
    EXPECT_EQ(link.fields, (LinkFields{L"", L"https://d/x.apk", L"x.apk", L"\u4E2D", L"1.0", L"com.x"}));
    // Earlier versions forward a link without its scheme: it starts with the icon address.
    EXPECT_EQ(ReadForwardedText(L"http://i/x.png&http://d/x.apk&x.apk&n&1&p").fields[1], L"http://d/x.apk");
}

TEST(SplitLinkFields, FieldsInOrderMissingOnesEmpty) {
    LinkFields f = SplitLinkFields(LinkRemainder(L"vqappXYZA&B"));
    EXPECT_EQ(f, (LinkFields{L"A", L"B", L"", L"", L"", L""}));

    f = SplitLinkFields(L"http://i/x.png&http://d/x.apk&x.apk&Name&1.0&com.x&extra&more");
    EXPECT_EQ(f, (LinkFields{L"http://i/x.png", L"http://d/x.apk", L"x.apk", L"Name", L"1.0", L"com.x"}));

    f = SplitLinkFields(L"&&&&&");
    EXPECT_EQ(f, LinkFields{});
    EXPECT_EQ(SplitLinkFields(L""), LinkFields{});
}

TEST(SplitLinkFields, OnlyTheAppNameIsDecoded) {
    LinkFields f = SplitLinkFields(L"a%41&b+c&c%20&%E4%B8%AD+x&v&p");
    EXPECT_EQ(f[0], L"a%41");
    EXPECT_EQ(f[1], L"b+c");
    EXPECT_EQ(f[2], L"c%20");
    EXPECT_EQ(f[3], L"\u4E2D x");
    // Without '%' the name is kept as it is, '+' included.
    EXPECT_EQ(SplitLinkFields(L"a&b&c&a+b&v&p")[3], L"a+b");
    EXPECT_EQ(SplitLinkFields(L"a&b&c&100%&v&p")[3], L"100%");
    // A character outside the ANSI code page survives decoding.
    EXPECT_EQ(SplitLinkFields(L"a&b&c&%F0%9F%8E%AE%ED%95%9C&v&p")[3], L"\U0001F3AE\uD55C");
    // Bytes that are no UTF-8 become replacement characters, never a crash.
    EXPECT_FALSE(SplitLinkFields(L"a&b&c&%FF%FE&v&p")[3].empty());
}

COPYDATASTRUCT Data(const void* bytes, DWORD size) {
    COPYDATASTRUCT data{};
    data.cbData = size;
    data.lpData = const_cast<void*>(bytes);
    return data;
}

TEST(CopyDataText, ReadsOnlyWhatIsThere) {
    const wchar_t terminated[] = L"C:\\x.apk";
    auto d = Data(terminated, sizeof(terminated));
    EXPECT_EQ(CopyDataText(&d), L"C:\\x.apk");

    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    d = Data(unterminated, sizeof(unterminated));
    EXPECT_EQ(CopyDataText(&d), L"abc");

    const wchar_t early[] = L"ab\0cd";
    d = Data(early, sizeof(early));
    EXPECT_EQ(CopyDataText(&d), L"ab");

    // An odd size is no UTF-16 text a later start sends: ignored.
    d = Data(terminated, 5);
    EXPECT_FALSE(CopyDataText(&d).has_value());
    d = Data(terminated, 1);
    EXPECT_FALSE(CopyDataText(&d).has_value());
    // An empty message is read, and asks for nothing.
    d = Data(nullptr, 0);
    EXPECT_EQ(CopyDataText(&d), L"");
    EXPECT_EQ(ReadForwardedText(L"").mode, StartMode::Normal);

    d = Data(nullptr, 8);   // a size without data
    EXPECT_FALSE(CopyDataText(&d).has_value());
    EXPECT_FALSE(CopyDataText(nullptr).has_value());
}

TEST(CopyDataText, TooLongForAnArgumentIsRefused) {
    std::vector<wchar_t> huge(4 * 1024 * 1024, L'x');   // 8 MiB, no terminator
    auto d = Data(huge.data(), static_cast<DWORD>(huge.size() * sizeof(wchar_t)));
    EXPECT_FALSE(CopyDataText(&d).has_value());

    std::vector<wchar_t> longest(kMaxForwardedChars + 1, L'y');
    longest.back() = L'\0';
    d = Data(longest.data(), static_cast<DWORD>(longest.size() * sizeof(wchar_t)));
    ASSERT_TRUE(CopyDataText(&d).has_value());
    EXPECT_EQ(CopyDataText(&d)->size(), kMaxForwardedChars);
}

} // namespace
