#pragma once
// The my-phone view: the phone's current screen inside a phone frame, the
// storage gauges of phone memory and storage card, six device facts, the
// capture and save buttons, and quick links to the app pages and the store.
//
// Everything here runs on the user-interface thread, which never waits on
// the phone: the facts come from the linked phone's published facts, a new
// capture is taken on a worker thread, and the panel's picture with the
// capture in it is composed on another (PhoneScreen); each posts its
// outcome back. The capture's worker is joined before the window goes; a
// composition still running then is abandoned.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include "Dialog.h"
#include "GradientProgressCtrl.h"
#include "MyEdit.h"
#include "PhoneScreen.h"
#include "PngButton.h"
#include "WindowJob.h"
#include "WindowMessages.h"

class CAdbTool;

// What the panel asks of the windows around it; an empty slot does nothing.
struct MyPhoneActions {
    std::function<void()> showConnectionGuide;
    std::function<void(int navIndex)> clearNavHighlight;
    // The app pages of the phone manager (installed apps, updatable apps),
    // shown in the page host in place of the panel.
    std::function<void()> showInstalledApps;
    std::function<void()> showUpdatableApps;
    // Store navigation: online games, single-player games, gift packs.
    std::function<void()> showOnlineGames;
    std::function<void()> showSinglePlayerGames;
    std::function<void()> showGiftPacks;
    // The main window repaints its phone information panel.
    std::function<void()> phoneFactsChanged;
    // The main window's view by navigation index (0 this panel, 9 the page
    // host, any other hides both).
    std::function<void(int index)> showPhoneView;
    // The page host on the phone manager's page, in place of the panel.
    std::function<void()> showPhoneManager;
};



class CMyPhoneDlg : public CDialogEx {
public:
    static constexpr int kGaugeUpper = 228;
    // The white panels the pictures draw: the device facts (the top of the
    // information panel) and the storage gauges below, the same width.
    static constexpr RECT kFactsPanel{280, 7, 835, 218};
    static constexpr RECT kStoragePanel{280, 452, 835, 521};

    CMyPhoneDlg(CAdbTool* adb, MyPhoneActions actions);
    ~CMyPhoneDlg() override;
    // Decodes the panel's pictures into the shared pictures (on a worker),
    // so that the panel shows at once when a phone first links.
    static void PrepareAhead();

    // Gauges, their texts and the device facts from the linked phone's
    // facts; while they are on their way, or when they could not be read,
    // the gauges' lines say so.
    int RefreshStorage();
    // Empties the device facts (the phone went away, or another came).
    void ClearInfo();

    // A phone was linked: the storage lines say its facts are being read,
    // and the screen says its capture is on its
    // way and a capture is taken (over USB), or the capture file, which the
    // WiFi link's stand-in picture replaced, is shown. WM_MYPHONE_LINKED, posted
    // to the panel, does the same once the messages before it are handled.
    void PhoneLinked();
    // True once every part of the view is made and placed (a part a
    // message, after its creation): only then does it show whole.
    bool Built() const;
    // Runs `then` once the view is built, at once when it is; it replaces
    // one that still waits.
    void WhenBuilt(std::function<void()> then);

    // No phone: the default picture; the capture goes.
    void ShowNoPhone();
    // Shows the capture file (read and composed on a worker); a file that
    // cannot be read shows as such.
    void ShowCaptureFile();
    // What the screen shows, or will once its composition is done.
    phonescreen::Screen ScreenShown() const { return m_screenWanted; }
    bool ScreenComposing() const { return m_screenJob.Running(); }

    // Captures the phone's screen again (linked over USB only).
    void Recapture();
    // Writes the last capture to path as PNG; false (and a box when asked)
    // when there is no capture to write.
    bool SaveCapture(const std::wstring& path, bool tellUser = true);
    bool HasCapture() const { return m_screenCopy != nullptr; }
    bool CaptureRunning() const { return m_captureThread.joinable(); }

    // What the panel shows, for the main window and tests.
    std::wstring StorageLine(int id) const { return Text(id); }
    std::wstring Fact(int id) const { return Text(id); }
    int GaugePos(int id) const;
    COLORREF GaugeColor(int id) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceButtons(size_t first);
    void PlaceGauges();
    void PlaceFacts(size_t first);
    void MakeUnusedControls(size_t first);
    HWND MakeControl(int id, const wchar_t* kind, const wchar_t* text, DWORD style, int height);
    void BuildNext();
    void OnCommand(int id);
    void OnSaveCommand();
    void StartCapture();
    void OnCaptured(bool pulled);
    void ShowScreen(phonescreen::Screen screen);
    void StartComposing();
    void OnScreenComposed();
    void OpenAppPage(bool installed);
    void OpenMediaLink(int id);
    void Paint(HDC dc);
    HBRUSH OnCtlColor(HDC dc, HWND control);
    void JoinCapture();
    void ShowFact(size_t index, const std::wstring& fact);   // index in the facts' places
    std::wstring Text(int id) const;

    CAdbTool* m_adb;
    MyPhoneActions m_actions;
    PngPhoneButton m_buttons[9];
    CGradientProgressCtrl m_phoneGauge, m_cardGauge;
    CMyEdit m_facts[6];
    std::wstring m_factsShown[6];   // as given, before fitting
    phonescreen::Sources m_screenSources;   // drawn from by the compositions only
    std::shared_ptr<Gdiplus::Bitmap> m_composed;   // rendered by its composition
    std::unique_ptr<Gdiplus::Bitmap> m_screenCopy;   // the capture shown, at its own size
    HFONT m_boldFont = nullptr, m_plainFont = nullptr, m_factFont = nullptr;
    HBRUSH m_whiteBrush = nullptr;
    std::thread m_captureThread;
    bool m_captureAgain = false;   // a new link came while a capture ran: its picture is the old phone's
    phonescreen::Screen m_screenWanted = phonescreen::Screen::NoPhone;
    bool m_composeAgain = false;   // the screen wanted changed while a composition ran
    size_t m_partsPlaced = 0;   // of the buttons, the facts' fields and the unused controls, made after the rest
    std::function<void()> m_whenBuilt;
    WindowJob<phonescreen::Picture> m_screenJob;
};

// The program's my-phone panel; null before the main window made it.
extern CMyPhoneDlg* g_myPhoneDlg;
