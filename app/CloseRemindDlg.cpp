#include "CloseRemindDlg.h"
#include <windowsx.h>
#include "Pictures.h"
#include "Settings.h"
#include "resource.h"

CCloseRemindDlg::CCloseRemindDlg(CWnd* parent) : CDialogEx(IDD_CLOSE_REMIND, parent) {}

void CCloseRemindDlg::Place(int id, int x, int y, int width, int height) {
    ::MoveWindow(GetDlgItem(id), x, y, width, height, TRUE);
}

void CCloseRemindDlg::Check(int radio) {
    ::CheckRadioButton(m_hWnd, IDC_REMIND_TO_TRAY, IDC_REMIND_EXIT, radio);
}

bool CCloseRemindDlg::IsChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

BOOL CCloseRemindDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"关闭提示");   // the frameless window's name in task lists
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = 400, height = 200;
    ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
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
    Place(IDC_REMIND_TO_TRAY_LABEL, 130, 90, 180, 15);
    Place(IDC_REMIND_EXIT_LABEL, 130, 110, 50, 15);
    Check(CloseToTray() ? IDC_REMIND_TO_TRAY : IDC_REMIND_EXIT);
    return TRUE;
}

void CCloseRemindDlg::OnOK() {
    bool toTray = IsChecked(IDC_REMIND_TO_TRAY);
    SetCloseToTray(toTray);
    if (IsChecked(IDC_REMIND_NOT_AGAIN)) SetRemindOnClose(false);
    EndDialog(toTray ? kHideToTray : kExit);
}

void CCloseRemindDlg::OnCancel() { EndDialog(kCancelled); }

LRESULT CCloseRemindDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        if (PaintBackground(reinterpret_cast<HDC>(wParam), m_background.get())) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_REMIND_TO_TRAY_LABEL ||
            ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_REMIND_EXIT_LABEL) {
            ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
        }
        break;
    case WM_COMMAND:
        // The labels choose their radio button.
        if (LOWORD(wParam) == IDC_REMIND_TO_TRAY_LABEL && HIWORD(wParam) == STN_CLICKED) Check(IDC_REMIND_TO_TRAY);
        if (LOWORD(wParam) == IDC_REMIND_EXIT_LABEL && HIWORD(wParam) == STN_CLICKED) Check(IDC_REMIND_EXIT);
        break;
    case WM_LBUTTONDOWN:
        DragWindow(m_hWnd);   // a press on the background drags the frameless dialog
        return 0;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
