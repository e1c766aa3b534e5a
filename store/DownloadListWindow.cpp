/*
 * Builds and runs a download list window of one kind. Create records the window as its kind's
 * global target, then builds four parts in order: toolbar, pictures decoded on a worker, grid, and
 * showing the grid. The parts are built either all at once, or one per posted WM_LIST_BUILD_NEXT
 * starting at the window's first paint. The worker posts WM_LIST_PICTURES_READY, and ShowPictures
 * then gives the decoded pictures to the page and its buttons. WindowProc sends toolbar clicks,
 * task notes and reloads to the grid; on WM_DESTROY it clears the global handles and frees the
 * grid.
 */
#include "DownloadListWindow.h"
#include "PictureHelpers.h"

#include <algorithm>
#include <system_error>

#include "DownloadListHost.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InstallAfterDownload.h"
#include "TextConvert.h"
#include "WindowBackground.h"

DownloadListWindow::DownloadListWindow(int kind)
    : m_kind(kind == DownloadCUG::kFinished ? DownloadCUG::kFinished : DownloadCUG::kActive),
      m_white(::CreateSolidBrush(RGB(255, 255, 255))) {}

DownloadListWindow::~DownloadListWindow() { ::DeleteObject(m_white); }

bool DownloadListWindow::Create(HWND parent, const RECT& rect, bool buildWhenShown) {
    if (!CreateEx(WS_EX_CONTROLPARENT, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0))
        return false;
    (m_kind == DownloadCUG::kActive ? g_activeListWnd : g_finishedListWnd) = m_hWnd;
    ListReloadStarted(m_kind);   // a reload posted to an earlier window of this kind never came
    // The grid fills the space under the 70-pixel header, capped at 637 and never negative: a rect
    // 500 tall gives 430, one 800 tall gives 637, one 50 tall gives 0.
    m_gridHeight = std::max(std::min<int>(637, rect.bottom - rect.top - 70), 0);
    m_builtWhenShown = buildWhenShown;
    m_build = buildWhenShown ? Build::WhenShown : Build::Started;
    // BuildNextPart returns true for the toolbar, pictures and grid, and false after showing the
    // grid, so this loop builds all four parts here and leaves m_build at Done.
    if (!buildWhenShown)
        while (BuildNextPart()) {
        }
    return true;
}

// Each part is one message's work: the toolbar, the pictures asked of a
// worker, the grid, the grid shown (its rows are read when it first paints).
bool DownloadListWindow::BuildNextPart() {
    // m_partsBuilt keeps counting, so any call after the fourth part falls to default and only
    // sets Done again.
    switch (m_partsBuilt++) {
    case 0: CreateToolbar(); return true;
    case 1: DecodePicturesAhead(); return true;
    case 2: CreateGrid(); return true;
    case 3: m_grid->ShowWindow(SW_SHOW); break;
    default: break;
    }
    m_build = Build::Done;
    return false;
}

void DownloadListWindow::CreateGrid() {
    // The toolbar is built before the grid, so m_tickAll already exists when the lambda below
    // captures it by value.
    m_grid = std::make_unique<DownloadCUG>(m_kind);
    if (m_builtWhenShown) m_grid->ReadRowsOnWorker();   // built as it shows: nothing waits for the records
    (m_kind == DownloadCUG::kActive ? g_activeGrid : g_finishedGrid) = m_grid.get();
    // The header box follows the rows: ticked exactly when every row is.
    m_grid->OnTicksChanged([box = m_tickAll](bool allTicked) {
        ::SendMessageW(box, BM_SETCHECK, allTicked ? BST_CHECKED : BST_UNCHECKED, 0);
    });
    // Built as it shows, the grid shows as a part of its own: showing draws its frame at once.
    m_grid->CreateGrid(m_builtWhenShown ? 0 : WS_VISIBLE, RECT{0, 70, 860, 70 + m_gridHeight}, m_hWnd,
                       kGridId[m_kind]);
}

