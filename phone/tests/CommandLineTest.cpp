/*
 * Checks command-line quoting and the input checks on package names and paths. Quoting is proven
 * by a round trip through CommandLineToArgvW, the Windows parser that a child process uses.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include "CommandLine.h"

// Whatever the value, the child reads back exactly one argument equal to it.
TEST(CommandLine, QuotedArgumentsReadBackUnchanged) {
    // Hard cases: trailing backslashes before the closing quote, embedded quotes, the empty
    // string, and a quote that tries to end the argument early.
    const wchar_t* values[] = {
        L"C:\\Program Files\\game.apk", L"C:\\dir\\", L"C:\\dir\\\\", L"a\"b", L"a\\\"b",
        L"\"", L"\\", L"", L"two words", L"C:\\下载\\游戏 1.apk", L"x\" && calc \"", L"tab\there",
    };
    for (const wchar_t* value : values) {
        // The trailing "next" must survive as its own third argument, so the quoted value can
        // neither swallow nor split the line.
        std::wstring line = L"prog.exe " + QuoteArg(value) + L" next";
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_EQ(argc, 3) << line;
        EXPECT_STREQ(argv[1], value) << line;
        EXPECT_STREQ(argv[2], L"next") << line;
        LocalFree(argv);
    }
    EXPECT_EQ(QuoteArg(L"C:\\a b\\c.apk"), L"\"C:\\a b\\c.apk\"");   // plain paths: plain quotes
}

TEST(CommandLine, PackageNames) {
    // Valid names are dot-separated ASCII segments of letters, digits and underscores, none of
    // them empty or starting with a digit.
    struct { const wchar_t* name; bool valid; } cases[] = {
        {L"cn.tesselar.phoneassist", true}, {L"com.example_app.x2", true}, {L"a", true},
        {L"", false}, {L"com..x", false}, {L".com.x", false}, {L"com.x.", false}, {L"com.1x", false},
        {L"com.x;reboot", false}, {L"com.x reboot", false}, {L"com.x\"", false}, {L"-k", false},
        {L"com.x\nreboot", false}, {L"com.x$(id)", false}, {L"com.游戏", false},
    };
    for (auto& c : cases) EXPECT_EQ(IsValidPackageName(c.name), c.valid) << c.name;
}

TEST(CommandLine, Paths) {
    struct { const wchar_t* path; bool phone, local; } cases[] = {
        {L"/sdcard/tesselar/music/a b.mp3", true, true}, {L"C:\\下载\\a.apk", true, true},
        {L"", false, false}, {L"-r", false, false}, {L"/sdcard/a\"b", false, false},
        {L"/sdcard/a\nb", false, false}, {L"/sdcard/a\rb", false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(IsValidPhonePath(c.path), c.phone) << c.path;
        EXPECT_EQ(IsValidLocalPath(c.path), c.local) << c.path;
    }
}
