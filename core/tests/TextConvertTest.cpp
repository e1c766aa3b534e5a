/*
 * Checks the text conversions and file helpers on a system whose ANSI code page is 936. UTF-8,
 * wide and ANSI strings must round-trip, and characters the code page lacks become '?'. The file
 * helpers must give folders with one trailing backslash, read sizes beyond 32 bits, accept
 * wildcards and fall back when TMP is too long.
 */
#include <gtest/gtest.h>
#include "FileUtil.h"
#include "TextConvert.h"
#include "TestFiles.h"
#include <cwctype>
#include <winioctl.h>

TEST(TextConvert, NumericStrings) {
    struct Case { const wchar_t* text; bool numeric; };
    // The empty string counts as numeric. Only ASCII digits pass, so full-width digits and a minus
    // sign are refused.
    for (auto c : {Case{L"", true}, Case{L"0123", true}, Case{L"12a", false},
                   Case{L"\uFF11\uFF12", false}, Case{L"-1", false}})
        EXPECT_EQ(IsNumericString(c.text), c.numeric) << c.text;
}

TEST(TextConvert, AnsiIsCodePage936) {
    // The double-byte expectations below hold only under code page 936, so the test stops at once
    // on any other.
    ASSERT_EQ(GetACP(), 936u);
    EXPECT_FALSE(HasDbcsLeadByte(L"abc"));
    EXPECT_TRUE(HasDbcsLeadByte(L"a中b"));
    std::string utf8 = "手游助手 apk";
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(utf8)), utf8);
    // The 12 bytes are four characters of two bytes each, one blank and three letters.
    EXPECT_EQ(Utf8ToAnsi(utf8).size(), 12u);   // four double-byte characters
}

TEST(FileUtil, FolderAndFiles) {
    std::wstring dir = GetModuleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), L'\\');
    // The folder has exactly one trailing backslash, not two.
    EXPECT_NE(dir[dir.size() - 2], L'\\');
    // A missing file gives length 0, the same as an empty file.
    EXPECT_EQ(GetFileLength(dir + L"no such file"), 0);
    EXPECT_FALSE(FileExists(dir + L"no such file"));
    EXPECT_FALSE(GetTempDir().empty());
}

TEST(TextConvert, RoundTripsAndLosses) {
    std::wstring wide = L"下载 \u00e9 \U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
    EXPECT_EQ(WideToUtf8(L""), "");
    // Characters without a code-page 936 form become the default character.
    EXPECT_EQ(Utf8ToAnsi("a\xE0\xB8\x81" "b"), "a?b");   // Thai ko kai
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"中文.apk")), L"中文.apk");
}

TEST(FileUtil, ModuleFolderOfALibrary) {
    std::wstring dir = GetModuleDir(GetModuleHandleW(L"kernel32.dll"));
    for (auto& c : dir) c = wchar_t(std::towlower(c));
    // The size check keeps substr in range. kernel32's folder must end in \system32\.
    EXPECT_EQ(dir.size() > 10 ? dir.substr(dir.size() - 10) : dir, L"\\system32\\");
}

TEST(FileUtil, SizesBeyondFourGiBAndWildcards) {
    ScratchFolder folder;
    std::wstring path = folder / L"big.apk";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 5'000'000'000LL;
    DWORD ignored = 0;
    // Marking the file sparse lets its end be set at 5 GB without writing that much data. The
    // result is ignored, and the size is set either way.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    // 5,000,000,000 is above 2^32 (4,294,967,296), so a length read from the low 32 bits alone
    // would be 705,032,704.
    EXPECT_EQ(GetFileLength(path), 5'000'000'000LL);
    // FileExists matches wildcard patterns against the folder's files.
    EXPECT_TRUE(FileExists(folder / L"*.apk"));
    EXPECT_FALSE(FileExists(folder / L"*.zip"));
}

TEST(FileUtil, TempFolderFallsBackWhenTooLong) {
    wchar_t saved[1024] = {};
    DWORD had = GetEnvironmentVariableW(L"TMP", saved, 1024);
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
    SetEnvironmentVariableW(L"TMP", tooLong.c_str());
    // A TMP longer than 300 characters is passed over in favour of C:\Windows.
    EXPECT_EQ(GetTempDir(), L"C:\\Windows");
    // TMP is restored, or removed if it was unset before.
    SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);
    std::wstring temp = GetTempDir();
    EXPECT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'\\');
}
