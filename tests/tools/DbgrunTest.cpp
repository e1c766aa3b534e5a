// dbgrun prints each debug string of its child whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <sstream>
#include "CaptureOutput.h"
#include "ModulePath.h"

TEST(Dbgrun, PrintsLongAndWideStringsWhole) {
    // 32-bit Wine run through qemu-user cannot read another process's memory.
    if (GetEnvironmentVariableW(L"KORVESSA_EMULATED_CPU", nullptr, 0)) GTEST_SKIP() << "not under qemu-user";
    std::wstring dir = ModuleFolder();
    DWORD exitCode = 99;
    // Both paths are quoted so folders with spaces stay one argument; dbgrun hands everything
    // after its own name to the child.
    std::string out = CaptureOutput(L"\"" + dir + L"dbgrun.exe\" \"" + dir + L"debug_strings.exe\"", &exitCode);
    ASSERT_EQ(exitCode, 0u);
    std::istringstream lines(out);
    std::string line;
    bool sawLong = false, sawChinese = false;
    while (std::getline(lines, line)) {
        // Output lines may end in "\r\n", so the "\r" is dropped before the size and text checks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("0123456789", 0) == 0) {
            sawLong = true;
            // The child writes 30000 digits, so a shorter line means the read stopped early.
            EXPECT_EQ(line.size(), 30000u);
        }
        // This is the UTF-8 form of the text that ends right before unreadable memory.
        sawChinese |= line == "\xE4\xB8\x8B\xE8\xBD\xBD\xE5\xAE\x8C\xE6\x88\x90 done";
    }
    EXPECT_TRUE(sawLong) << out.substr(0, 200);
    EXPECT_TRUE(sawChinese) << out.substr(0, 200);
}
