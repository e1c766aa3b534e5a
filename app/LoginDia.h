#pragma once
// The login dialog: account and password, remember-password and automatic
// login, links to the forum's register and lost-password pages. An accepted
// login shows the account in the main window and closes the dialog.
#include <memory>
#include "Dialog.h"
#include "Login.h"
#include "PngButton.h"
#include "WindowJob.h"

class LoginDia : public CDialogEx {
public:
    // `mainWindow` receives the account's picture and name; it may be null.
    explicit LoginDia(CWnd* parent = nullptr, HWND mainWindow = nullptr,
                      AccountPlaces places = AccountPlaces::ForProgram());
    ~LoginDia() override;

    // The login of the log-in button and the Enter key: the exchange runs on
    // a worker while the dialog shows that it is logging in.
    void OnLogin();
    bool LoggingIn() const { return m_loginJob.Running(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnLogin(); }
    void OnCancel() override { EndDialog(IDOK); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Shows a message to the user (a message box; tests record it).
    virtual void Tell(const std::wstring& text);

private:
    void OnCommand(int id, int code);
    HBRUSH OnCtlColor(HDC dc, HWND control);
    void PlaceEdit(int id, int x, int y, int width, int height, HFONT font);
    bool Checked(int id) const;
    std::wstring Text(int id) const;
    void OnRememberClicked();
    void OnAutoLoginClicked();
    void ShowBusy(bool busy);
    void OnLoginDone();

    HWND m_mainWindow;
    AccountPlaces m_places;
    CPngButton m_close, m_register, m_findPassword, m_login;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    HFONT m_accountFont = nullptr, m_passwordFont = nullptr;
    HBRUSH m_editBrush = nullptr, m_titleBrush = nullptr, m_checkBrush = nullptr, m_statusBrush = nullptr;
    COLORREF m_statusColour = RGB(39, 163, 209);
    WindowJob<LoginOutcome> m_loginJob;
    std::wstring m_password;   // of the login under way
};
