#pragma once
// The my-games page: the games installed in the PC's Android emulator, as
// 72 x 72 icons with their names. Choosing a game starts it in the emulator;
// a button installs a package file from the disk into the emulator. The list
// comes from the emulator plug-in, read whenever the page host shows the page
// (never before: creating the page does not load the plug-in).
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "Dialog.h"
#include "EmulatorPlugin.h"
#include "PngButton.h"
#include "WindowMessages.h"


class CWdyxDia : public CDialogEx {
public:
    static constexpr int kMaxGames = 100;
    static constexpr int kIconSide = 72;

    CWdyxDia();
    ~CWdyxDia() override;

    // Creates the page as a hidden child of parent at rect; null on failure.
    HWND CreatePage(CWnd* parent, const RECT& rect);

    // Reads the games from the plug-in (at most kMaxGames).
    void LoadGames();
    // Builds the icon list and the game list from what LoadGames read.
    void FillList();
    // The page host shows the page: a fresh icon list and game list.
    void OnPageShown();

    int GameCount() const { return m_nGameCount; }
    const std::wstring& GameId(int i) const { return m_strGameId[i]; }
    const std::wstring& GameName(int i) const { return m_strGameName[i]; }
    const std::wstring& GameIcon(int i) const { return m_strGameIcon[i]; }
    HIMAGELIST Icons() const { return m_icons; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}       // Enter and Escape never end the page
    void OnCancel() override {}
    bool PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnGameSelected(const NMLISTVIEW& change);
    void OnInstallPackage();
    void AddIcon(const std::wstring& path);
    void ShowListOrNote();
    HWND List() const { return GetDlgItem(1183); }

    CPngButton m_installButton;
    EmuAppItem* m_pAppItems = nullptr;   // the plug-in's, valid only while LoadGames reads it
    HIMAGELIST m_icons = nullptr;
    int m_nGameCount = 0;
    std::wstring m_strGameName[kMaxGames];
    std::wstring m_strGameId[kMaxGames];
    std::wstring m_strGameIcon[kMaxGames];
    std::shared_ptr<Gdiplus::Bitmap> m_background;   // a shared program picture
};

// The page of the main window (attached to the page host's my-games slot).
extern CWdyxDia g_myGamesPage;

// Asks the user for a package file (*.apk); empty when cancelled.
std::wstring PickPackageFile(HWND owner);
// The my-games page's way of asking; tests replace it.
extern std::function<std::wstring(HWND owner)> g_pickPackageFile;

// Outside texts the page accepts from the emulator's app list.
// A game id is handed to the emulator as an id: never something it would
// take for a file path or an address.
bool IsPlainGameId(const std::wstring& id);
// An icon file lies inside the emulator's app folder (root, no trailing
// backslash) and its name is a safe file name: no "..", no streams.
bool IsIconInside(const std::wstring& iconPath, const std::wstring& root);
