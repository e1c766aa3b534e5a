/*
 * Tests the system-compatibility layer. One test checks a tick widener that turns 32-bit tick
 * readings into a 64-bit count. The others cover the tick count, memory stream, final path name,
 * process image path and handle-inheriting process creation, and each runs twice through the
 * BothWays fixture. Its parameter turns UseXpFallbacks on or off before each run, so the same body
 * checks both the newer system functions and the XP fallbacks.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "SysCompat.h"

namespace {

// Runs the body once with the system's functions and once as on XP.
struct BothWays : ::testing::TestWithParam<bool> {
    void SetUp() override { UseXpFallbacks(GetParam()); }
    // Turned off even after the XP run, so tests outside this fixture see the system's functions.
    void TearDown() override { UseXpFallbacks(false); }
};
INSTANTIATE_TEST_SUITE_P(System, BothWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "XpFallback" : "Newer"; });

// Makes a fresh folder under the temp path. GetTempPathW ends its result with a separator, so the
// name is appended directly. The process id and tick count keep the names of different runs apart.
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    std::wstring folder(buffer, n);
    wchar_t name[64];
    wsprintfW(name, L"syscompat-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    folder += name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace

TEST(TickWidener, CarriesEachWrapAndIgnoresLateReadings) {
    struct Step {
        DWORD reading;
        ULONGLONG expected;
    };
    const std::vector<Step> steps = {
        {0xFFFFFF00u, 0xFFFFFF00ull},          // the first reading stands as it is
        {0xFFFFFFF0u, 0xFFFFFFF0ull},
        {0x00000010u, 0x100000010ull},         // wrapped
        {0xFFFFFFF8u, 0x100000010ull},         // another thread's late reading: no step back
        {0x80000000u, 0x180000000ull},
        {0xC0000000u, 0x1C0000000ull},
        {0x00000005u, 0x200000005ull},         // wrapped again
    };
    // Seeded with the first reading, so that reading comes back unchanged. Trace: 0xFFFFFFF0 to
    // 0x10 goes down, so 2^32 is carried, giving 0x100000010. 0xFFFFFFF8 right after it counts as
    // a late reading and yields the last value again. 0x10 to 0x80000000 is a step forward.
    TickWidener widener(steps[0].reading);
    for (const Step& step : steps) EXPECT_EQ(widener.Widen(step.reading), step.expected) << std::hex << step.reading;
}

TEST_P(BothWays, TickCountGoesForwardWithTheClock) {
    ULONGLONG first = TickCount64();
    Sleep(50);
    ULONGLONG second = TickCount64();
    // 50 ms asleep, with the count moving in steps of up to 16 ms, leaves at least 25 ms. The
    // upper bound catches a wrong carry, which would add 2^32.
    EXPECT_GE(second - first, 25u);   // the count moves in steps of up to 16 ms
    EXPECT_LT(second - first, 60000u);
}

TEST_P(BothWays, MemoryStreamHoldsACopyOfTheBytes) {
    BYTE bytes[] = {1, 2, 3, 4, 5};
    IStream* stream = CreateMemStream(bytes, sizeof(bytes));
    ASSERT_NE(stream, nullptr);
    // Changing the caller's buffer after creation must not show through the stream.
    bytes[0] = 9;
    BYTE read[8] = {};
    ULONG n = 0;
    EXPECT_EQ(stream->Read(read, sizeof(read), &n), S_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[4], 5);
    stream->Release();
}

TEST_P(BothWays, FinalPathNameOfFoldersAndMissingPaths) {
    std::wstring folder = TempFolder();
    std::wstring inner = folder + L"\\inner";
    ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
    std::wstring final = FinalPathName(inner);
    ASSERT_FALSE(final.empty());
    EXPECT_NE(final.back(), L'\\');
    // A trailing separator and a detour through ".." lead to the same place.
    EXPECT_EQ(FinalPathName(inner + L"\\"), final);
    EXPECT_EQ(FinalPathName(folder + L"\\inner\\..\\inner"), final);
    EXPECT_EQ(FinalPathName(folder + L"\\missing"), L"");
    RemoveDirectoryW(inner.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_P(BothWays, ProcessImagePathNamesTheProgram) {
    // The XP way reads the process's memory, which 32-bit Wine through qemu-user cannot.
    if (GetParam() && GetEnvironmentVariableW(L"KORVESSA_EMULATED_CPU", nullptr, 0)) GTEST_SKIP() << "not under qemu-user";
    wchar_t self[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, self, ARRAYSIZE(self));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(_wcsicmp(ProcessImagePath(process).c_str(), std::wstring(self, n).c_str()), 0);
    CloseHandle(process);
    EXPECT_EQ(ProcessImagePath(nullptr), L"");
}

TEST_P(BothWays, ChildInheritsTheGivenHandle) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    // Only the write end may reach the child: it is named to CreateProcessInheriting and used as
    // the child's stdout and stderr.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"cmd.exe /c echo inherited";
    ASSERT_TRUE(CreateProcessInheriting(writeEnd, line.data(), CREATE_NO_WINDOW, startup, process));
    // The parent's copy of the write end must be closed, or ReadFile would never see the pipe end
    // when the child exits.
    CloseHandle(writeEnd);
    std::string output;
    char piece[256];
    DWORD n = 0;
    while (ReadFile(readEnd, piece, sizeof(piece), &n, nullptr) && n > 0) output.append(piece, n);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    EXPECT_NE(output.find("inherited"), std::string::npos) << output;
}
