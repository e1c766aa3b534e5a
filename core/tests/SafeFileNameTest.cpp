#include "SafeFileName.h"

#include <gtest/gtest.h>

#include <cwchar>

TEST(SafeFileName, KeepsOrdinaryNames) {
    EXPECT_EQ(SafeFileName(L"game.apk"), L"game.apk");
    EXPECT_EQ(SafeFileName(L"王者 荣耀 v1.2.apk"), L"王者 荣耀 v1.2.apk");
    EXPECT_EQ(SafeFileName(L"console.apk"), L"console.apk");
    EXPECT_EQ(SafeFileName(L"COM10"), L"COM10");
}

TEST(SafeFileName, NeverLeavesTheFolder) {
    const struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"..\\..\\windows\\evil.apk", L".._.._windows_evil.apk"},
        {L"../../evil.apk", L".._.._evil.apk"},
        {L"C:\\evil.apk", L"C__evil.apk"},
        {L"\\\\server\\share\\x", L"__server_share_x"},
        {L"a.apk:stream", L"a.apk_stream"},
        {L"a*b?c\"d<e>f|g", L"a_b_c_d_e_f_g"},
        {L"tab\there\r\n", L"tab_here__"},
        {L"  name. . ", L"name"},
        {L"..", L""},
        {L".", L""},
        {L"   ", L""},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeFileName, PrefixesReservedDeviceNames) {
    for (const wchar_t* name : {L"CON", L"con", L"NUL.apk", L"nul .txt", L"COM1", L"com9.apk", L"LPT1",
                                L"AUX", L"PRN.x", L"CONIN$", L"COM\u00B9"}) {
        std::wstring safe = SafeFileName(name);
        EXPECT_EQ(safe, L"_" + std::wstring(name).substr(0, safe.size() - 1)) << name;
    }
}

// A name shaped like a short alias could open another, long-named file.
TEST(SafeFileName, BreaksTheShapeOfShortAliases) {
    const struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"GAMENA~1.apk", L"GAMENA_1.apk"}, {L"PROGRA~12", L"PROGRA_12"}, {L"x~1~2.apk", L"x~1_2.apk"},
        {L"a~1.", L"a_1"},                  {L"~1.apk", L"_1.apk"},       {L"game~v1.apk", L"game~v1.apk"},
        {L"game~.apk", L"game~.apk"},       {L"a~1b.apk", L"a~1b.apk"},   {L"~", L"~"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeFileName, CapsLengthKeepingTheExtension) {
    std::wstring longName(400, L'x');
    EXPECT_EQ(SafeFileName(longName).size(), 150u);
    std::wstring safe = SafeFileName(longName + L".apk");
    EXPECT_EQ(safe.size(), 150u);
    EXPECT_EQ(safe.substr(146), L".apk");
}

// The cut can land right behind a blank or a dot, which Windows would drop.
TEST(SafeFileName, NeverEndsInABlankOrDotAfterTheCap) {
    for (const wchar_t* cut : {L" ", L".", L". ", L" ."}) {
        std::wstring name = std::wstring(150 - wcslen(cut), L'x') + cut + std::wstring(100, L'y');
        EXPECT_EQ(SafeFileName(name), std::wstring(150 - wcslen(cut), L'x')) << cut;
    }
}

// A Linux file system under Wine takes 255 bytes of UTF-8 per name and cuts
// a longer one silently: "x.apk" and "x.apk.df!" would be one file. A name
// fits with room for what its caller adds, whatever its characters.
TEST(SafeFileName, FitsInBytesAndUnitsWithRoomForWhatFollows) {
    const std::wstring cjk(300, L'\x738B'), ascii(300, L'x'), pairs = [] {
        std::wstring text;
        for (int i = 0; i < 150; ++i) text += L"\xD83C\xDFAE";   // a character beyond the BMP
        return text;
    }();
    const struct { std::wstring name; FileNameRoom room; } cases[] = {
        {cjk + L".apk", {}}, {cjk, {}}, {ascii + L".apk", {}}, {pairs + L".apk", {}},
        {cjk + L".apk", {15, 15}}, {ascii + L".apk", {200, 15}}, {L"x" + pairs + L".apk", {15, 15}},
    };
    for (const auto& c : cases) {
        std::wstring safe = SafeFileName(c.name, c.room);
        ASSERT_FALSE(safe.empty());
        EXPECT_LE(safe.size() + c.room.units, kMaxFileNameUnits) << c.name.size();
        EXPECT_LE(Utf8Length(safe) + c.room.bytes, kMaxFileNameBytes) << c.name.size();
        EXPECT_EQ(safe[0], c.name[0]);
        if (c.name.substr(c.name.size() - 4) == L".apk") {
            EXPECT_EQ(safe.substr(safe.size() - 4), L".apk");
        }
        for (size_t i = 0; i < safe.size(); ++i) {
            if (safe[i] >= 0xD800 && safe[i] <= 0xDBFF) {
                EXPECT_TRUE(i + 1 < safe.size() && safe[++i] >= 0xDC00);
            }
        }
    }
    EXPECT_EQ(Utf8Length(L"a\x00E9\x738B\xD83C\xDFAE"), 1u + 2 + 3 + 4);
    // Cut no shorter than the bytes need: 78 of these characters and ".apk" (238 bytes).
    EXPECT_EQ(SafeFileName(cjk + L".apk"), std::wstring(78, L'\x738B') + L".apk");
    EXPECT_EQ(SafeFileName(L"game.apk", {255, 0}), L"");   // no room at all
}
