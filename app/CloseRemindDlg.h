#pragma once
// Asks once what the close button should do: hide the window to the tray or
// exit, and whether to ask again. The answer is kept in config.ini.
#include <memory>
#include "Dialog.h"
#include "PngButton.h"

class CCloseRemindDlg : public CDialogEx {
public:
    enum Result { kExit = 1, kHideToTray = 2, kCancelled = 100 };
    // The "do not ask again" text beside its box: a click ticks the box.
    static constexpr int kNotAgainLabel = 1116;
    explicit CCloseRemindDlg(CWnd* parent = nullptr);
    ~CCloseRemindDlg() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Place(int id, int x, int y, int width, int height);
    void Check(int radio);
    bool IsChecked(int id) const;

    PngPhoneButton m_ok, m_cancel;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    HBRUSH m_pageBrush = nullptr, m_bandBrush = nullptr;
};
