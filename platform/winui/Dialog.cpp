/*
 * Runs a dialog from a resource template, either modally in its own message loop or modelessly
 * under the caller's loop. The dialog system creates the window and hands WM_INITDIALOG to
 * StaticDlgProc, which attaches the object. After that, messages pass through the object's
 * WindowProc, and Default hands them back to the dialog system. EndDialog destroys a modeless
 * dialog at once; for a modal one it only sets the flag that DoModal's loop checks.
 */
#include "Dialog.h"
#include "WinApp.h"

CDialogEx::CDialogEx(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialogEx::~CDialogEx() = default;

HWND CDialogEx::CreateIndirect(HWND owner) {
    return ::CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), owner,
                                &CDialogEx::StaticDlgProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialogEx::StaticDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    // Messages before WM_INITDIALOG, and later ones passed on by Default, get FALSE here, so the
    // dialog manager's own handling applies.
    if (msg != WM_INITDIALOG) return FALSE;   // everything else reaches the object's WindowProc
    auto* dialog = reinterpret_cast<CDialogEx*>(lParam);
    dialog->SubclassWindow(hwnd);
    return dialog->OnInitDialog();
}

bool CDialogEx::Create(UINT templateId, CWnd* parent) {
    m_templateId = templateId;
    m_parent = parent;
    m_modal = false;
    return CreateIndirect(parent ? parent->m_hWnd : nullptr) != nullptr;
}

INT_PTR CDialogEx::DoModal() {
    HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
    // A dialog without a parent is owned by the main window, unless it is the main window itself.
    if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd && AfxGetApp()->m_pMainWnd != this)
        owner = AfxGetApp()->m_pMainWnd->m_hWnd;
    m_modal = true;
    m_endRequested = false;
    m_result = -1;
    // Only an owner that was enabled is disabled, and only that owner is enabled again afterwards.
    bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    bool madeBefore = m_hWnd != nullptr;
    if (!madeBefore && !CreateIndirect(owner)) {
        m_modal = false;
        return -1;
    }
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    // An EndDialog call from OnInitDialog has already set the flag, so such a dialog is never
    // shown.
    if (!m_endRequested && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);

    MSG msg;
    // The loop also ends if the window is destroyed during the run, since detaching at
    // WM_NCDESTROY clears m_hWnd.
    while (!m_endRequested && m_hWnd) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {                        // WM_QUIT belongs to the outer loop
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) continue;   // a message that could not be received is dropped, the dialog lives on
        if (WalkPreTranslate(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }

    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
        if (madeBefore) ShowWindow(SW_HIDE);
        else ::DestroyWindow(m_hWnd);
    }
    m_modal = false;
    return m_result;
}

void CDialogEx::EndDialog(INT_PTR result) {
    m_result = result;
    if (!m_modal) {
        DestroyWindow();
        return;
    }
    m_endRequested = true;
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);   // wake the loop
}

bool CDialogEx::PreTranslateMessage(MSG* msg) {
    return m_hWnd && ::IsDialogMessageW(m_hWnd, msg);
}

LRESULT CDialogEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // OK and Cancel button clicks, and commands that carry no control (lParam 0), go to OnOK and
    // OnCancel.
    if (msg == WM_COMMAND && (lParam == 0 || HIWORD(wParam) == BN_CLICKED)) {
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return 0;
        case IDCANCEL: OnCancel(); return 0;
        }
    }
    return Default();
}
