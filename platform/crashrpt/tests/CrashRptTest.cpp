/*
 * Tests the crash reporter in two ways. The first checks the success and failure results of its
 * calls, in order, within this process. The second runs a real crash in a separate crash_victim
 * process, which must leave a minidump in a folder the test names.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "CrashRpt.h"
#include "ModulePath.h"

namespace {

std::wstring LastError() {
    wchar_t text[256];
    crGetLastErrorMsgW(text, 256);
    return text;
}

} // namespace

TEST(CrashRpt, InstallRules) {
    // Before crInstall, every call that needs it fails with the not-installed text.
    EXPECT_NE(crInstallToCurrentThread2(0), 0);
    EXPECT_EQ(LastError(), L"Crash reporter is not installed");
    CR_INSTALL_INFOW info = {};
    // A zero cb fails the size check before anything is installed.
    EXPECT_NE(crInstall(&info), 0);   // cb not set
    info.cb = sizeof info;
    ASSERT_EQ(crInstall(&info), 0);
    EXPECT_NE(crInstall(&info), 0);
    EXPECT_EQ(crInstallToCurrentThread2(0), 0);
    EXPECT_NE(crInstallToCurrentThread2(0), 0);
    EXPECT_EQ(crUninstallFromCurrentThread(), 0);
    EXPECT_NE(crUninstallFromCurrentThread(), 0);
    // Quality 101 is outside the accepted range of 0 to 100.
    EXPECT_NE(crAddScreenshot2(CR_AS_MAIN_WINDOW, 101), 0);
    EXPECT_EQ(crAddScreenshot2(CR_AS_MAIN_WINDOW | CR_AS_USE_JPEG_FORMAT, 95), 0);
    EXPECT_EQ(CR_AS_MAIN_WINDOW | CR_AS_USE_JPEG_FORMAT, 9u);   // the main window as JPEG
    EXPECT_EQ(crUninstall(), 0);
    EXPECT_NE(crUninstall(), 0);
    wchar_t tiny[4];
    // The failed crUninstall above left "Crash reporter is not installed"; a buffer of 4 takes 3
    // characters and the terminator.
    EXPECT_EQ(crGetLastErrorMsgW(tiny, 4), 3);
}

TEST(CrashRpt, UnhandledExceptionLeavesADump) {
    // 32-bit Wine run through qemu-user cannot read another process's memory.
    if (GetEnvironmentVariableW(L"KORVESSA_EMULATED_CPU", nullptr, 0)) GTEST_SKIP() << "not under qemu-user";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of concurrent runs apart.
    std::wstring folder = std::wstring(temp) + L"crashrpt-test-" + std::to_wstring(GetCurrentProcessId());
    std::wstring command = L"\"" + ModuleFolder() + L"crash_victim.exe\" \"" + folder + L"\"";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Writing the dump takes seconds under Wine, and much longer on a busy machine.
    if (WaitForSingleObject(pi.hProcess, 240000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    // The child's exit code is the exception code, because WriteDump returns
    // EXCEPTION_EXECUTE_HANDLER and the process ends with it.
    DWORD exitCode = 0;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // 32-bit Wine run through qemu-user reports an access violation as an
    // illegal instruction.
    EXPECT_TRUE(exitCode == DWORD(EXCEPTION_ACCESS_VIOLATION) || exitCode == DWORD(EXCEPTION_ILLEGAL_INSTRUCTION))
        << std::hex << exitCode;

    WIN32_FIND_DATAW data;
    // The name starts with "victim", the application name crash_victim installs with, followed by
    // the time stamp.
    HANDLE find = FindFirstFileW((folder + L"\\victim_*.dmp").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    std::wstring dump = folder + L"\\" + data.cFileName;
    HANDLE file = CreateFileW(dump.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char magic[4] = {};
    DWORD got = 0;
    ReadFile(file, magic, 4, &got, nullptr);
    CloseHandle(file);
    // Every minidump file starts with the signature MDMP.
    EXPECT_EQ(std::string(magic, got), "MDMP");
    // The dump and the folder are removed so that repeated runs start empty.
    DeleteFileW(dump.c_str());
    RemoveDirectoryW(folder.c_str());
}
