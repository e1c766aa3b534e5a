// start_bench <rounds> <settle-ms> <gap-ms> <label>=<program>[|<dlrecords source>] ...
// Starts each program in turn, round after round (each round begins with the
// next program, so none always follows the same one), gap-ms after the last
// one ended (Wine's desktop still tidies after a program that ends), and
// times its start until
// its first visible top-level window; settle-ms later it reads the
// process's resident memory, then ends it. A program with a dlrecords
// source gets that file copied to dlrecords.db beside it before each start.
// Prints every start and, per label, the medians.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Program {
    std::wstring label, path, records;
    std::vector<double> startMs, residentMb;
};

struct Search {
    DWORD process;
    bool found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    RECT rect{};
    if (owner == search->process && ::IsWindowVisible(window) && ::GetWindowRect(window, &rect) &&
        rect.right - rect.left > 100 && rect.bottom - rect.top > 100) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// One start; false when no window showed within a minute.
bool RunOnce(Program& program, DWORD settleMs) {
    if (!program.records.empty() &&
        !::CopyFileW(program.records.c_str(), (FolderOf(program.path) + L"dlrecords.db").c_str(), FALSE)) {
        std::fwprintf(stderr, L"cannot copy %ls\n", program.records.c_str());
        return false;
    }
    std::wstring command = L"\"" + program.path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, begin, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&begin);
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          FolderOf(program.path).c_str(), &startup, &process)) {
        std::fwprintf(stderr, L"cannot start %ls (%lu)\n", program.path.c_str(), ::GetLastError());
        return false;
    }
    Search search{process.dwProcessId, false};
    double elapsed = 0;
    while (!search.found && elapsed < 60000) {
        ::EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        ::QueryPerformanceCounter(&now);
        elapsed = 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
        if (!search.found) ::Sleep(2);
    }
    if (search.found) {
        ::Sleep(settleMs);
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        double resident = ::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)
                              ? static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0)
                              : 0;
        program.startMs.push_back(elapsed);
        program.residentMb.push_back(resident);
        std::wprintf(L"%-14ls start %8.0f ms   resident %7.1f MB\n", program.label.c_str(), elapsed, resident);
    }
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::fflush(stdout);
    return search.found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::fwprintf(stderr, L"usage: start_bench <rounds> <settle-ms> <gap-ms> <label>=<program>[|<records>] ...\n");
        return 2;
    }
    int rounds = _wtoi(argv[1]);
    DWORD settle = static_cast<DWORD>(_wtoi(argv[2]));
    DWORD gap = static_cast<DWORD>(_wtoi(argv[3]));
    std::vector<Program> programs;
    for (int i = 4; i < argc; ++i) {
        std::wstring argument = argv[i];
        size_t equals = argument.find(L'='), bar = argument.find(L'|');
        if (equals == std::wstring::npos) return 2;
        Program program;
        program.label = argument.substr(0, equals);
        program.path = argument.substr(equals + 1, bar == std::wstring::npos ? std::wstring::npos : bar - equals - 1);
        if (bar != std::wstring::npos) program.records = argument.substr(bar + 1);
        programs.push_back(program);
    }
    int failures = 0;
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < programs.size(); ++i) {
            ::Sleep(gap);
            if (!RunOnce(programs[(round + i) % programs.size()], settle)) ++failures;
        }
    for (const Program& program : programs)
        std::wprintf(L"median %-14ls start %8.0f ms   resident %7.1f MB   (%zu starts)\n", program.label.c_str(),
                     Median(program.startMs), Median(program.residentMb), program.startMs.size());
    return failures ? 1 : 0;
}
