// Prints what one CAdbTool command costs against starting the same adb
// (the test suite's fake) directly, alternating the two in one run.
//   adb_bench [rounds]      (beside fakeadb.exe, under Wine: scripts/wine-run)
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "AdbTool.h"
#include "FileUtil.h"

namespace {

const char kDevices[] = "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n";

void Write(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The plainest way to run a tool and read its output: one anonymous pipe,
// read to the end, wait.
bool RunDirect(const std::wstring& commandLine, std::string& output) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = si.hStdError = writeEnd;
    PROCESS_INFORMATION pi;
    std::wstring line = commandLine;
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (ok) {
        char buffer[10000];
        DWORD n;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &n, nullptr) && n > 0) output.append(buffer, n);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return ok;
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) { return 1000.0 * double(b.QuadPart - a.QuadPart) / double(f.QuadPart); }

void Report(const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%-34s mean %7.2f ms  median %7.2f ms  min %7.2f ms  max %7.2f ms\n", name, sum / double(v.size()),
                v[v.size() / 2], v.front(), v.back());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 30;
    std::wstring dir = GetTempDir() + L"korvessa-adb-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"adb").c_str(), nullptr);
    std::wstring adb = dir + L"adb\\adb.exe";
    if (!CopyFileW((GetModuleDir() + L"fakeadb.exe").c_str(), adb.c_str(), FALSE)) {
        std::printf("fakeadb.exe must be beside adb_bench.exe\n");
        return 1;
    }
    Write(dir + L"adb\\devices.txt", kDevices);
    Write(dir + L"adb\\fake-script.txt", "when devices\noutput devices.txt\n");

    CAdbTool tool(L"", adb, L"");
    std::wstring line = tool.BuildCommand(kCmdDevices);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    std::vector<double> direct, driver;
    int wrong = 0;
    for (int i = 0; i < rounds + 2; ++i) {   // two warm-up rounds
        std::string out;
        QueryPerformanceCounter(&a);
        RunDirect(line, out);
        QueryPerformanceCounter(&b);
        if (i >= 2) direct.push_back(Ms(a, b, f));
        wrong += out != kDevices;

        QueryPerformanceCounter(&a);
        int state = tool.GetDeviceState();
        QueryPerformanceCounter(&b);
        if (i >= 2) driver.push_back(Ms(a, b, f));
        wrong += state != 1;
    }
    std::printf("adb devices through the fake, %d rounds each, alternating\n", rounds);
    Report("fake adb started directly", direct);
    Report("CAdbTool::GetDeviceState", driver);
    std::printf("wrong answers: %d\n", wrong);

    for (const wchar_t* name : {L"adb\\adb.exe", L"adb\\devices.txt", L"adb\\fake-script.txt", L"adb\\fake-log.txt",
                                L"adb\\fake-events.txt"})
        DeleteFileW((dir + name).c_str());
    RemoveDirectoryW((dir + L"adb").c_str());
    RemoveDirectoryW(dir.c_str());
    return wrong ? 1 : 0;
}
