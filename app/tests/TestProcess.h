#pragma once
// Starts a program of a test: the program path quoted, then the arguments;
// and ends it with the test.
#include <windows.h>
#include <string>

inline HANDLE StartProcess(const std::wstring& exe, const std::wstring& arguments, DWORD flags = 0,
                           DWORD* processId = nullptr) {
    std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info))
        return nullptr;
    ::CloseHandle(info.hThread);
    if (processId) *processId = info.dwProcessId;
    return info.hProcess;
}

// A process of the test, ended when this goes if it still runs.
struct Process {
    HANDLE handle;
    ~Process() {
        if (!handle) return;
        ::TerminateProcess(handle, 0);
        ::WaitForSingleObject(handle, 10000);
        ::CloseHandle(handle);
    }
};
