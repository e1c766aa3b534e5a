/*
 * Loads the emulator plug-in and watches the downloader it starts. EmulatorPlugin loads the
 * library by full path and resolves exports by name on request, and its destructor frees that
 * load. The downloader is found through a message-only window titled kDownCoreWindowTitle. That
 * window's properties give the downloader's state, and a message posted to it asks it to quit. The
 * largest visible window of its process gives the rectangle used to place the install dialog.
 */
#include "EmulatorPlugin.h"
#include "ControlWindow.h"

#include "FileUtil.h"

namespace {

std::wstring g_pluginPathForTests;

HWND DownloaderControlWindow() { return ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, kDownCoreWindowTitle); }

}  // namespace

std::wstring EmulatorPluginPath() {
    return g_pluginPathForTests.empty() ? GetModuleDir() + L"oxbrin.dll" : g_pluginPathForTests;
}

void SetEmulatorPluginPathForTests(const std::wstring& path) { g_pluginPathForTests = path; }

// By full path only, and its own dependencies from its own folder: never a
// library of the same name found along the search path.
EmulatorPlugin::EmulatorPlugin() {
    std::wstring path = EmulatorPluginPath();
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // The error mode is switched only around the load, so a missing dependency fails the load
    // without a system dialog; the old mode is then restored.
    UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ::SetErrorMode(oldMode);
}

EmulatorPlugin::~EmulatorPlugin() {
    if (module_) ::FreeLibrary(module_);
}

FARPROC EmulatorPlugin::Export(const char* name) const {
    return module_ ? ::GetProcAddress(module_, name) : nullptr;
}

StartPavanelFn EmulatorPlugin::StartPavanel() const {
    return reinterpret_cast<StartPavanelFn>(reinterpret_cast<void*>(Export("StartPavanel")));
}

QelGetAppListFn EmulatorPlugin::QelGetAppList() const {
    return reinterpret_cast<QelGetAppListFn>(reinterpret_cast<void*>(Export("QelGetAppList")));
}

void EndEmulatorDownloader() {
    if (HWND control = DownloaderControlWindow()) ::PostMessageW(control, WM_DOWNCORE_QUIT, 0, 0);
}

EmulatorDownloader EmulatorDownloaderState() {
    HWND control = DownloaderControlWindow();
    if (!control) return EmulatorDownloader::kAbsent;
    // Failure is checked before waiting-for-user, so a window carrying both properties reports
    // kShowsFailure.
    if (::GetPropW(control, kDownCoreShowsFailure)) return EmulatorDownloader::kShowsFailure;
    return ::GetPropW(control, kDownCoreWaitsForUser) ? EmulatorDownloader::kWaitsForUser : EmulatorDownloader::kRunning;
}

namespace {

struct DownloaderWindowSearch {
    DWORD process;
    HWND skip;
    RECT rect;
    long long area;
};

BOOL CALLBACK FindDownloaderWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DownloaderWindowSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    RECT rect;
    // Skips windows of other processes, the caller's own window, and hidden or minimised ones;
    // returning TRUE keeps the enumeration going.
    if (process != search->process || window == search->skip || !::IsWindowVisible(window) || ::IsIconic(window) ||
        !::GetWindowRect(window, &rect))
        return TRUE;
    // The 64-bit product cannot overflow for a large rectangle; the strictly-larger test keeps the
    // first of equal-sized windows.
    long long area = static_cast<long long>(rect.right - rect.left) * (rect.bottom - rect.top);
    if (area > search->area) {
        search->rect = rect;
        search->area = area;
    }
    return TRUE;
}

}  // namespace

// Found through its control window: the process is elevated, but a lower
// one may still list its windows and read where they are.
bool EmulatorDownloaderWindowRect(HWND skip, RECT* rect) {
    HWND control = DownloaderControlWindow();
    DownloaderWindowSearch search{0, skip, {}, 0};
    if (!control || !::GetWindowThreadProcessId(control, &search.process)) return false;
    ::EnumWindows(FindDownloaderWindow, reinterpret_cast<LPARAM>(&search));
    // Area 0 means no candidate with a non-empty rectangle was found.
    if (search.area <= 0) return false;
    *rect = search.rect;
    return true;
}
