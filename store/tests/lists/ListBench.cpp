// download_list_bench <dlrecords.db> [rounds]
// The download lists on a copy of the records, against a list control of as
// many rows in the same window, alternately for each figure:
//   fill: the finished list first shown (rows read and painted);
//   finish: a paused task's download finishes until both lists show it
//           moved, and the longest the window's thread was busy meanwhile;
//   notch: one wheel notch until repainted;
//   resident memory of the filled lists.
// Prints every round and the medians. Asserts nothing.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DownloadCUG.h"
#include "DownloadListHost.h"
#include "DownloadListWindow.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "FileUtil.h"

namespace {

LARGE_INTEGER g_frequency;

double NowMs() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Memory {
    double residentMb;
};

Memory ReadMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return {static_cast<double>(counters.WorkingSetSize) / 1048576.0};
}

// Pumps until done; *longest gets the longest single message the thread handled.
bool PumpUntil(const std::function<bool()>& done, double* longest, double timeoutMs = 60000) {
    double start = NowMs();
    *longest = 0;
    while (!done()) {
        if (NowMs() - start > timeoutMs) return false;
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            double before = NowMs();
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            *longest = std::max(*longest, NowMs() - before);
        } else {
            ::Sleep(0);
        }
    }
    return true;
}

void PumpPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A page of the host: hidden until shown, as the program's pages are.
HWND Page(HWND host) {
    return ::CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 870, 710, host,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// A list control of the same rows (report view, the finished list's texts).
HWND PeerList(HWND parent, long rows) {
    HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 70, 860, 637, parent, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    const wchar_t* headings[] = {L"名称", L"版本", L"大小", L"状态", L"目录", L"操作"};
    for (int col = 0; col < 6; ++col) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = col == 0 ? 250 : 120;
        column.pszText = const_cast<wchar_t*>(headings[col]);
        ::SendMessageW(list, LVM_INSERTCOLUMNW, col, reinterpret_cast<LPARAM>(&column));
    }
    ::SendMessageW(list, LVM_SETITEMCOUNT, rows, 0);
    for (long row = 0; row < rows; ++row) {
        wchar_t text[64];
        swprintf(text, 64, L"测试游戏%05ld", row + 1);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = text;
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        const wchar_t* values[] = {L"1.0", L"3.00M", L"已下载", L"打开", L"安装"};
        for (int col = 1; col < 6; ++col) {
            item.iSubItem = col;
            item.pszText = const_cast<wchar_t*>(values[col - 1]);
            ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        }
    }
    return list;
}

