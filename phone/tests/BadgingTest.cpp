/*
 * Checks that ParseBadging turns aapt's badging text into ApkFacts, and that the size helpers
 * format byte counts. Each test builds dump text, runs it through Parse and compares fields: label
 * and icon come from the "application:" line, name and version from the "package:" line. An ERROR
 * line marks the whole dump failed and empties every field.
 */
#include <gtest/gtest.h>
#include "ApkBadging.h"
#include "TextConvert.h"

namespace {

// A complete dump whose localised label and per-density icon lines must not override the
// "application:" line; the icon on that line is the expected iconEntry.
const char kFullDump[] =
    "package: name='com.example.game' versionCode='120' versionName='1.2.0' platformBuildVersionName='7.1.1'\n"
    "sdkVersion:'15'\n"
    "targetSdkVersion:'25'\n"
    "uses-permission: name='android.permission.INTERNET'\n"
    "application-label:'Tap Tap Hero'\n"
    "application-label-zh-CN:'节奏大师'\n"
    "application-icon-120:'res/drawable-ldpi/icon.png'\n"
    "application-icon-160:'res/drawable-mdpi/icon.png'\n"
    "application: label='Tap Tap Hero' icon='res/drawable-mdpi/icon.png'\n"
    "launchable-activity: name='com.example.game.Main'  label='' icon=''\n"
    "feature-group: label=''\n"
    "supports-screens: 'small' 'normal' 'large'\n"
    "densities: '120' '160'\n"
    "native-code: 'armeabi-v7a'\n";

ApkFacts Parse(const std::string& text) { return ParseBadging(text); }

} // namespace

TEST(Badging, FullDump) {
    ApkFacts facts = Parse(kFullDump);
    EXPECT_EQ(facts.label, L"Tap Tap Hero");
    EXPECT_EQ(facts.packageName, L"com.example.game");
    EXPECT_EQ(facts.versionName, L"1.2.0");
    EXPECT_EQ(facts.iconEntry, L"res/drawable-mdpi/icon.png");
    EXPECT_FALSE(facts.dumpFailed);
}

// Labels as aapt prints them: "'" unescaped, "\"" and "\\" escaped.
// A "?" (a character aapt could not print) is dropped.
TEST(Badging, Labels) {
    struct { const char* line; const wchar_t* label; } cases[] = {
        {"application: label='Assassin's Creed' icon='res/i.png'", L"Assassin's Creed"},
        {"application: label='Falcon' icon='res/i.png'", L"Falcon"},
        {"application: label='Radio' icon='res/i.png'", L"Radio"},
        {"application: label='Who am I?' icon='res/i.png'", L"Who am I"},
        {"application: label='?Tap ?? Hero?' icon='res/i.png'", L"Tap  Hero"},
        {"application: label='Say \\\"hi\\\"' icon='res/i.png'", L"Say \"hi\""},
        {"application: label='C:\\\\temp' icon='res/i.png'", L"C:\\temp"},
        {"application: label='  spaced  out ' icon='res/i.png'", L"  spaced  out "},
        {"application: label='\xE7\x8E\x8B\xE8\x80\x85\xE8\x8D\xA3\xE8\x80\x80' icon='res/i.png'", L"王者荣耀"},
        {"application: label='it''s' icon='res/i.png'", L"it''s"},
        {"application: label='' icon='res/i.png'", L""},
        {"application: label='No icon'", L"No icon"},
    };
    for (auto& c : cases) {
        // Each label line follows a package line, so the rest of the dump is well formed.
        ApkFacts facts = Parse(std::string("package: name='a.b' versionCode='1' versionName='1'\n") + c.line + "\n");
        EXPECT_EQ(facts.label, c.label) << c.line;
    }
}

TEST(Badging, MissingFieldsAndFailures) {
    // No application line: label and icon empty, the rest read.
    ApkFacts facts = Parse("package: name='a.b' versionCode='3'\nsdkVersion:'9'\n");
    EXPECT_EQ(facts.packageName, L"a.b");
    // Only versionName is missing from that package line, so it alone comes back empty.
    EXPECT_EQ(facts.versionName, L"");
    EXPECT_EQ(facts.label, L"");
    EXPECT_EQ(facts.iconEntry, L"");

    // The localised label lines are not the label.
    facts = Parse("application-label:'Only'\napplication-label-zh-CN:'只有'\n");
    EXPECT_EQ(facts.label, L"");

    // A failed dump empties everything, markers or not.
    facts = Parse(std::string(kFullDump) + "ERROR: dump failed because no AndroidManifest.xml found\n");
    EXPECT_TRUE(facts.dumpFailed);
    EXPECT_EQ(facts.packageName, L"");
    EXPECT_EQ(facts.label, L"");

    // Reading stops at the first empty line.
    facts = Parse("package: name='a.b' versionCode='1' versionName='2'\n\napplication: label='Late' icon='x.png'\n");
    EXPECT_EQ(facts.packageName, L"a.b");
    EXPECT_EQ(facts.label, L"");

    // CRLF endings are read like LF.
    facts = Parse("package: name='a.b' versionCode='1' versionName='2.0'\r\napplication: label='L' icon='i.png'\r\n");
    EXPECT_EQ(facts.versionName, L"2.0");
    EXPECT_EQ(facts.iconEntry, L"i.png");

    EXPECT_EQ(Parse("").packageName, L"");
    EXPECT_EQ(Parse("garbage ' = '' name='\n").packageName, L"");
}

// 1048575 bytes is 1023.999 KB, which rounds to 1024.0KB with one decimal yet stays below the MB
// step at 1048576; 5 GiB shows as 5120.0MB, since no unit above MB appears.
TEST(Badging, SizeText) {
    struct { uint64_t bytes; const wchar_t* text; } cases[] = {
        {0, L"0.0字节"}, {1023, L"1023.0字节"}, {1024, L"1.0KB"}, {1048575, L"1024.0KB"},
        {1048576, L"1.0MB"}, {5ull * 1024 * 1024 * 1024, L"5120.0MB"},   // beyond 32 bits
    };
    for (auto& c : cases) EXPECT_EQ(FormatApkSize(c.bytes), c.text) << c.bytes;
    // A file that cannot be found gives empty text rather than a size.
    EXPECT_EQ(ApkSizeText(L"Z:\\no\\such\\file.apk"), L"");
}
