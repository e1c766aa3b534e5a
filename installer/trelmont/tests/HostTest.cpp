// The downloader host as a user starts it: from a folder with the kit, the
// skin and the download object (here the stand-in, with a host built to
// accept it), or with one of them missing, altered or planted.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../app/tests/TestProcess.h"
#include "LibrarySearch.h"
#include "ModulePath.h"
#include "UiProbe.h"

namespace {

const wchar_t kHostMutex[] = L"{E978B9CB-316A-41af-ACCD-FB60A8E72F79}";

std::wstring Here() { return ModuleFolder(nullptr); }
std::wstring ProgramFolder() { return Here() + L"..\\..\\korvessa\\"; }

constexpr wchar_t kPlantedMark[] = L"planted-library-loaded.txt";

// A fresh folder with the host and the files named: "kit", "skin", "object".
std::wstring MakeFolder(const std::wstring& name, bool kit, bool skin, bool object) {
    std::wstring folder = Here() + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"trelmont.exe", L"FUT.dll", L"Downloader.fsp", L"plenuvia.dll", L"vossaline.dll",
                                L"downcore-calls.txt", L"rsaenh.dll", kPlantedMark})
        DeleteFileW((folder + file).c_str());
    CopyFileW((Here() + L"trelmont_fakecore.exe").c_str(), (folder + L"trelmont.exe").c_str(), FALSE);
    if (kit) CopyFileW((ProgramFolder() + L"FUT.dll").c_str(), (folder + L"FUT.dll").c_str(), FALSE);
    if (skin) CopyFileW((ProgramFolder() + L"Downloader.fsp").c_str(), (folder + L"Downloader.fsp").c_str(), FALSE);
    if (object) CopyFileW((Here() + L"fakedowncore.dll").c_str(), (folder + L"plenuvia.dll").c_str(), FALSE);
    return folder;
}

