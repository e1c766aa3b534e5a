#include "DownloadListWindow.h"
#include "PictureHelpers.h"

#include <algorithm>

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

bool DownloadListWindow::Create(HWND parent, const RECT& rect) {
    if (!CreateEx(WS_EX_CONTROLPARENT, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0))
        return false;
    (m_kind == DownloadCUG::kActive ? g_activeListWnd : g_finishedListWnd) = m_hWnd;
    ListReloadStarted(m_kind);   // a reload posted to an earlier window of this kind never came
    CreateToolbar();
    m_grid = std::make_unique<DownloadCUG>(m_kind);
    (m_kind == DownloadCUG::kActive ? g_activeGrid : g_finishedGrid) = m_grid.get();
    // The header box follows the rows: ticked exactly when every row is.
    m_grid->OnTicksChanged([box = m_tickAll](bool allTicked) {
        ::SendMessageW(box, BM_SETCHECK, allTicked ? BST_CHECKED : BST_UNCHECKED, 0);
    });
    int height = std::min<int>(637, rect.bottom - rect.top - 70);
    m_grid->CreateGrid(WS_VISIBLE, RECT{0, 70, 860, 70 + std::max(height, 0)}, m_hWnd, kGridId[m_kind]);
    return true;
}

void DownloadListWindow::AddPictureButton(CPngButton& button, int id, int x, const wchar_t* picture) {
    ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, 0, 66, 40, m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    button.SubclassDlgItem(id, this);
    if (auto strip = SharedPicture(std::wstring(L"res\\download\\") + picture)) button.ShareImage(strip);
}

void DownloadListWindow::CreateToolbar() {
    bool active = m_kind == DownloadCUG::kActive;
    if (active) {
        AddPictureButton(m_start, kStartTicked, 0, L"kaishi.png");
        AddPictureButton(m_pause, kPauseTicked, 76, L"zanting.png");
        AddPictureButton(m_delete, kDeleteActive, 152, L"shanchu.png");
    } else {
        AddPictureButton(m_delete, kDeleteFinished, 0, L"shanchu.png");
    }
    int tickId = active ? kTickAllActive : kTickAllFinished;
    m_tickAll = ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 13, 51, 13, 13, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(tickId)),
                                  ::GetModuleHandleW(nullptr), nullptr);
}

void DownloadListWindow::Reload() {
    ListReloadStarted(m_kind);
    if (m_grid) m_grid->Reload();
}

void DownloadListWindow::Paint(HDC dc) {
    FillClient(m_hWnd, dc, m_white);
    if (!m_picturesLoaded) {   // decoded when first drawn: the lists are hidden at start
        m_picturesLoaded = true;
        m_background = SharedPicture(L"res\\manmobile\\guanlibeijing.png");
        m_title = SharedPicture(m_kind == DownloadCUG::kActive ? L"res\\download\\zhengzaixiazaibiaoti.png"
                                                             : L"res\\download\\yiwanchengbiaoti.png");
    }
    PaintPicture(dc, m_background, 994, 614);
    if (m_title) Gdiplus::Graphics(dc).DrawImage(m_title.get(), 0, 44, 863, 28);
}

void DownloadListWindow::OnCommand(int id) {
    if (!m_grid) return;
    switch (id) {
    case kStartTicked: m_grid->StartAllTicked(); break;
    case kPauseTicked: m_grid->PauseAllTicked(); break;
    case kDeleteActive:
    case kDeleteFinished:
        m_grid->DeleteTicked();
        Reload();
        break;
    case kTickAllActive:
    case kTickAllFinished:
        m_grid->TickAll(::SendMessageW(m_tickAll, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    default: break;
    }
}

LRESULT DownloadListWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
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
        if (g_activeListWnd == m_hWnd) g_activeListWnd = nullptr;
        if (g_finishedListWnd == m_hWnd) g_finishedListWnd = nullptr;
        m_grid.reset();
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

HWND CreateDownloadList(int kind, HWND parent, const RECT& rect) {
    auto* window = new DownloadListWindow(kind);
    if (!window->Create(parent, rect)) {
        delete window;
        return nullptr;
    }
    return window->m_hWnd;
}
