/*
 * Checks the text helpers: which strings count as numeric, the round trip between UTF-8 and ANSI
 * code page 936, and the folder and file queries.
 */
#include <gtest/gtest.h>
#include "FileUtil.h"
#include "TextConvert.h"

TEST(TextConvert, NumericStrings) {
    struct Case { const wchar_t* text; bool numeric; };
    // The empty string counts as numeric, and a leading minus sign makes a string non-numeric.
    for (auto c : {Case{L"", true}, Case{L"0123", true}, Case{L"12a", false},
                   Case{L"\uFF11\uFF12", false}, Case{L"-1", false}})
        EXPECT_EQ(IsNumericString(c.text), c.numeric) << c.text;
}

TEST(TextConvert, AnsiIsCodePage936) {
    ASSERT_EQ(GetACP(), 936u);
    EXPECT_FALSE(HasDbcsLeadByte(L"abc"));
    EXPECT_TRUE(HasDbcsLeadByte(L"a中b"));
    std::string utf8 = "手游助手 apk";
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(utf8)), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8).size(), 12u);   // four double-byte characters
}

TEST(FileUtil, FolderAndFiles) {
    std::wstring dir = GetModuleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), L'\\');
    // The folder ends in exactly one backslash, so a file name can be appended to it directly.
    EXPECT_NE(dir[dir.size() - 2], L'\\');
    EXPECT_EQ(GetFileLength(dir + L"no such file"), 0);
    EXPECT_FALSE(FileExists(dir + L"no such file"));
    EXPECT_FALSE(GetTempDir().empty());
}