namespace {

const wchar_t kBackgroundFile[] = L"res\\manmobile\\guanlibeijing.png";
constexpr int kBackgroundWidth = 994, kBackgroundHeight = 614;

const wchar_t* TitleFile(int kind) {
    return kind == DownloadCUG::kActive ? L"res\\download\\zhengzaixiazaibiaoti.png"
                                        : L"res\\download\\yiwanchengbiaoti.png";
}

// The texts name the buttons (their pictures show them).
struct ToolbarButton {
    int id, x;
    const wchar_t* file;
    const wchar_t* text;
};
constexpr ToolbarButton kActiveToolbar[] = {
    {DownloadListWindow::kStartTicked, 0, L"res\\download\\kaishi.png", L"开始"},
    {DownloadListWindow::kPauseTicked, 76, L"res\\download\\zanting.png", L"暂停"},
    {DownloadListWindow::kDeleteActive, 152, L"res\\download\\shanchu.png", L"删除"},
};
constexpr ToolbarButton kFinishedToolbar[] = {
    {DownloadListWindow::kDeleteFinished, 0, L"res\\download\\shanchu.png", L"删除"},
};
const wchar_t kTickAllText[] = L"全选";

std::vector<ToolbarButton> Toolbar(int kind) {
    if (kind == DownloadCUG::kActive) return {std::begin(kActiveToolbar), std::end(kActiveToolbar)};
    return {std::begin(kFinishedToolbar), std::end(kFinishedToolbar)};
}

} // namespace

CPngButton& DownloadListWindow::ButtonOf(int id) {
    // Any id other than start or pause maps to m_delete, which serves as the delete button for
    // either kind.
    return id == kStartTicked ? m_start : id == kPauseTicked ? m_pause : m_delete;
}

// The buttons take their pictures once they are decoded (ShowPictures).
void DownloadListWindow::CreateToolbar() {
    bool active = m_kind == DownloadCUG::kActive;
    for (const ToolbarButton& button : Toolbar(m_kind)) {
        ::CreateWindowExW(0, L"BUTTON", button.text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, button.x, 0, 66, 40,
                          m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)),
                          ::GetModuleHandleW(nullptr), nullptr);
        // The CPngButton takes over the child just created with this id, so each button id must be
        // unique among this window's children.
        ButtonOf(button.id).SubclassDlgItem(button.id, this);
    }
    int tickId = active ? kTickAllActive : kTickAllFinished;
    // BS_AUTOCHECKBOX toggles its own tick; OnCommand reads that new state after the click.
    m_tickAll = ::CreateWindowExW(0, L"BUTTON", kTickAllText, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 13, 51, 13, 13,
                                  m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(tickId)),
                                  ::GetModuleHandleW(nullptr), nullptr);
}

void DownloadListWindow::Reload() {
    // The reload is marked as started before the rows are rebuilt, so a request arriving during
    // the rebuild posts a new reload instead of being dropped.
    ListReloadStarted(m_kind);
    if (m_grid) m_grid->Reload();
}

void DownloadListWindow::DecodePicturesAhead() {
    // Collects the background, the kind's title, its toolbar pictures and the grid's pictures, so
    // one worker decodes them all.
    std::vector<std::wstring> files{kBackgroundFile, TitleFile(m_kind)};
    for (const ToolbarButton& button : Toolbar(m_kind)) files.push_back(button.file);
    for (const std::wstring& file : DownloadCUG::PictureFiles()) files.push_back(file);
    HWND window = m_hWnd;
    try {
        // The lambda captures copies of the file list and the window handle, never this. Because
        // m_decoding holds the std::async future, destroying the window waits for the worker to
        // finish.
        m_decoding = std::async(std::launch::async, [files, window] {
            for (const std::wstring& file : files) SharedPicture(file);
            // The background is prepared at the 994 by 614 size that Paint draws it.
            PrepareRenderedPicture(SharedPicture(kBackgroundFile), kBackgroundWidth, kBackgroundHeight);
            ::PostMessageW(window, WM_LIST_PICTURES_READY, 0, 0);
        });
    } catch (const std::system_error&) {
        ShowPictures();   // no thread: decoded here
    }
}

