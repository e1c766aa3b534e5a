// download_list_bench <dlrecords.db> [rounds]
// The download lists on a copy of the records. First the download page as
// the page host first shows it: both lists made, the active one shown, and
// the longest the window did not answer meanwhile (once a process: the
// lists' first pictures, fonts and tooltips are made then). Then, against a
// list control of as many rows in the same window, alternately for each figure:
//   first show: a new finished list shown until painted with all its rows
//           read, and
//           the longest the window did not answer meanwhile (a probe thread
//           sends it a message every 10 ms), against a new virtual list
//           control of as many rows shown;
//   finish: from a paused task's download end (its worker writes the record
//           and takes the step) until both lists show it moved, and the
//           longest the window did not answer meanwhile;
//   notch: one wheel notch until repainted;
//   resident memory of the shown lists.
// Prints every round and the medians. Asserts nothing.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "DownloadCUG.h"
#include "DownloadListHost.h"
#include "DownloadListWindow.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "FileUtil.h"

namespace {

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

// The end of a download as its worker takes it: the record, then the step.
HANDLE FinishOnWorker(uint16_t task, const std::wstring& path) {
    struct Finish {
        uint16_t task;
        std::wstring path;
    };
    struct Worker {
        static DWORD WINAPI Run(void* param) {
            std::unique_ptr<Finish> finish(static_cast<Finish*>(param));
            g_downloadTasks.SetDownloaded(finish->task, finish->path, 3 * 1024 * 1024);
            g_downloadTasks.Step(finish->task, DownloadProgressCode::DL_DONE, 0, finish->path);
            return 0;
        }
    };
    return ::CreateThread(nullptr, 0, &Worker::Run, new Finish{task, path}, 0, nullptr);
}

// Pumps until the thread has nothing left to do: no message waits, no
// window waits to be painted.
void PumpUntilIdle() {
    double longest = 0;
    PumpUntil([] {
        MSG msg;
        return !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }, &longest);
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

// A page of the host: hidden until shown, as the program's pages are. It
// gives the virtual list control on it the texts of its rows.
LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        static wchar_t text[64];
        static const wchar_t* values[] = {L"1.0", L"3.00M", L"已下载", L"打开", L"安装"};
        if (item.mask & LVIF_TEXT) {
            if (item.iSubItem == 0) swprintf(text, 64, L"测试游戏%05d", item.iItem + 1);
            else wcscpy(text, values[std::min(item.iSubItem, 5) - 1]);
            item.pszText = text;
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND Page(HWND host) {
    static const wchar_t* className = [] {
        WNDCLASSW page{};
        page.lpfnWndProc = PageProc;
        page.hInstance = ::GetModuleHandleW(nullptr);
        page.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        page.lpszClassName = L"ListBenchPage";
        ::RegisterClassW(&page);
        return page.lpszClassName;
    }();
    return ::CreateWindowExW(WS_EX_CONTROLPARENT, className, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 870, 710, host,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// A list control of as many rows, virtual as a list of thousands is (its
// texts come from the page when drawn): report view, the finished list's texts.
HWND PeerList(HWND parent, long rows) {
    HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 70, 860, 637, parent,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
    const wchar_t* headings[] = {L"名称", L"版本", L"大小", L"状态", L"目录", L"操作"};
    for (int col = 0; col < 6; ++col) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = col == 0 ? 250 : 120;
        column.pszText = const_cast<wchar_t*>(headings[col]);
        ::SendMessageW(list, LVM_INSERTCOLUMNW, col, reinterpret_cast<LPARAM>(&column));
    }
    ::SendMessageW(list, LVM_SETITEMCOUNT, rows, 0);
    return list;
}

double Notch(HWND window, int direction) {
    double start = NowMs();
    ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -direction * WHEEL_DELTA), MAKELPARAM(100, 300));
    ::UpdateWindow(window);
    PumpUntilIdle();   // and the scroll bar set after it
    return NowMs() - start;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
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

    Memory base = ReadMemory(), lists{}, beforePeer{}, afterPeer{};
    // The download page first shown, as the page host makes it: both lists
    // made, the active one shown (once a process: the first pictures, fonts
    // and tooltips of the lists are made then).
    double pageShown = 0, pageStall = 0;
    HWND activePage = Page(host), firstFinishedPage = Page(host);
    {
        StallProbe probe(host);
        probe.WaitForAnswer();
        double start = NowMs();
        CreateDownloadList(DownloadCUG::kActive, activePage, RECT{0, 0, 870, 710});
        CreateDownloadList(DownloadCUG::kFinished, firstFinishedPage, RECT{0, 0, 870, 710});
        ::ShowWindow(activePage, SW_SHOW);
        double longest = 0;
        PumpUntil([&] { return g_activeGrid && g_activeGrid->TaskCount() > 0; }, &longest);
        PumpUntilIdle();
        pageShown = NowMs() - start;
        pageStall = probe.Stop();
    }
    ::ShowWindow(activePage, SW_HIDE);
    ::DestroyWindow(firstFinishedPage);

    // First shows, a new finished list's and a new list control's in turn
    // (odd rounds begin with the list control).
    HWND finishedPage = nullptr, peerPage = nullptr, peer = nullptr;
    std::vector<double> show, showStall, peerShow, peerStall;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            bool ours = (round + turn) % 2 == 0;
            HWND& page = ours ? finishedPage : peerPage;
            if (page) ::DestroyWindow(page);
            page = Page(host);
            if (ours) CreateDownloadList(DownloadCUG::kFinished, page, RECT{0, 0, 870, 710});
            PumpUntilIdle();
            if (!ours && round == 0) beforePeer = ReadMemory();
            StallProbe probe(host);
            probe.WaitForAnswer();
            double start = NowMs();
            if (!ours) peer = PeerList(page, finishedCount);
            if (!ours) ::ShowWindow(peer, SW_SHOW);
            ::ShowWindow(page, SW_SHOW);
            if (ours) {   // until every row has been read
                double longest = 0;
                PumpUntil([&] { return g_finishedGrid && g_finishedGrid->TaskCount() == finishedCount; }, &longest);
            }
            PumpUntilIdle();
            (ours ? show : peerShow).push_back(NowMs() - start);
            (ours ? showStall : peerStall).push_back(probe.Stop());
            if (round == 0) (ours ? lists : afterPeer) = ReadMemory();
            ::ShowWindow(page, SW_HIDE);
        }
        std::wprintf(L"round %d: first show %7.1f ms (window stalled %6.1f ms)   list control shown "
                     L"%7.1f ms (stalled %6.1f ms)\n", round + 1, show.back(), showStall.back(), peerShow.back(),
                     peerStall.back());
        std::fflush(stdout);
    }
    ::ShowWindow(finishedPage, SW_SHOW);
    PumpUntilIdle();