std::string ReadLog(const std::wstring& folder) {
    std::ifstream in((folder + L"downcore-calls.txt").c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

DWORD RunToEnd(const std::wstring& exe, DWORD timeoutMs = 60000) {
    HANDLE process = StartProcess(exe, L"");
    if (!process) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    else TerminateProcess(process, 99);
    CloseHandle(process);
    return code;
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindSkinWindow(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == search->pid && lstrcmpW(cls, L"SkinKitWindow") == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD pid, DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        WindowSearch search = {pid, nullptr};
        EnumWindows(FindSkinWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(100);
    }
    return nullptr;
}

bool WaitForLog(const std::wstring& folder, const char* line, DWORD timeoutMs = 20000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        if (ReadLog(folder).find(line) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

void ClickAt(HWND window, int x, int y) {
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TEST(DownloaderHost, MissingOrAlteredPartsEndItWithAFailureCode) {
    struct Case {
        const char* what;
        bool kit, skin, object;
        const char* replaceFile;   // written over a copied file, when not null
        const char* replaceWith;
        DWORD code;
    } cases[] = {
        {"no kit", false, true, true, nullptr, nullptr, 2},
        {"a kit that is not the one built", true, true, true, "FUT.dll", "MZ not this kit", 2},
        {"no skin", true, false, true, nullptr, nullptr, 3},
        {"a broken skin", true, true, true, "Downloader.fsp", "no compound file", 3},
        {"no download object", true, true, false, nullptr, nullptr, 3},
    };
    for (const Case& c : cases) {
        std::wstring folder = MakeFolder(L"parts", c.kit, c.skin, c.object);
        if (c.replaceFile) {
            std::wstring name(c.replaceFile, c.replaceFile + strlen(c.replaceFile));
            std::ofstream((folder + name).c_str(), std::ios::binary | std::ios::trunc) << c.replaceWith;
        }
        EXPECT_EQ(RunToEnd(folder + L"trelmont.exe"), c.code) << c.what;
        // Nothing keeps running in the background.
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kHostMutex);
        EXPECT_EQ(mutex, nullptr) << c.what;
        if (mutex) CloseHandle(mutex);
    }
}

TEST(DownloaderHost, UsesOnlyTheDownloadLibrariesItWasBuiltWith) {
    // The shipped host, its kit and skin, and a download control library and
    // engine that are not the ones built with it.
    struct Case {
        const char* what;
        const wchar_t* objectFrom;   // copied as plenuvia.dll, when not null
        const char* engineBytes;     // written as vossaline.dll, when not null (else the shipped one)
        bool engine;
    } cases[] = {
        {"another control library", L"fakedowncore.dll", nullptr, true},
        {"an altered engine", L"plenuvia.dll", "MZ not this engine", true},
        {"no engine", L"plenuvia.dll", nullptr, false},
    };
    for (const Case& c : cases) {
        std::wstring folder = MakeFolder(L"shipped", true, true, false);
        CopyFileW((ProgramFolder() + L"trelmont.exe").c_str(), (folder + L"trelmont.exe").c_str(), FALSE);
        std::wstring from = std::wstring(c.objectFrom) == L"plenuvia.dll" ? ProgramFolder() : Here();
        CopyFileW((from + c.objectFrom).c_str(), (folder + L"plenuvia.dll").c_str(), FALSE);
        if (c.engine) CopyFileW((ProgramFolder() + L"vossaline.dll").c_str(), (folder + L"vossaline.dll").c_str(), FALSE);
        if (c.engineBytes) std::ofstream((folder + L"vossaline.dll").c_str(), std::ios::binary | std::ios::trunc) << c.engineBytes;
        EXPECT_EQ(RunToEnd(folder + L"trelmont.exe"), 3u) << c.what;
        EXPECT_EQ(ReadLog(folder), "") << c.what << ": the stand-in object was created";
    }
}

TEST(DownloaderHost, ALibraryPlantedBesideItIsNotLoaded) {
    // The host hashes its kit through the system's crypto provider, which the
    // system loads by name: on Windows a copy beside the program would come
    // first. (This Wine takes its own provider even when told to prefer a
    // native one; the search itself is checked by the test above.)
    std::wstring folder = MakeFolder(L"planted", true, false, true);
    ASSERT_TRUE(CopyFileW((Here() + L"planted_library.dll").c_str(), (folder + L"rsaenh.dll").c_str(), FALSE));
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"rsaenh=n,b");
    DWORD code = RunToEnd(folder + L"trelmont.exe");
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    EXPECT_EQ(GetFileAttributesW((folder + kPlantedMark).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(code, 3u) << "the kit was checked with the system's provider; the skin is missing";
}

TEST(LibrarySearch, ALibraryBesideTheProgramIsNotFoundByNameOnceRestricted) {
    // planted_library.dll lies beside this test program, as a planted one
    // would lie beside the host.
    std::wstring mark = Here() + kPlantedMark;
    DeleteFileW(mark.c_str());
    EXPECT_EQ(LoadLibraryW(L"planted_library.dll"), nullptr);   // it refuses to stay
    ASSERT_NE(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "found beside the program before";
    DeleteFileW(mark.c_str());

    if (!RestrictLibrarySearch()) GTEST_SKIP() << "only the current folder is left out on this system";
    EXPECT_EQ(LoadLibraryW(L"planted_library.dll"), nullptr);
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted library was loaded";
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr) << "system libraries still load by name";
}

TEST(DownloaderHost, WindowRunsByClicksAndASecondStartBringsItForward) {
    std::wstring folder = MakeFolder(L"full", true, true, true);
    SetEnvironmentVariableW(L"FAKEDOWNCORE_STEP", L"100");   // no finish while the test runs
    DWORD pid = 0;
    HANDLE host = StartProcess(folder + L"trelmont.exe", L"", 0, &pid);
    ASSERT_TRUE(host);
    HWND window = WaitForWindow(pid, 60000);
    ASSERT_TRUE(window) << "the downloader window shows";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"云栖鹿下载器");
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 520);
    EXPECT_EQ(r.bottom - r.top, 290);

    // The download button (centred, 55 below the bottom panel's top at 190).
    ClickAt(window, 260, 262);
    EXPECT_TRUE(WaitForLog(folder, "DownloadFile C:\\Download\n"));
    ClickAt(window, 260, 262);   // now the pause button
    EXPECT_TRUE(WaitForLog(folder, "Pause\n"));
    ClickAt(window, 260, 262);   // and continue
    EXPECT_TRUE(WaitForLog(folder, "Continue\n"));

    EXPECT_EQ(RunToEnd(folder + L"trelmont.exe"), 1u) << "a second start ends at once";
    EXPECT_TRUE(WaitForLog(folder, "activate\n")) << "and asks the running one to come forward";

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(host, 30000), WAIT_OBJECT_0) << "closing the window ends the host";
    DWORD code = 0;
    GetExitCodeProcess(host, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(host);
    std::string log = ReadLog(folder);
    EXPECT_EQ(log.substr(log.rfind("Pause")), "Pause\n") << "the download is paused on the way out:\n" << log;
}

// A plain coloured window over the whole screen: what lies behind the window under test.
class Backdrop {
public:
    explicit Backdrop(COLORREF colour) : brush_(CreateSolidBrush(colour)) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = brush_;
        windowClass.lpszClassName = L"HostTestBackdrop";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
        UpdateWindow(window_);
    }
    ~Backdrop() {
        DestroyWindow(window_);
        UnregisterClassW(L"HostTestBackdrop", GetModuleHandleW(nullptr));
        DeleteObject(brush_);
    }

private:
    HBRUSH brush_;
    HWND window_ = nullptr;
};

// The frame as the screen shows it: its rounded corners cut out cleanly
// (what lies behind, or the frame, never a blend with the key colour) and
// its top band drawn to the edge, with no line of anything else across it.
TEST(DownloaderHost, FrameShowsNoKeyColourFringeAndNoGapAlongItsTop) {
    const COLORREF behind = RGB(0, 160, 0), frame = RGB(0x2b, 0x6c, 0xb8);
    Backdrop backdrop(behind);
    std::wstring folder = MakeFolder(L"frame", true, true, true);
    SetEnvironmentVariableW(L"FAKEDOWNCORE_STEP", L"100");
    DWORD pid = 0;
    HANDLE host = StartProcess(folder + L"trelmont.exe", L"", 0, &pid);
    ASSERT_TRUE(host);
    HWND window = WaitForWindow(pid, 60000);
    ASSERT_TRUE(window) << "the downloader window shows";
    ASSERT_TRUE(uiprobe::ShowsDrawn(window));
    uiprobe::Shot(L"downloader-frame");

    int width = 0;
    std::vector<COLORREF> pixels;
    // Drawn once its frame's top band shows (the text comes later).
    uiprobe::WaitUntil([&] {
        pixels = uiprobe::ScreenPixels(window, &width);
        return width > 0 && pixels[5 * width + width / 4] == frame;
    });
    ASSERT_EQ(width, 520);
    int height = static_cast<int>(pixels.size()) / width;
    auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
    int fringe = 0, gaps = 0;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            for (COLORREF c : {at(x, y), at(width - 1 - x, y), at(x, height - 1 - y), at(width - 1 - x, height - 1 - y)})
                fringe += c != behind && c != frame;
        }
    }
    // The top band, left of the caption buttons and above the title text.
    for (int y = 0; y <= 10; ++y)
        for (int x = 6; x < width - 140; ++x) gaps += at(x, y) != frame;
    EXPECT_EQ(fringe, 0) << "corner pixels neither the frame nor what lies behind";
    EXPECT_EQ(gaps, 0) << "pixels of the top band that are not the frame";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(host, 30000), WAIT_OBJECT_0);
    CloseHandle(host);
}

