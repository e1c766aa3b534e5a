// Both download lists in one window, fed by downloads from a loopback server:
//   download_lists [seconds] [screenshot-ready marker file]
// Starts a few downloads of different sizes and speeds, pauses one, lets one
// finish, and keeps running for the given seconds (0: until closed).
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "DownloadListHost.h"
#include "DownloadListWindow.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "ModulePath.h"
#include "TestHttpServer.h"
#include "ThreadPool.h"

namespace {

// Turns each toast the lists send into the window title instead of a popup, e.g. a toast with
// progress 0.37 shows "37%" after its title and message; a title longer than 255 characters is cut
// short.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOW_TOAST) {
        auto* toast = reinterpret_cast<ToastInfo*>(lParam);
        wchar_t title[256];
        swprintf(title, 256, L"下载管理 — %ls %ls %d%%", toast->title.c_str(), toast->message.c_str(),
                 static_cast<int>(toast->progress * 100));
        ::SetWindowTextW(window, title);
        return 0;
    }
    // Posting quit here is what ends the loop below once the window is closed.
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // With no number, or text that is not one, the count is 0 and the program runs until closed.
    DWORD seconds = argc > 1 ? static_cast<DWORD>(_wtoi(argv[1])) : 0;
    std::wstring marker = argc > 2 ? argv[2] : L"";
    SetProgramFolder(ModuleFolder() + L"..\\korvessa");   // the program folder holds res\ beside the tests folder

    // A folder of this run's own: other work trees share the machine.
    std::wstring folder = GetTempDir() + L"korvessa-lists-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Records and packages of this run go into its own folder.
    DownloadRecordPath = folder + L"dlrecords.db";
    DownloadFolderPath = folder + L"download\\";
    StartDownloadManager();
    g_threadPool.Create(10);

    TestHttpServer server;
    server.Start();
    // The rates keep the downloads apart in time: the small one finishes at once, the fast one
    // takes about 4 seconds, and the paused one would take about 10, so it is still running when
    // it is paused at 2.5 seconds.
    server.AddFile("/fast.apk", ZipPackage(600 * 1024), {.bytesPerSecond = 150 * 1024});
    server.AddFile("/slow.apk", ZipPackage(3 * 1024 * 1024), {.bytesPerSecond = 90 * 1024});
    server.AddFile("/small.apk", ZipPackage(200 * 1024));
    server.AddFile("/paused.apk", ZipPackage(2 * 1024 * 1024), {.bytesPerSecond = 200 * 1024});
    // Served as a page rather than a package, so this row ends in the lists' failed look.
    server.AddFile("/closed.apk", "<html><body>The game is no longer offered.</body></html>");   // no package

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"KorvessaDownloadListsHost";
    ::RegisterClassW(&windowClass);
    // The lists are stacked in the window: list 0 takes the top 430 pixels, list 1 the next 430.
    HWND host = ::CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"下载管理",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 900, nullptr, nullptr, instance, nullptr);
    CreateDownloadList(0, host, RECT{0, 0, 870, 430});
    CreateDownloadList(1, host, RECT{0, 430, 870, 860});
    // Toasts go to this window, so they reach HostProc above.
    g_downloadListHooks.toastWindow = host;

    StartDownload({L"", server.Url("/small.apk"), L"small.apk", L"小游戏", L"1.0.2", L"com.example.small"}, host);
    StartDownload({L"", server.Url("/slow.apk"), L"slow.apk", L"慢速下载的大型游戏", L"2.3.0",
                  L"com.example.slow"}, host);
    StartDownload({L"", server.Url("/fast.apk"), L"fast.apk", L"快速游戏", L"5.1", L"com.example.fast"}, host);
    StartDownload({L"", server.Url("/paused.apk"), L"paused.apk", L"暂停的游戏", L"0.9",
                  L"com.example.paused"}, host);
    StartDownload({L"", server.Url("/closed.apk"), L"closed.apk", L"已下架的游戏", L"1.1",
                  L"com.example.closed"}, host);

    DWORD start = ::GetTickCount();
    bool pausedOne = false, marked = false;
    MSG message;
    // Each pass drains the queue, runs the timed steps, then sleeps up to 50 ms or until input
    // arrives.
    for (;;) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return 0;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Unsigned subtraction keeps this right across a wrap of the tick count.
        DWORD elapsed = ::GetTickCount() - start;
        // Runs once: the record id for the package is matched against each running request's
        // lookup id. If no record exists yet, nothing is paused and this is not tried again.
        if (!pausedOne && elapsed > 2500) {
            pausedOne = true;
            for (CRWDownFile* request : g_activeRequests)
                if (DlCountByPackage(L"com.example.paused") > 0 &&
                    request->GetLookupId() == DlQueryIdByPackage(L"com.example.paused").getIntField(0))
                    request->RequestPause();
        }
        // An empty file at 6 seconds tells whoever waits that the window is ready for a
        // screenshot.
        if (!marked && !marker.empty() && elapsed > 6000) {
            marked = true;
            HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ::CloseHandle(file);
        }
        // Never breaks when seconds is 0.
        if (seconds && elapsed > seconds * 1000) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ::DestroyWindow(host);
    return 0;
}
