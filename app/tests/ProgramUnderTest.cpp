/*
 * Runs a private copy of the program in a folder of the test's own and reads its state from
 * outside. The constructor copies the executable under a name that carries the test's process id
 * and points the update check at loopback. Start or StartWithoutWaiting launch the copy and record
 * its handle and id, and the main window is looked up by name once and cached in main_, which the
 * control queries read. Stop ends the process and any fake adb or aapt still running, then clears
 * the handle, id and window so a later Start begins fresh. Queries use uiprobe or timed messages,
 * so a hung program yields -1 or null instead of blocking the test.
 */
#include "ProgramUnderTest.h"
#include <dbt.h>
#include <filesystem>
#include "DownloadListWindow.h"
#include "FileUtil.h"
#include "ProcessTools.h"
#include "SingleInstance.h"
#include "TabNavDialog.h"
#include "TestProcess.h"
#include "resource.h"

namespace {

// LitNavButtons checks these in this order, and Start waits until at least one of them is lit; an
// id left out here is never reported as lit.
const int kNavButtons[] = {IDC_NAV_HOT_PICKS, IDC_NAV_TENCENT_GAMES, IDC_NAV_ONLINE_GAMES, IDC_NAV_SINGLE_PLAYER,
                           IDC_NAV_COMMON_SOFTWARE, IDC_NAV_MY_GAMES, IDC_NAV_MY_GIFT_PACKS, IDC_NAV_GIFT_PACKS,
                           IDC_NAV_APP_MANAGEMENT, IDC_NAV_UPDATABLE_APPS, IDC_DOWNLOAD_MANAGER,
                           IDC_PHONE_SECTION};

// Wraps each non-empty argument in double quotes so a path with spaces stays one argument; for
// example, C:\a b and x give "C:\a b" "x". A null handle from StartProcess means the launch
// failed.
HANDLE Launch(const std::wstring& exe, const std::wstring& argument, const std::wstring& second, DWORD* id) {
    std::wstring arguments = argument.empty() ? L"" : L"\"" + argument + L"\"";
    if (!second.empty()) arguments += L" \"" + second + L"\"";
    return StartProcess(exe, arguments, 0, id);
}

} // namespace

// The process id in name_ keeps copies started by tests running at the same time apart; name_ is
// also what Start passes to FindInstanceWindow.
ProgramUnderTest::ProgramUnderTest(const std::wstring& name)
    : name_(L"kv_" + name + std::to_wstring(::GetCurrentProcessId())) {
    // Made in the body because exe_ is built from tools_->dir.
    tools_ = std::make_unique<FakeTools>(name);
    exe_ = tools_->dir + name_ + L".exe";
    ::CopyFileW((GetModuleDir() + L"..\\korvessa\\korvessa.exe").c_str(), exe_.c_str(), FALSE);
    // The start-up update check asks a closed loopback port, never the internet
    // (a test's own WriteConfig replaces this).
    ::WritePrivateProfileStringW(L"system", L"updateurl", L"http://127.0.0.1:9/",
                                 (tools_->dir + L"config.ini").c_str());
}

// Returns false at the first folder that fails, so Cache is not tried when res failed;
// overwrite_existing lets the call be repeated on the same folder.
bool ProgramUnderTest::CopyPictures() {
    // The phone manager's fall-back pictures live under Cache\, whose icons
    // folder the app lists need.
    for (const wchar_t* folder : {L"res", L"Cache"}) {
        std::error_code error;
        std::filesystem::copy(GetModuleDir() + L"..\\korvessa\\" + folder, tools_->dir + folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              error);
        if (error) return false;
    }
    return true;
}

ProgramUnderTest::~ProgramUnderTest() { Stop(); }

// A second call, as the destructor makes after a test's own Stop, finds process_ null and only
// sweeps the tools again.
void ProgramUnderTest::Stop() {
    // The wait of up to 10 s lets the killed process let go of its files before the same folder is
    // used again.
    if (process_) {
        ::TerminateProcess(process_, 0);
        ::WaitForSingleObject(process_, 10000);
        ::CloseHandle(process_);
    }
    // A fake adb or aapt the program started outlives a program ended at
    // once (one started as it ended may wait for ever), and holds the folder.
    for (const std::wstring& tool : {tools_->adbPath, tools_->aaptPath})
        for (DWORD id : FindProcessesByPath(tool)) EndProcess(id, 1);
    // Cleared so Running reports false and the next Start looks up the new main window instead of
    // a stale handle.
    process_ = nullptr;
    processId_ = 0;
    main_ = nullptr;
}

void ProgramUnderTest::WriteConfig(const std::string& iniText) {
    WriteFileBytes(tools_->dir + L"config.ini", iniText);
}

// A missing key reads as an empty string; longer values are cut to 63 characters by the buffer.
std::wstring ProgramUnderTest::ReadConfig(const wchar_t* key) {
    wchar_t value[64] = {};
    ::GetPrivateProfileStringW(L"system", key, L"", value, 64, (tools_->dir + L"config.ini").c_str());
    return value;
}

bool ProgramUnderTest::Start(const std::wstring& argument) { return Start(argument, L""); }