double Notch(HWND window, int direction) {
    double start = NowMs();
    ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -direction * WHEEL_DELTA), MAKELPARAM(100, 300));
    ::UpdateWindow(window);
    return NowMs() - start;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    ::QueryPerformanceFrequency(&g_frequency);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    int rounds = argc > 2 ? std::max(_wtoi(argv[2]), 1) : 5;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);

    // A copy of the records: the rounds change them.
    std::wstring folder = GetTempDir() + L"korvessa-listbench-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    DownloadRecordPath = folder + L"dlrecords.db";
    if (!::CopyFileW(argv[1], DownloadRecordPath.c_str(), FALSE)) return 3;
    DownloadFolderPath = folder + L"download\\";

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ListBenchHost";
    ::RegisterClassW(&windowClass);
    HWND host = ::CreateWindowExW(0, windowClass.lpszClassName, L"list bench", WS_POPUP | WS_VISIBLE, 0, 0, 880, 720,
                                  nullptr, nullptr, instance, nullptr);
    PumpPending();

    // The paused task that finishes in every round: the newest paused record.
    uint16_t task = 0;
    int finishedCount = 0;
    {
        int count = 0;
        CppSQLite3Query rows;
        g_downloadRecordStore.List(DownloadRecordStore::kActive, count, rows);
        if (!rows.eof()) task = static_cast<uint16_t>(rows.getIntField(4));
        CppSQLite3Query finished;
        g_downloadRecordStore.List(DownloadRecordStore::kFinished, finishedCount, finished);
    }
    if (!task) {
        std::fwprintf(stderr, L"the records need a paused task\n");
        return 4;
    }

    Memory base = ReadMemory();
    HWND activePage = Page(host), finishedPage = Page(host);
    CreateDownloadList(DownloadCUG::kActive, activePage, RECT{0, 0, 870, 710});
    CreateDownloadList(DownloadCUG::kFinished, finishedPage, RECT{0, 0, 870, 710});
    std::vector<double> fill, finish, busy, notch, peerNotch;
    // Shown for the first time: the rows are read and painted.
    double start = NowMs();
    ::ShowWindow(finishedPage, SW_SHOW);
    ::UpdateWindow(finishedPage);
    fill.push_back(NowMs() - start);
    PumpPending();
    Memory lists = ReadMemory();

    HWND peerPage = Page(host);
    Memory beforePeer = ReadMemory();
    HWND peer = PeerList(peerPage, finishedCount);
    ::ShowWindow(peer, SW_SHOW);
    Memory afterPeer = ReadMemory();

    for (int round = 0; round < rounds; ++round) {
        // A download finishes: its row leaves the active list and joins the finished one.
        DlSetStateDownloaded(task);
        std::wstring path = DownloadFolderPath + L"done.apk";
        start = NowMs();
        g_downloadTasks.Step(task, DownloadProgressCode::DL_DONE, 0, path);
        double longest = 0;
        bool moved = PumpUntil([&] { return g_finishedGrid->RowOfTask(task) >= 0 && g_activeGrid->RowOfTask(task) < 0; },
                               &longest);
        ::UpdateWindow(finishedPage);
        double took = NowMs() - start;
        if (moved) {
            finish.push_back(took);
            busy.push_back(longest);
        }
        // Back to paused for the next round.
        DlSetStatePaused(task);
        RequestTaskRowUpdate(task);
        PumpUntil([&] { return g_activeGrid->RowOfTask(task) >= 0 && g_finishedGrid->RowOfTask(task) < 0; }, &longest);

        // Wheel notches, the lists' and the list control's in turn.
        ::ShowWindow(peerPage, SW_HIDE);
        ::ShowWindow(finishedPage, SW_SHOW);
        ::UpdateWindow(host);
        for (int direction : {1, -1}) notch.push_back(Notch(g_finishedGrid->m_hWnd, direction));
        ::ShowWindow(finishedPage, SW_HIDE);
        ::ShowWindow(peerPage, SW_SHOW);
        ::UpdateWindow(host);
        for (int direction : {1, -1}) peerNotch.push_back(Notch(peer, direction));
        ::ShowWindow(peerPage, SW_HIDE);
        ::ShowWindow(finishedPage, SW_SHOW);
        PumpPending();
        std::wprintf(L"round %d: finish %7.1f ms (longest busy %6.1f ms)   notch %5.1f ms   list control notch %5.1f ms\n",
                     round + 1, finish.empty() ? -1.0 : finish.back(), busy.empty() ? -1.0 : busy.back(),
                     (notch[notch.size() - 2] + notch.back()) / 2, (peerNotch[peerNotch.size() - 2] + peerNotch.back()) / 2);
        std::fflush(stdout);
    }

    // Where a finished download's time goes: the record, the row, a whole repaint.
    std::vector<double> query, row, repaint;
    uint16_t middle = g_finishedGrid->TaskOfRow(g_finishedGrid->TaskCount() / 2 * 2);
    for (int round = 0; round < rounds; ++round) {
        long position = 0;
        CppSQLite3Query found;
        start = NowMs();
        g_downloadRecordStore.FindListed(middle, DownloadRecordStore::kFinished, position, found);
        query.push_back(NowMs() - start);
        start = NowMs();
        g_finishedGrid->UpdateTaskRow(middle);
        row.push_back(NowMs() - start);
        PumpPending();
        start = NowMs();
        g_finishedGrid->RedrawAll();
        ::UpdateWindow(g_finishedGrid->m_hWnd);
        repaint.push_back(NowMs() - start);
    }
    // The scroll bar alone, set as a row change sets it.
    std::vector<double> bar;
    for (int round = 0; round < rounds; ++round) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        ::GetScrollInfo(g_finishedGrid->m_hWnd, SB_VERT, &info);
        start = NowMs();
        for (int step : {-50, 50}) {
            info.nMax += step;
            ::SetScrollInfo(g_finishedGrid->m_hWnd, SB_VERT, &info, TRUE);
        }
        bar.push_back((NowMs() - start) / 2);
    }
    std::wprintf(L"median parts: record query %.1f ms, row update %.1f ms, whole list repaint %.1f ms, "
                 L"scroll bar %.1f ms\n", Median(query), Median(row), Median(repaint), Median(bar));
    std::wprintf(L"records: %d finished\n", finishedCount);
    std::wprintf(L"first show of the finished list: %.1f ms\n", fill[0]);
    std::wprintf(L"median finish until both lists show it: %.1f ms, longest busy %.1f ms (%zu rounds)\n",
                 Median(finish), Median(busy), finish.size());
    std::wprintf(L"median wheel notch: lists %.1f ms, list control %.1f ms (%.2fx)\n", Median(notch),
                 Median(peerNotch), Median(peerNotch) > 0 ? Median(notch) / Median(peerNotch) : 0.0);
    std::wprintf(L"filled lists: +%.1f MB resident; list control of %d rows: +%.1f MB resident\n",
                 lists.residentMb - base.residentMb, finishedCount, afterPeer.residentMb - beforePeer.residentMb);
    std::fflush(stdout);
    ::DestroyWindow(host);
    return 0;
}
