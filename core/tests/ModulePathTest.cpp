// The program folder read from a module whose path is longer than MAX_PATH.
#include <gtest/gtest.h>
#include <windows.h>
#include <cwctype>
#include <string>
#include "FileUtil.h"
#include "ModulePath.h"

namespace {

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace

TEST(ModulePath, ProgramItself) {
    std::wstring path = ModuleFilePath();
    EXPECT_EQ(Lower(path.substr(path.size() - 4)), L".exe");
    EXPECT_EQ(GetModuleDir(), path.substr(0, path.find_last_of(L'\\') + 1));
    EXPECT_EQ(Lower(ModuleBaseName()), L"module_path_tests");
}

TEST(ModulePath, LongFolderIsReadWhole) {
    // A folder of about 400 characters, made through the long-path prefix.
    std::wstring folder = L"\\\\?\\" + GetTempDir() + L"korvessa-long-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int level = 0; level < 5; ++level) {
        folder += L"\\" + std::wstring(70, L'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    std::wstring dll = folder + L"\\module_path_probe.dll";
    ASSERT_TRUE(CopyFileW((GetModuleDir() + L"module_path_probe.dll").c_str(), dll.c_str(), FALSE));
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();

    std::wstring expected = Lower(folder.substr(4) + L"\\");
    std::wstring got = Lower(GetModuleDir(module));
    if (got.rfind(L"\\\\?\\", 0) == 0) got.erase(0, 4);
    EXPECT_GT(got.size(), size_t(MAX_PATH));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ModuleBaseName(module), L"module_path_probe");
    FreeLibrary(module);

    DeleteFileW(dll.c_str());
    for (int i = 0; i < 6; ++i) {
        RemoveDirectoryW(folder.c_str());
        folder.erase(folder.find_last_of(L'\\'));
    }
}

// Files of the program folder are named from the program's file, never from
// the current folder, which a file dialog moves.
TEST(ModulePath, ProgramPathsStartAtTheProgramFolderWhateverTheCurrentFolder) {
    wchar_t start[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, start);
    ASSERT_TRUE(SetCurrentDirectoryW(GetTempDir().c_str()));
    struct Case { std::wstring path, expected; } cases[] = {
        {L"res\\guider\\QR.bmp", GetModuleDir() + L"res\\guider\\QR.bmp"},
        {L"page.xml", GetModuleDir() + L"page.xml"},
        {L"C:\\games\\a.apk", L"C:\\games\\a.apk"},
        {L"\\\\server\\share\\a.apk", L"\\\\server\\share\\a.apk"},
        {L"\\root.txt", L"\\root.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramPath(c.path), c.expected) << c.path;
    // A test that stands in for the program names another folder, and gives it back.
    SetProgramFolder(L"C:\\stand-in");
    EXPECT_EQ(ProgramPath(L"res\\a.png"), L"C:\\stand-in\\res\\a.png");
    SetProgramFolder(L"");
    EXPECT_EQ(ProgramPath(L"res\\a.png"), GetModuleDir() + L"res\\a.png");
    SetCurrentDirectoryW(start);
}
