#pragma once
// The connection guide: a USB page with a connect button and a WiFi page
// with the pairing QR code, a status text, and a disconnect button while a
// phone is linked. The main window runs it modally; while it is open the
// link progress can mark it connected (Current).
#include <memory>
#include "PictureDialog.h"
#include "PngButton.h"

class CGuiderConnDlg : public PictureDialog {
public:
    explicit CGuiderConnDlg(CWnd* parent = nullptr);
    ~CGuiderConnDlg() override;
    // The guide while it is open, else null (user-interface thread only).
    static CGuiderConnDlg* Current();
    // Its window while it is open, else null (any thread).
    static HWND OpenWindow();

    // Writes "res\guider\QR.bmp" for this PC's pairing address; false (the
    // older picture stays) when the address is unknown or the text too long.
    static bool BuildQrImage();
    // Shows the link's state: the status text and which button is offered.
    void ShowState();
    void ShowConnected() { ShowState(); }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnUsbTab();
    void OnWifiTab();
    void OnConnect();
    void OnDisconnect();
    void OnConnectResult(bool linked);
    void SelectPage(bool wifi);
    void Paint(HDC dc) override;
    void SetStatus(const wchar_t* text, bool warning = false);

    PngPhoneButton m_connect, m_usbTab, m_wifiTab, m_close;
    std::unique_ptr<Gdiplus::Bitmap> m_background, m_usbPage, m_wifiHint, m_qr;
    int m_usbSelected = 0, m_wifiSelected = 0;
    bool m_qrPage = false;
    bool m_connecting = false;
    bool m_statusWarns = false;   // the status line warns (a missing tool, a failed connect)
    HFONT m_statusFont = nullptr;
};