// A download that cannot go on: the window shows why and offers to close,
// drawn on the screen (never a black window).
TEST(DownloaderHost, AFailedDownloadShowsItsFailureLookDrawn) {
    std::wstring folder = MakeFolder(L"failing", true, true, true);
    SetEnvironmentVariableW(L"FAKEDOWNCORE_FAIL", L"1");
    DWORD pid = 0;
    HANDLE host = StartProcess(folder + L"trelmont.exe", L"", 0, &pid);
    SetEnvironmentVariableW(L"FAKEDOWNCORE_FAIL", nullptr);
    ASSERT_TRUE(host);
    HWND window = WaitForWindow(pid, 60000);
    ASSERT_TRUE(window) << "the downloader window shows";
    EXPECT_TRUE(uiprobe::ShowsDrawn(window)) << "black share " << uiprobe::BlackShare(window);
    uiprobe::Shot(L"downloader");

    ClickAt(window, 260, 262);   // the download button
    ASSERT_TRUE(WaitForLog(folder, "Failed\n"));
    EXPECT_TRUE(uiprobe::ShowsDrawn(window)) << "black share " << uiprobe::BlackShare(window);
    uiprobe::Shot(L"downloader-failed");

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(host, 30000), WAIT_OBJECT_0) << "closing the window ends the host";
    CloseHandle(host);
}

}  // namespace
