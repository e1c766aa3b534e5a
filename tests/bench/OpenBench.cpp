// open_bench <rounds> <settle-ms> <quiet-ms> <program> <label>=<dlrecords source> ...
// The first opening of a page of the main window, timed from the click as a
// user makes it: each round starts the program once per records file (the
// file copied to dlrecords.db beside it first), waits until its window has
// shown, stayed the same for quiet-ms and settle-ms have passed, then clicks
// the download manager item and, in the same program, the my-games item (a
// page with no list, the peer), in an order that changes from round to round.
// For each click: until the page's window shows, until the main window's
// picture last changed (it then stayed the same for quiet-ms), and the
// longest the main window did not answer meanwhile (a probe thread sends it
// a message every 10 ms). Prints every round, the medians and the worst
// round's longest unanswered. Asserts nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "resource.h"

namespace {

// The control ids of the pages' first windows: the active download list's
// window and the my-games page (the page host gives them).
constexpr int kActiveListId = 9006;
constexpr int kMyGamesPageId = 9012;

struct Page {
    const wchar_t* name;
    int item;     // the main window's item that opens it
    int window;   // a window of the page, visible once it shows
};
constexpr Page kPages[] = {{L"download manager", IDC_DOWNLOAD_MANAGER, kActiveListId},
                           {L"my games", IDC_NAV_MY_GAMES, kMyGamesPageId}};

struct Figures {
    std::vector<double> shown, drawn, stalled;
};

// The time (from start) of the window's last change on the screen, once it
// has stayed the same for quietMs (or a minute has passed).
double LastChange(HWND window, double start, DWORD quietMs) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ScreenWatch watch(rect);
    double last = NowMs();
    while (NowMs() - last < quietMs && NowMs() - start < 60000) {
        if (watch.Changed()) last = NowMs();
        ::Sleep(5);
    }
    return last - start;
}

// Clicks the page's item and times it; false when the page never showed.
bool OpenPage(HWND main, const Page& page, DWORD quietMs, Figures& figures) {
    HWND item = ::GetDlgItem(main, page.item);
    if (!item) return false;
    StallProbe probe(main);
    probe.WaitForAnswer();
    double start = NowMs();
    PostClick(item);
    while (!VisibleChild(main, page.window) && NowMs() - start < 60000) ::Sleep(1);
    double shown = NowMs() - start;
    double drawn = LastChange(main, start, quietMs);
    double stalled = probe.Stop();
    if (shown >= 60000) return false;
    figures.shown.push_back(shown);
    figures.drawn.push_back(drawn);
    figures.stalled.push_back(stalled);
    std::wprintf(L"    %-17ls shown %6.0f ms   drawn %6.0f ms   longest unanswered %6.1f ms\n", page.name, shown, drawn,
                 stalled);
    return true;
}

// One start of the program on a records file, both pages opened; false when something never showed.
bool RunOnce(const std::wstring& program, const std::wstring& records, DWORD settleMs, DWORD quietMs, bool backwards,
             std::map<std::wstring, Figures>& figures) {
    if (!::CopyFileW(records.c_str(), (FolderOf(program) + L"dlrecords.db").c_str(), FALSE)) return false;
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, FolderOf(program).c_str(),
                          &startup, &process))
        return false;
    HWND main = nullptr;
    double start = NowMs();
    while (!main && NowMs() - start < 60000) {
        main = ShownWindowOf(process.dwProcessId);
        if (!main) ::Sleep(5);
    }
    bool ok = main != nullptr;
    if (ok) {
        LastChange(main, NowMs(), quietMs);
        ::Sleep(settleMs);
        for (size_t i = 0; i < std::size(kPages) && ok; ++i) {
            const Page& page = kPages[backwards ? std::size(kPages) - 1 - i : i];
            ok = OpenPage(main, page, quietMs, figures[page.name]);
        }
    }
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::fflush(stdout);
    return ok;
}

double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) {
        std::fwprintf(stderr, L"usage: open_bench <rounds> <settle-ms> <quiet-ms> <program> <label>=<records> ...\n");
        return 2;
    }
    int rounds = _wtoi(argv[1]);
    DWORD settle = static_cast<DWORD>(_wtoi(argv[2]));
    DWORD quiet = static_cast<DWORD>(_wtoi(argv[3]));
    std::wstring program = argv[4];
    std::vector<std::pair<std::wstring, std::wstring>> records;   // label, file
    for (int i = 5; i < argc; ++i) {
        std::wstring argument = argv[i];
        size_t equals = argument.find(L'=');
        if (equals == std::wstring::npos) return 2;
        records.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    // The pointer stays off the window: a hover would change its picture.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    std::map<std::wstring, std::map<std::wstring, Figures>> figures;   // by records label, then page
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& [label, file] = records[(round + i) % records.size()];
            std::wprintf(L"round %d, %ls:\n", round + 1, label.c_str());
            if (!RunOnce(program, file, settle, quiet, round % 2 == 1, figures[label])) ++failures;
        }
    }
    for (const auto& [label, pages] : figures)
        for (const auto& [page, f] : pages)
            std::wprintf(L"median %-8ls %-17ls shown %6.0f ms (%ls)   drawn %6.0f ms (%ls)   longest unanswered "
                         L"%6.1f ms (%ls), worst round %6.1f ms\n", label.c_str(), page.c_str(), Median(f.shown),
                         Spread(f.shown).c_str(), Median(f.drawn), Spread(f.drawn).c_str(), Median(f.stalled),
                         Spread(f.stalled).c_str(), Worst(f.stalled));
    return failures ? 1 : 0;
}