    std::vector<double> finish, finishStall, notch, peerNotch;
    for (int round = 0; round < rounds; ++round) {
        // A download finishes: its worker records it and takes the step; its
        // row leaves the active list and joins the finished one.
        double longest = 0;
        StallProbe probe(host);
        probe.WaitForAnswer();
        double start = NowMs();
        HANDLE worker = FinishOnWorker(task, DownloadFolderPath + L"done.apk");
        bool moved = PumpUntil([&] { return g_finishedGrid->RowOfTask(task) >= 0 && g_activeGrid->RowOfTask(task) < 0; },
                               &longest);
        PumpUntilIdle();
        double took = NowMs() - start;
        double stalled = probe.Stop();
        ::WaitForSingleObject(worker, INFINITE);
        ::CloseHandle(worker);
        if (moved) {
            finish.push_back(took);
            finishStall.push_back(stalled);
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
        PumpUntilIdle();
        std::wprintf(L"round %d: finish %7.1f ms (window stalled %6.1f ms)   notch %5.1f ms   list control notch "
                     L"%5.1f ms\n", round + 1, finish.empty() ? -1.0 : finish.back(),
                     finishStall.empty() ? -1.0 : finishStall.back(), (notch[notch.size() - 2] + notch.back()) / 2,
                     (peerNotch[peerNotch.size() - 2] + peerNotch.back()) / 2);
        std::fflush(stdout);
    }

    // Where a finished download's time goes: the record (read on the list's worker), a whole repaint.
    std::vector<double> query, repaint;
    double start = 0;
    uint16_t middle = g_finishedGrid->TaskOfRow(g_finishedGrid->TaskCount() / 2 * 2);
    for (int round = 0; round < rounds; ++round) {
        CppSQLite3Query found;
        start = NowMs();
        g_downloadRecordStore.FindTask(middle, DownloadRecordStore::kFinished, found);
        query.push_back(NowMs() - start);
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
    std::wprintf(L"median parts: record read (on the list's worker) %.1f ms, whole list repaint %.1f ms, "
                 L"scroll bar %.1f ms\n", Median(query), Median(repaint), Median(bar));
    std::wprintf(L"records: %d finished\n", finishedCount);
    std::wprintf(L"download page first shown (both lists made, the active one shown): %.1f ms, window stalled %.1f ms\n",
                 pageShown, pageStall);
    std::wprintf(L"median first show of the finished list: %.1f ms, window stalled %.1f ms (first %.1f ms); "
                 L"list control shown: %.1f ms, stalled %.1f ms\n", Median(show), Median(showStall),
                 showStall[0], Median(peerShow), Median(peerStall));
    std::wprintf(L"median finish until both lists show it: %.1f ms, window stalled %.1f ms (%zu rounds)\n",
                 Median(finish), Median(finishStall), finish.size());
    std::wprintf(L"median wheel notch: lists %.1f ms, list control %.1f ms (%.2fx)\n", Median(notch),
                 Median(peerNotch), Median(peerNotch) > 0 ? Median(notch) / Median(peerNotch) : 0.0);
    std::wprintf(L"shown lists: +%.1f MB resident; virtual list control of %d rows: +%.1f MB resident\n",
                 lists.residentMb - base.residentMb, finishedCount, afterPeer.residentMb - beforePeer.residentMb);
    std::fflush(stdout);
    ::DestroyWindow(host);
    return 0;
}