// The decoded pictures come from the shared ones at once.
void DownloadListWindow::ShowPictures() {
    m_picturesShown = true;
    m_background = SharedPicture(kBackgroundFile);
    m_title = SharedPicture(TitleFile(m_kind));
    for (const ToolbarButton& button : Toolbar(m_kind)) {
        CPngButton& shown = ButtonOf(button.id);
        // A button whose picture could not be loaded keeps no shared image, but it is still
        // invalidated.
        if (auto strip = SharedPicture(button.file)) shown.ShareImage(strip);
        ::InvalidateRect(shown.m_hWnd, nullptr, FALSE);   // a button of the strip's size is not moved, so not redrawn
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);   // the rows beneath are not drawn again
}

void DownloadListWindow::Paint(HDC dc) {
    FillClient(m_hWnd, dc, m_white);
    if (m_picturesShown) PaintPicture(dc, m_background, kBackgroundWidth, kBackgroundHeight);
    // The title strip is drawn at y 44, 28 pixels tall, between the toolbar and the grid, which
    // starts at y 70.
    if (m_title) Gdiplus::Graphics(dc).DrawImage(m_title.get(), 0, 44, 863, 28);
}

void DownloadListWindow::OnCommand(int id) {
    // Clicks that arrive before the grid is built are ignored.
    if (!m_grid) return;
    switch (id) {
    case kStartTicked: m_grid->StartAllTicked(); break;
    case kPauseTicked: m_grid->PauseAllTicked(); break;
    case kDeleteActive:
    case kDeleteFinished:
        m_grid->DeleteTicked();
        // Reload rebuilds the rows from the records, so the deleted rows disappear.
        Reload();
        break;
    case kTickAllActive:
    case kTickAllFinished:
        // By the time BN_CLICKED arrives the box has already toggled itself, so its current state
        // is the user's new choice.
        m_grid->TickAll(::SendMessageW(m_tickAll, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    default: break;
    }
}

LRESULT DownloadListWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The first paint only starts the build; it is still painted below, so the bare white window
    // appears at once.
    if (msg == WM_PAINT && m_build == Build::WhenShown) {   // shown for the first time
        m_build = Build::Started;
        ::PostMessageW(m_hWnd, WM_LIST_BUILD_NEXT, 0, 0);
    }
    LRESULT painted = 0;
    // Messages that HandleSelfPaint takes return its result and never reach the switch.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        // Buttons and the checkbox get the white brush and background, so they match the page.
        return reinterpret_cast<LRESULT>(m_white);
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
        return 0;
    case WM_DOWNLOAD_TASK_CHANGED:
        if (m_grid) m_grid->ShowTask(static_cast<uint16_t>(wParam));
        return 1;
    case WM_RELOAD_ACTIVE_LIST:
    case WM_RELOAD_FINISHED_LIST:
        Reload();
        return 1;
    case WM_LIST_PICTURES_READY:
        ShowPictures();
        return 0;
    case WM_LIST_BUILD_NEXT:
        // Only while the build is Started: each message builds one part and posts the next, so
        // other messages are handled between parts.
        if (m_build == Build::Started && BuildNextPart()) ::PostMessageW(m_hWnd, WM_LIST_BUILD_NEXT, 0, 0);
        return 0;
    case WM_TASK_ROW_CHANGED:
        if (m_grid) m_grid->UpdateTaskRow(static_cast<uint16_t>(wParam));
        return 1;
    case WM_WIFI_INSTALL_DONE:
        OnWifiInstallDone();
        return 1;
    case WM_WIFI_INSTALL_FAILED:
        OnWifiInstallFailed();
        return 1;
    case WM_DESTROY:
        // Each handle is cleared only while it still names this window, because a newer window of
        // the same kind may have taken its place.
        if (g_activeListWnd == m_hWnd) g_activeListWnd = nullptr;
        if (g_finishedListWnd == m_hWnd) g_finishedListWnd = nullptr;
        m_grid.reset();
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

HWND CreateDownloadList(int kind, HWND parent, const RECT& rect, bool buildWhenShown) {
    // The window is heap-allocated and deletes itself in PostNcDestroy. Only when Create fails, so
    // that no window exists, is it deleted here.
    auto* window = new DownloadListWindow(kind);
    if (!window->Create(parent, rect, buildWhenShown)) {
        delete window;
        return nullptr;
    }
    return window->m_hWnd;
}
