/*
 * A frameless dialog that asks what closing the main window does. OnInitDialog places the controls
 * at fixed pixel positions over a background picture and ticks the radio button that matches the
 * stored close-to-tray setting. WindowProc paints that picture, colours the controls to match it,
 * turns clicks on the text labels into clicks on their buttons, and drags the window from a press
 * on the background. OnOK stores the choice and ends the dialog with kHideToTray or kExit.
 * OnCancel ends it with kCancelled and stores nothing.
 */
#include "CloseRemindDlg.h"
#include <windowsx.h>
#include "Pictures.h"
#include "Settings.h"
#include "WindowBackground.h"
#include "WindowPlace.h"
#include "resource.h"

namespace {

// The background's colours behind the choices and behind the check box's band.
const COLORREF kPageColour = RGB(255, 255, 255);
// The band colour and the grey note text apply only to the do-not-ask-again box and its label.
// Every other static or button gets the page colour.
const COLORREF kBandColour = RGB(0xe4, 0xe5, 0xe8);
const COLORREF kNoteColour = RGB(0x6b, 0x6e, 0x75);

} // namespace

CCloseRemindDlg::CCloseRemindDlg(CWnd* parent) : CDialogEx(IDD_CLOSE_REMIND, parent) {}

// Both brushes are made in OnInitDialog and handed to the controls for as long as the dialog
// lives, so they are deleted only here.
CCloseRemindDlg::~CCloseRemindDlg() {
    for (HBRUSH brush : {m_pageBrush, m_bandBrush})
        if (brush) ::DeleteObject(brush);
}

void CCloseRemindDlg::Place(int id, int x, int y, int width, int height) {
    ::MoveWindow(GetDlgItem(id), x, y, width, height, TRUE);
}

// CheckRadioButton ticks `radio` and clears every other id between the two bounds, so the tray and
// exit choices behave as one group.
void CCloseRemindDlg::Check(int radio) {
    ::CheckRadioButton(m_hWnd, IDC_REMIND_TO_TRAY, IDC_REMIND_EXIT, radio);
}

bool CCloseRemindDlg::IsChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

BOOL CCloseRemindDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"关闭提示");   // the frameless window's name in task lists
    PlaceCentred(m_hWnd, m_parent ? m_parent->m_hWnd : nullptr, 400, 200);
    m_background = LoadPicture(L"res\\close\\vq_close_remind_bg.png");

    Place(IDC_REMIND_TO_TRAY, 116, 90, 15, 15);
    Place(IDC_REMIND_EXIT, 116, 110, 15, 15);
    Place(IDC_REMIND_NOT_AGAIN, 17, 173, 15, 15);
    m_ok.SubclassDlgItem(IDOK, this);
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    m_ok.MoveWindow(240, 170, 65, 25);
    m_cancel.MoveWindow(320, 170, 65, 25);
    SetButtonStrip(m_ok, L"res\\close\\quedingtuichu.png");
    SetButtonStrip(m_cancel, L"res\\close\\quxiaotuichu.png");
    // Each label starts just right of its circle or box.
    Place(IDC_REMIND_TO_TRAY_LABEL, 135, 90, 200, 16);
    Place(IDC_REMIND_EXIT_LABEL, 135, 110, 80, 16);
    // The label gets an id of its own and SS_NOTIFY, so a click on it arrives as STN_CLICKED. A
    // window made this way starts with the system font, so it is given the dialog's font.
    HWND note = ::CreateWindowExW(0, L"STATIC", L"不再提醒", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 36, 172, 70, 16, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNotAgainLabel)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(note, WM_SETFONT, SendMessage(WM_GETFONT), FALSE);
    m_pageBrush = ::CreateSolidBrush(kPageColour);
    m_bandBrush = ::CreateSolidBrush(kBandColour);
    Check(CloseToTray() ? IDC_REMIND_TO_TRAY : IDC_REMIND_EXIT);
    return TRUE;
}

void CCloseRemindDlg::OnOK() {
    bool toTray = IsChecked(IDC_REMIND_TO_TRAY);
    SetCloseToTray(toTray);
    // Leaving the box unticked keeps the stored reminder setting as it was. This dialog can only
    // turn the reminder off.
    if (IsChecked(IDC_REMIND_NOT_AGAIN)) SetRemindOnClose(false);
    EndDialog(toTray ? kHideToTray : kExit);
}

void CCloseRemindDlg::OnCancel() { EndDialog(kCancelled); }

LRESULT CCloseRemindDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        if (PaintPicture(reinterpret_cast<HDC>(wParam), m_background.get())) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // The choices, their labels and the check box show the background's own colour.
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        bool band = id == IDC_REMIND_NOT_AGAIN || id == kNotAgainLabel;
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkColor(dc, band ? kBandColour : kPageColour);
        if (band) ::SetTextColor(dc, kNoteColour);
        return reinterpret_cast<LRESULT>(band ? m_bandBrush : m_pageBrush);
    }
    case WM_COMMAND:
        // The labels choose their radio button or tick their box.
        if (HIWORD(wParam) == STN_CLICKED) {
            if (LOWORD(wParam) == IDC_REMIND_TO_TRAY_LABEL) Check(IDC_REMIND_TO_TRAY);
            if (LOWORD(wParam) == IDC_REMIND_EXIT_LABEL) Check(IDC_REMIND_EXIT);
            if (LOWORD(wParam) == kNotAgainLabel)
                ::CheckDlgButton(m_hWnd, IDC_REMIND_NOT_AGAIN, IsChecked(IDC_REMIND_NOT_AGAIN) ? BST_UNCHECKED : BST_CHECKED);
        }
        break;
    case WM_LBUTTONDOWN:
        DragWindow(m_hWnd);   // a press on the background drags the frameless dialog
        return 0;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
