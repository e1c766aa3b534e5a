// start_bench <rounds> <settle-ms> <gap-ms> <quiet-ms> <label>=<program>[|<dlrecords source>] ...
// Starts each program in turn, round after round, and times each start until
// its first visible top-level window (shown) and until the last change of
// that window's picture on the screen (drawn: the picture is read again and
// again until it has not changed for quiet-ms). settle-ms after it showed it
// reads the process's resident memory, then ends it. Every program is first
// started once untimed (files cached, Wine's first start of a program paid).
// The order changes from round to round (each round begins with the next
// program, and every other round runs backwards), so that no program always
// follows the same one: a start pays for what the one before left behind.
// Each start waits gap-ms after the last one ended (Wine's desktop still
// tidies after a program that ends). A program with a dlrecords source gets
// that file copied to dlrecords.db beside it before each start.
// Prints every start and, per label, the medians and the spread (lowest to
// highest), and the medians against the first label's. With BENCH_TRACE set
// it prints every change of a window's picture with the part that changed,
// and when BENCH_TRACE names a folder it saves each picture there.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTools.h"

namespace {

struct Program {
    std::wstring label, path, records;
    std::vector<double> startMs, drawnMs, residentMb;
};

LARGE_INTEGER g_frequency;
bool g_trace = false;        // BENCH_TRACE set: every change of the picture is printed
std::wstring g_traceFolder;  // BENCH_TRACE names a folder: every picture is saved there too

double MsSince(const LARGE_INTEGER& begin) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// The time (from begin) of the window's last change on the screen, once it
// has stayed the same for quietMs (or a minute has passed since it showed).
// With tracing on, every change is printed with the part that changed, and
// saved as a picture when the trace names a folder.
double LastScreenChange(HWND window, const LARGE_INTEGER& begin, double shownMs, DWORD quietMs,
                        const std::wstring& label) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ScreenWatch watch(rect);
    double last = shownMs;
    static int s_start = 0;
    ++s_start;
    for (;;) {
        double now = MsSince(begin);
        RECT part{};
        if (watch.Changed(g_trace ? &part : nullptr)) {
            last = MsSince(begin);
            if (g_trace) {
                std::wprintf(L"    %-14ls change at %7.0f ms: %ld,%ld to %ld,%ld\n", label.c_str(), last, part.left,
                             part.top, part.right, part.bottom);
                if (!g_traceFolder.empty())
                    watch.Save(g_traceFolder + L"\\" + label + L"-" + std::to_wstring(s_start) + L"-" +
                               std::to_wstring(static_cast<long>(last)) + L".bmp");
            }
        }
        if (now - last >= quietMs || now - shownMs > 60000) return last;
        ::Sleep(5);
    }
}

// One start; false when no window showed within a minute. timed: the figures are kept and printed.
bool RunOnce(Program& program, DWORD settleMs, DWORD quietMs, bool timed) {
    if (!program.records.empty() &&
        !::CopyFileW(program.records.c_str(), (FolderOf(program.path) + L"dlrecords.db").c_str(), FALSE)) {
        std::fwprintf(stderr, L"cannot copy %ls\n", program.records.c_str());
        return false;
    }
    std::wstring command = L"\"" + program.path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER begin;
    ::QueryPerformanceCounter(&begin);
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          FolderOf(program.path).c_str(), &startup, &process)) {
        std::fwprintf(stderr, L"cannot start %ls (%lu)\n", program.path.c_str(), ::GetLastError());
        return false;
    }
    HWND shown = nullptr;
    double elapsed = 0;
    while (!shown && elapsed < 60000) {
        shown = ShownWindowOf(process.dwProcessId);
        elapsed = MsSince(begin);
        if (!shown) ::Sleep(2);
    }
    if (shown) {
        double drawn = LastScreenChange(shown, begin, elapsed, quietMs, program.label);
        double waited = MsSince(begin) - elapsed;
        if (waited < settleMs) ::Sleep(static_cast<DWORD>(settleMs - waited));
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        double resident = ::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)
                              ? static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0)
                              : 0;
        if (timed) {
            program.startMs.push_back(elapsed);
            program.drawnMs.push_back(drawn);
            program.residentMb.push_back(resident);
            std::wprintf(L"  %-14ls shown %7.0f ms   drawn %7.0f ms   resident %7.1f MB\n", program.label.c_str(),
                         elapsed, drawn, resident);
        }
    }
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::fflush(stdout);
    return shown != nullptr;
}

