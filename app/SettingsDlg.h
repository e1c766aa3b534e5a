#pragma once
// The settings dialog: start with Windows, the .apk association, the install
// location on the phone and what the close button does.
#include <memory>
#include "Dialog.h"
#include "PngButton.h"
#include "SettingsChoice.h"

class settingDlg : public CDialogEx {
public:
    explicit settingDlg(CWnd* parent = nullptr, RegistryPlaces places = {});

    // The choices the controls show.
    SettingsChoice Choice() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnSave(); }   // also the Enter key
    bool PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Saves what the controls show, tells what could not be saved, and closes.
    void OnSave();
    void PlaceControls();
    void Show(const SettingsChoice& choice);
    bool IsChecked(int id) const;

    RegistryPlaces m_places;
    PngPhoneButton m_okButton, m_cancelButton, m_closeButton;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
};

// Runs the settings dialog modally over the owner (may be null).
void ShowSettingsDialog(HWND owner);
