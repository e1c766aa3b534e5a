// The program's trace lines as a debugger sees them.
#include <gtest/gtest.h>
#include <windows.h>
#include <regex>
#include <sstream>
#include "CaptureOutput.h"
#include "FileUtil.h"

TEST(PoolTrace, LinesReachTheDebuggerByteForByte) {
    // 32-bit Wine run through qemu-user cannot read another process's memory.
    if (GetEnvironmentVariableW(L"KORVESSA_EMULATED_CPU", nullptr, 0)) GTEST_SKIP() << "not under qemu-user";
    std::wstring dir = GetModuleDir();
    DWORD exitCode = 99;
    std::string out = CaptureOutput(L"\"" + dir + L"dbgrun.exe\" \"" + dir + L"pool_trace.exe\"", &exitCode);
    ASSERT_EQ(exitCode, 0u) << out;

    std::regex shape(R"(^##TP## \[TID=\d{8}\] \[ACTIVE REQUEST=\d{4}\] \[LAST ERROR=\d{4}\] (.+)\]$)");
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> messages;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("##TP##", 0) != 0) continue;   // Wine's own debug strings
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        messages.push_back(match[1]);
    }
    auto count = [&](const char* text) { return std::count(messages.begin(), messages.end(), text); };
    EXPECT_EQ(count("Thread pool creation requested"), 1);
    EXPECT_EQ(count("Thread pool created successfully"), 1);
    EXPECT_EQ(count("Thread pool destroy requested"), 1);
    EXPECT_EQ(count("Thread Pool destroyed successfully"), 1);
    EXPECT_EQ(count("Thread EXITING"), 2);
    EXPECT_EQ(count("Minimum allowed thread count is one"), 1);
    EXPECT_GE(count("Thread ACTIVE"), 1);
    EXPECT_NE(out.find("[ACTIVE REQUEST=0001] [LAST ERROR=0000] Thread ACTIVE]"), std::string::npos) << out;
}

// At a normal exit the pool's destructor stops the workers and still logs
// through the program's logger, which outlives the pool.
TEST(PoolTrace, DestroyedAtExitThroughALiveLogger) {
    // 32-bit Wine run through qemu-user cannot read another process's memory.
    if (GetEnvironmentVariableW(L"KORVESSA_EMULATED_CPU", nullptr, 0)) GTEST_SKIP() << "not under qemu-user";
    std::wstring dir = GetModuleDir();
    DWORD exitCode = 99;
    std::string out = CaptureOutput(L"\"" + dir + L"dbgrun.exe\" \"" + dir + L"pool_trace.exe\" exit", &exitCode);
    ASSERT_EQ(exitCode, 0u) << out;
    EXPECT_NE(out.find("Thread pool destroy requested]"), std::string::npos) << out;
    EXPECT_NE(out.find("Thread Pool destroyed successfully]"), std::string::npos) << out;
}
