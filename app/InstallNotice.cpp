/*
 * Gathers install failures into one warning box per main window, grouped by reason. Post passes
 * WorkerBoxes::Raise a check that runs NeedsTurn. A failure joins the open box, or waits in
 * g_gathered for a turn, and ShowGathered then opens the box modally with what was gathered. Add
 * merges failures into m_groups, and Layout fits the box around the wrapped text.
 */
#include "InstallNotice.h"
#include <algorithm>
#include "ProductName.h"
#include "WindowPlace.h"
#include "WorkerBoxes.h"
#include "resource.h"

namespace {

CInstallNoticeDlg* g_open = nullptr;
// The failures told before the box's turn came, and the window whose turn
// they wait for.
std::vector<CInstallNoticeDlg::Failure> g_gathered;
HWND g_turnWaitingOver = nullptr;

// The main window's thread: joins the box open or waiting, or asks for a
// turn (a window gone meanwhile took its waiting failures along).
bool NeedsTurn(HWND main, const CInstallNoticeDlg::Failure& failure) {
    if (g_open) {
        g_open->Add(failure);
        return false;
    }
    // A turn is asked only once per main window: while one waits for the same, still existing
    // window, the failure only joins g_gathered and false is returned; otherwise failures left
    // over for another window are dropped first.
    bool waiting = g_turnWaitingOver == main && ::IsWindow(main);
    if (!waiting) g_gathered.clear();
    g_gathered.push_back(failure);
    g_turnWaitingOver = main;
    return !waiting;
}

void ShowGathered(HWND main) {
    // Cleared first, so the window no longer counts as waiting; once OnInitDialog sets g_open, new
    // failures go straight into the box.
    g_turnWaitingOver = nullptr;
    CInstallNoticeDlg box(CWnd::FromHandle(main));
    // std::exchange empties g_gathered while the box takes its failures.
    for (const auto& failure : std::exchange(g_gathered, {})) box.Add(failure);
    box.DoModal();   // failures told meanwhile join it
}

// The text's width in pixels; the box grows downwards with its lines.
constexpr int kTextWidth = 360, kMargin = 16, kButtonWidth = 80, kButtonHeight = 26;

} // namespace

void CInstallNoticeDlg::Post(HWND main, const std::wstring& appName, const std::wstring& reason) {
    Failure failure{appName, reason};
    WorkerBoxes::Raise(main, [main, failure] { return NeedsTurn(main, failure); }, ShowGathered);
}

CInstallNoticeDlg* CInstallNoticeDlg::Current() { return g_open; }

std::wstring CInstallNoticeDlg::Text(const Groups& groups) {
    std::wstring text;
    for (const auto& [reason, names] : groups) {
        if (!text.empty()) text += L"\r\n";
        // Example: the groups {("空间不足", [A, B])} give "安装失败，空间不足：《A》、《B》"; each further reason
        // starts a new line.
        text += L"安装失败，" + reason + L"：";
        for (size_t i = 0; i < names.size(); ++i) text += (i ? L"、《" : L"《") + names[i] + L"》";
    }
    return text;
}

CInstallNoticeDlg::CInstallNoticeDlg(CWnd* parent) : CDialogEx(IDD_INSTALL_NOTICE, parent) {}

CInstallNoticeDlg::~CInstallNoticeDlg() {
    if (g_open == this) g_open = nullptr;
}

void CInstallNoticeDlg::Add(const Failure& failure) {
    // A nameless failure is shown as 未知应用; a name already under the same reason is not repeated,
    // and reasons keep the order they were first seen in.
    std::wstring name = failure.appName.empty() ? L"未知应用" : failure.appName;
    auto group = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.first == failure.reason; });
    if (group == m_groups.end()) {
        m_groups.push_back({failure.reason, {name}});
    } else if (std::find(group->second.begin(), group->second.end(), name) == group->second.end()) {
        group->second.push_back(name);
    }
    // Before OnInitDialog there is no window to lay out; OnInitDialog lays out all groups added so
    // far.
    if (m_hWnd) Layout();
}

BOOL CInstallNoticeDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    g_open = this;
    SetWindowText(kProductName);
    Layout();
    ::MessageBeep(MB_ICONWARNING);
    return TRUE;
}

// The text wraps at kTextWidth; the box takes its height, centred on the owner.
void CInstallNoticeDlg::Layout() {
    std::wstring text = Text();
    HWND label = GetDlgItem(IDC_NOTICE_TEXT);
    ::SetWindowTextW(label, text.c_str());
    RECT measured{0, 0, kTextWidth, 0};
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    // At least 20 pixels, so an empty text still leaves a line.
    int textHeight = std::max<int>(measured.bottom, 20);
    int clientWidth = kTextWidth + 2 * kMargin;
    // Example: a measured 60-pixel text gives 16+60+16+26+16 = 134 pixels of client height, and
    // the width is 360+32 = 392.
    int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    ::MoveWindow(label, kMargin, kMargin, kTextWidth, textHeight, TRUE);
    ::MoveWindow(GetDlgItem(IDOK), (clientWidth - kButtonWidth) / 2, clientHeight - kMargin - kButtonHeight,
                 kButtonWidth, kButtonHeight, TRUE);
    // AdjustWindowRectEx turns the client size into the outer size for the window's styles before
    // centring.
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    PlaceCentred(m_hWnd, owner, frame.right - frame.left, frame.bottom - frame.top);
}
