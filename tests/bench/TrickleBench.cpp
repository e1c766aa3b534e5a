// trickle_bench <program> <address> <count> <open 0|1> <hold-seconds> <marker folder>
// The program as a user runs it with slow downloads (benchmarks/trickle.sh):
// starts it, lets its start settle, opens the download manager (open 1) or
// leaves the first page shown, then hands it <count> store links to
// <address> by later starts of the program, as a web page does. Once every
// download's partial file holds bytes, it makes the file "trickling" in the
// marker folder, leaves the program alone for <hold-seconds> (the script
// reads the processes' CPU meanwhile) and ends it. Asserts nothing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BenchTools.h"
#include "resource.h"

namespace {

// The active download list's window: visible once the download manager shows.
constexpr int kActiveListId = 9006;
constexpr DWORD kSettleMs = 3000;   // the start's services and first paints
constexpr double kWaitMs = 120000;

PROCESS_INFORMATION Start(const std::wstring& program, const std::wstring& argument) {
    std::wstring command = L"\"" + program + L"\"" + (argument.empty() ? L"" : L" \"" + argument + L"\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, FolderOf(program).c_str(),
                          &startup, &process))
        std::fwprintf(stderr, L"cannot start %ls (%lu)\n", program.c_str(), ::GetLastError());
    return process;
}

void Close(PROCESS_INFORMATION& process) {
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
}

// Partial files of the download folder that hold bytes.
int PartialFilesWithBytes(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*.df!").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (found.nFileSizeLow || found.nFileSizeHigh) ++count;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
}

bool Run(const std::wstring& program, const std::wstring& address, int count, bool open, DWORD holdMs,
         const std::wstring& markers) {
    PROCESS_INFORMATION main = Start(program, L"");
    if (!main.hProcess) return false;
    double start = NowMs();
    HWND window = nullptr;
    while (!(window = ShownWindowOf(main.dwProcessId)) && NowMs() - start < kWaitMs) ::Sleep(20);
    bool ok = window != nullptr;
    if (ok) ::Sleep(kSettleMs);
    if (ok && open) {
        PostClick(::GetDlgItem(window, IDC_DOWNLOAD_MANAGER));
        while (!VisibleChild(window, kActiveListId) && NowMs() - start < kWaitMs) ::Sleep(20);
        ok = VisibleChild(window, kActiveListId) != nullptr;
    }
    // Each later start hands its link over and ends.
    for (int i = 0; ok && i < count; ++i) {
        std::wstring n = std::to_wstring(i);
        PROCESS_INFORMATION later = Start(
            program, L"vqapp://&" + address + L"&trickle" + n + L".apk&trickle" + n + L"&1&bench.trickle" + n + L"/");
        ok = later.hProcess && ::WaitForSingleObject(later.hProcess, 60000) == WAIT_OBJECT_0;
        Close(later);
    }
    std::wstring downloads = FolderOf(program) + L"download\\";
    while (ok && PartialFilesWithBytes(downloads) < count && NowMs() - start < kWaitMs) ::Sleep(100);
    ok = ok && PartialFilesWithBytes(downloads) >= count;
    if (ok) {
        std::wprintf(L"program shown, %ls, %d downloads running after %.1f s\n",
                     open ? L"download manager open" : L"first page shown", count, (NowMs() - start) / 1000);
        std::fflush(stdout);
        ::CloseHandle(
            ::CreateFileW((markers + L"\\trickling").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        // One wait, no polling: the bench costs nothing while it is measured.
        ::WaitForSingleObject(main.hProcess, holdMs);
    }
    ::TerminateProcess(main.hProcess, 0);
    ::WaitForSingleObject(main.hProcess, 30000);
    Close(main);
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 7) {
        std::fwprintf(stderr,
                      L"usage: trickle_bench <program> <address> <count> "
                      L"<open 0|1> <hold-seconds> <marker folder>\n");
        return 2;
    }
    // The pointer stays off the window: a hover would paint it.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    bool ok =
        Run(argv[1], argv[2], _wtoi(argv[3]), _wtoi(argv[4]) != 0, static_cast<DWORD>(_wtoi(argv[5])) * 1000, argv[6]);
    if (!ok) std::fwprintf(stderr, L"the program or its downloads never showed\n");
    return ok ? 0 : 1;
}
