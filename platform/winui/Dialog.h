#pragma once
// A dialog built from a resource template, run modally or modelessly. Both
// runs use the program's own message loop, so every message passes the
// pre-translate chain (PreTranslateMessage) before the dialog manager.
#include "Wnd.h"

class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr);
    ~CDialogEx() override;

    // Runs the dialog until EndDialog; returns its result, or -1 when it could not be created.
    // A dialog made before (Create) is run as it is and only hidden at the
    // end, to be run again; otherwise it is made for the run and destroyed.
    virtual INT_PTR DoModal();
    // Creates the dialog modelessly; the caller's loop keeps it running.
    bool Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(INT_PTR result);

    bool PreTranslateMessage(MSG* msg) override;
    bool IsModal() const { return m_modal; }

protected:
    // Called once the controls exist; return FALSE when the focus was set.
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    UINT m_templateId;
    CWnd* m_parent;

private:
    static INT_PTR CALLBACK StaticDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND CreateIndirect(HWND owner);

    bool m_modal = false;
    bool m_endRequested = false;
    INT_PTR m_result = -1;
};