// process_ is kept even when the wait times out, so Stop still ends the process. The window counts
// as ready only once it is visible and a navigation item is lit.
bool ProgramUnderTest::Start(const std::wstring& argument, const std::wstring& second) {
    process_ = Launch(exe_, argument, second, &processId_);
    if (!process_) return false;
    return uiprobe::WaitUntil(
        [&] {
            if (!main_) main_ = FindInstanceWindow(name_);
            return main_ && ::IsWindowVisible(main_) && !LitNavButtons().empty();
        },
        60000);
}

bool ProgramUnderTest::StartWithoutWaiting(const std::wstring& argument) {
    process_ = Launch(exe_, argument, L"", &processId_);
    return process_ != nullptr;
}

bool ProgramUnderTest::WaitUntilShown(DWORD timeoutMs) {
    return uiprobe::WaitUntil(
        [&] {
            if (!main_) main_ = FindInstanceWindow(name_);
            return main_ && ::IsWindowVisible(main_);
        },
        timeoutMs);
}

// The second instance's handle stays local and is closed here, and no id pointer is passed, so
// process_ and ProcessId still name the first instance. Returns false if it has not ended within
// 60 s.
bool ProgramUnderTest::StartSecond(const std::wstring& argument, const std::wstring& second) {
    HANDLE other = Launch(exe_, argument, second, nullptr);
    if (!other) return false;
    bool ended = uiprobe::WaitUntil([&] { return ::WaitForSingleObject(other, 0) == WAIT_OBJECT_0; }, 60000);
    ::CloseHandle(other);
    return ended;
}

// False before any start and after Stop, since process_ is null then.
bool ProgramUnderTest::Running() const { return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// An exit code of 0xFFFFFFFF also casts to -1, because long is 32 bits on Windows.
long ProgramUnderTest::WaitForExit(DWORD timeoutMs) {
    if (!uiprobe::WaitUntil([&] { return !Running(); }, timeoutMs)) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

bool ProgramUnderTest::Visible(int id) const {
    auto control = uiprobe::Child(main_, id);
    return control && control->visible;
}

std::vector<int> ProgramUnderTest::LitNavButtons() const {
    std::vector<int> lit;
    for (int id : kNavButtons) {
        auto button = uiprobe::Child(main_, id);
        if (button && button->checked) lit.push_back(button->id);
    }
    return lit;
}

namespace {

// What a window of the program answers; -1 when it does not answer in time.
long Ask(HWND window, UINT msg) {
    // SMTO_ABORTIFHUNG with a 5 s bound keeps a hung program from stalling the test. A failed send
    // and a null window both give -1, so a window that itself answers -1 reads the same.
    DWORD_PTR answer = 0;
    if (!window || !::SendMessageTimeoutW(window, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) return -1;
    return static_cast<long>(answer);
}

} // namespace

// Visibility is checked first, so a hidden host reads as -1 and not as its last page type.
int ProgramUnderTest::ShownPage() const {
    HWND host = Control(IDC_CONTENT_HOST);
    if (!host || !::IsWindowVisible(host)) return -1;
    return static_cast<int>(Ask(host, WM_PAGE_HOST_CURRENT_TYPE));
}

// Returns the first visible child, in the order uiprobe::Children lists them.
HWND ProgramUnderTest::ShownTabPage() const {
    auto tabs = uiprobe::Child(Control(IDC_CONTENT_HOST), IDC_TAB_STRIP);
    if (!tabs) return nullptr;
    for (const uiprobe::Control& page : uiprobe::Children(tabs->hwnd))
        if (page.visible) return page.hwnd;
    return nullptr;
}

// kind indexes DownloadListWindow::kGridId; the first tab page holding a grid of that id answers,
// whether or not that page is shown.
long ProgramUnderTest::DownloadListTasks(int kind) const {
    auto tabs = uiprobe::Child(Control(IDC_CONTENT_HOST), IDC_TAB_STRIP);
    if (!tabs) return -1;
    for (const uiprobe::Control& page : uiprobe::Children(tabs->hwnd))
        if (auto grid = uiprobe::Child(page.hwnd, DownloadListWindow::kGridId[kind])) {
            long rows = Ask(grid->hwnd, UGM_GETNUMBERROWS);
            // For example, 6 grid rows give 3 tasks, and an odd count rounds down.
            return rows < 0 ? rows : rows / 2;   // two grid rows per task
        }
    return -1;
}

// Every poll rescans all top windows and keeps the last match, so when two windows share a title,
// the later one in TopWindows' order wins.
HWND ProgramUnderTest::WaitForWindow(const std::wstring& title, DWORD timeoutMs) const {
    HWND found = nullptr;
    uiprobe::WaitUntil(
        [&] {
            for (HWND w : uiprobe::TopWindows(processId_))
                if (uiprobe::Describe(w).text == title) found = w;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

HWND ProgramUnderTest::FindControl(HWND parent, int id) { return uiprobe::FindControl(parent, id); }

// A destroyed handle counts as gone before its visibility is asked.
bool ProgramUnderTest::Gone(HWND window, DWORD timeoutMs) {
    return uiprobe::WaitUntil([&] { return !::IsWindow(window) || !::IsWindowVisible(window); }, timeoutMs);
}

// Only the size and type of the device-interface header are set, and its other fields stay zero.
// The send is bounded at 5 s and its answer is ignored.
void ProgramUnderTest::SendDeviceEvent(WPARAM event) const {
    DEV_BROADCAST_DEVICEINTERFACE_W device{};
    device.dbcc_size = sizeof device;
    device.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(main_, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&device), SMTO_ABORTIFHUNG, 5000,
                          &answer);
}
