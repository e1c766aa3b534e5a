#include "InstallNotice.h"
#include <algorithm>
#include <deque>
#include <memory>
#include "MainMessages.h"
#include "ProductName.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

CInstallNoticeDlg* g_open = nullptr;
// The install step's boxes come one at a time over the main window: what is
// told while one is up waits for it (a text already waiting is not repeated).
bool g_boxUp = false;
std::wstring g_shownText;   // the words of the box that is up
std::vector<CInstallNoticeDlg::Failure> g_waitingFailures;
std::deque<std::wstring> g_waitingTexts;

// While a dialog is open over the main window the boxes wait for it (a box
// over it would hide its controls while it still takes clicks), looking
// again at this pace.
constexpr UINT_PTR kBoxTurnTimer = 0x4B42;
constexpr UINT kBoxTurnMs = 300;

void ShowWaiting(HWND main);

void CALLBACK LookAgain(HWND main, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(main, id);
    ShowWaiting(main);
}

// A box comes once the window has done what it was asked before (a timer's
// turn follows the messages posted ahead and the painting): words about a
// lost link come over views that already show it lost.
void TakeTurn(HWND main) {
    if (!g_boxUp) ::SetTimer(main, kBoxTurnTimer, USER_TIMER_MINIMUM, LookAgain);
}

void ShowWaiting(HWND main) {
    if (g_boxUp) return;
    g_boxUp = true;
    while (!g_waitingFailures.empty() || !g_waitingTexts.empty()) {
        if (DialogOpenOver(main)) {
            ::SetTimer(main, kBoxTurnTimer, kBoxTurnMs, LookAgain);
            break;
        }
        if (!g_waitingFailures.empty()) {
            CInstallNoticeDlg box(CWnd::FromHandle(main));
            for (const auto& failure : std::exchange(g_waitingFailures, {})) box.Add(failure);
            box.DoModal();   // failures told meanwhile join it
            continue;
        }
        g_shownText = g_waitingTexts.front();
        g_waitingTexts.pop_front();
        CentredMessageBox(main, g_shownText.c_str(), kProductName, MB_OK | MB_ICONWARNING);
        g_shownText.clear();
    }
    g_boxUp = false;
}
// The text's width in pixels; the box grows downwards with its lines.
constexpr int kTextWidth = 360, kMargin = 16, kButtonWidth = 80, kButtonHeight = 26;

} // namespace

void CInstallNoticeDlg::Post(HWND main, const std::wstring& appName, const std::wstring& reason) {
    auto* failure = new Failure{appName, reason};
    if (!main || !::PostMessageW(main, WM_INSTALL_FAILED_NOTICE, 0, reinterpret_cast<LPARAM>(failure)))
        delete failure;
}

void CInstallNoticeDlg::OnPosted(HWND main, LPARAM posted) {
    std::unique_ptr<Failure> failure(reinterpret_cast<Failure*>(posted));
    if (!failure) return;
    if (g_open) {
        g_open->Add(*failure);
        return;
    }
    g_waitingFailures.push_back(*failure);
    TakeTurn(main);
}

void CInstallNoticeDlg::PostMessageText(HWND main, const std::wstring& text) {
    auto* posted = new std::wstring(text);
    if (!main || !::PostMessageW(main, WM_INSTALL_MESSAGE, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void CInstallNoticeDlg::OnMessagePosted(HWND main, LPARAM posted) {
    std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(posted));
    if (!text) return;
    if (*text != g_shownText && std::find(g_waitingTexts.begin(), g_waitingTexts.end(), *text) == g_waitingTexts.end())
        g_waitingTexts.push_back(*text);
    TakeTurn(main);
}

CInstallNoticeDlg* CInstallNoticeDlg::Current() { return g_open; }

std::wstring CInstallNoticeDlg::Text(const Groups& groups) {
    std::wstring text;
    for (const auto& [reason, names] : groups) {
        if (!text.empty()) text += L"\r\n";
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
    std::wstring name = failure.appName.empty() ? L"未知应用" : failure.appName;
    auto group = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.first == failure.reason; });
    if (group == m_groups.end()) {
        m_groups.push_back({failure.reason, {name}});
    } else if (std::find(group->second.begin(), group->second.end(), name) == group->second.end()) {
        group->second.push_back(name);
    }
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
    int textHeight = std::max<int>(measured.bottom, 20);
    int clientWidth = kTextWidth + 2 * kMargin;
    int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    ::MoveWindow(label, kMargin, kMargin, kTextWidth, textHeight, TRUE);
    ::MoveWindow(GetDlgItem(IDOK), (clientWidth - kButtonWidth) / 2, clientHeight - kMargin - kButtonHeight,
                 kButtonWidth, kButtonHeight, TRUE);
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    PlaceCentred(m_hWnd, owner, frame.right - frame.left, frame.bottom - frame.top);
}
