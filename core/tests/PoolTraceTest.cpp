// The program's trace lines as a debugger sees them.
#include <gtest/gtest.h>
#include <windows.h>
#include <regex>
#include <sstream>
#include "FileUtil.h"

namespace {

// Runs a command line and returns its standard output.
std::string Capture(std::wstring commandLine, DWORD* exitCode) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi);
    CloseHandle(writeEnd);
    std::string out;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            out.append(buffer, got);
        WaitForSingleObject(pi.hProcess, 30000);
        GetExitCodeProcess(pi.hProcess, exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(readEnd);
    return out;
}

} // namespace

TEST(PoolTrace, LinesReachTheDebuggerByteForByte) {
    std::wstring dir = GetModuleDir();
    DWORD exitCode = 99;
    std::string out = Capture(L"\"" + dir + L"dbgrun.exe\" \"" + dir + L"pool_trace.exe\"", &exitCode);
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