// Each round's resident memory against the peer's of the same round: "2.31/2.40/...".
std::wstring RoundRatios(const Program& program, const Program& peer) {
    std::wstring text;
    for (size_t i = 0; i < program.residentMb.size() && i < peer.residentMb.size(); ++i) {
        if (peer.residentMb[i] <= 0) continue;
        wchar_t ratio[16];
        swprintf(ratio, 16, L"%.2f", program.residentMb[i] / peer.residentMb[i]);
        text += (text.empty() ? L"" : L"/") + std::wstring(ratio);
    }
    return text;
}

void PrintSummary(const std::vector<Program>& programs) {
    const Program& peer = programs.front();
    for (const Program& program : programs) {
        std::wprintf(L"median %-14ls shown %7.0f ms (%ls)   drawn %7.0f ms (%ls)   resident %7.1f MB   (%zu starts)\n",
                     program.label.c_str(), Median(program.startMs), Spread(program.startMs).c_str(),
                     Median(program.drawnMs), Spread(program.drawnMs).c_str(), Median(program.residentMb),
                     program.startMs.size());
    }
    for (const Program& program : programs) {
        if (&program == &peer) continue;
        if (Median(peer.startMs) <= 0 || Median(peer.drawnMs) <= 0 || Median(peer.residentMb) <= 0) continue;
        std::wprintf(L"%-14ls against %ls: shown %.2fx, drawn %.2fx, resident %.2fx (rounds %ls)\n",
                     program.label.c_str(), peer.label.c_str(), Median(program.startMs) / Median(peer.startMs),
                     Median(program.drawnMs) / Median(peer.drawnMs),
                     Median(program.residentMb) / Median(peer.residentMb), RoundRatios(program, peer).c_str());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) {
        std::fwprintf(stderr,
                      L"usage: start_bench <rounds> <settle-ms> <gap-ms> <quiet-ms> <label>=<program>[|<records>] ...\n");
        return 2;
    }
    ::QueryPerformanceFrequency(&g_frequency);
    wchar_t trace[MAX_PATH] = L"";
    DWORD traceLength = ::GetEnvironmentVariableW(L"BENCH_TRACE", trace, MAX_PATH);
    if (traceLength > 0 && traceLength < MAX_PATH) {
        g_trace = true;
        DWORD attributes = ::GetFileAttributesW(trace);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) g_traceFolder = trace;
    }
    int rounds = _wtoi(argv[1]);
    DWORD settle = static_cast<DWORD>(_wtoi(argv[2]));
    DWORD gap = static_cast<DWORD>(_wtoi(argv[3]));
    DWORD quiet = static_cast<DWORD>(_wtoi(argv[4]));
    std::vector<Program> programs;
    for (int i = 5; i < argc; ++i) {
        std::wstring argument = argv[i];
        size_t equals = argument.find(L'='), bar = argument.find(L'|');
        if (equals == std::wstring::npos) return 2;
        Program program;
        program.label = argument.substr(0, equals);
        program.path = argument.substr(equals + 1, bar == std::wstring::npos ? std::wstring::npos : bar - equals - 1);
        if (bar != std::wstring::npos) program.records = argument.substr(bar + 1);
        programs.push_back(program);
    }
    // The pointer stays off the windows: a hover would change their picture.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    int failures = 0;
    for (Program& program : programs) {   // warm-up, untimed
        ::Sleep(gap);
        if (!RunOnce(program, 0, quiet, false)) ++failures;
    }
    size_t count = programs.size();
    for (int round = 0; round < rounds; ++round) {
        std::wprintf(L"round %d\n", round + 1);
        for (size_t i = 0; i < count; ++i) {
            // Each round begins with the next program; every other round runs backwards.
            size_t at = round % 2 ? (round + count - i % count) % count : (round + i) % count;
            ::Sleep(gap);
            if (!RunOnce(programs[at], settle, quiet, true)) ++failures;
        }
    }
    PrintSummary(programs);
    return failures ? 1 : 0;
}
