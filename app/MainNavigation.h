#pragma once
// The navigation column: one entry per navigation index (1 to 10), with its
// button, picture strip, place and the page it shows.
#include <windows.h>

enum NavIndex {
    kNavHotPicks = 1,
    kNavTencentGames = 2,
    kNavOnlineGames = 3,
    kNavSinglePlayerGames = 4,
    kNavCommonSoftware = 5,
    kNavMyGames = 6,
    kNavMyGiftPacks = 7,
    kNavGameGiftPacks = 8,
    kNavAppManagement = 9,
    kNavUpdatableApps = 10,
};
constexpr int kNavCount = 10;

struct NavEntry {
    int id;             // control id of the button
    const wchar_t* strip;
    RECT rect;          // x, y, width, height in client pixels (right/bottom hold the size)
    bool shown;
    int pageType;       // TabNavDialogType
};

// The entry of index 1 to 10.
const NavEntry& NavEntryAt(int index);
// The index whose button has this control id; 0 for none.
int NavIndexOfControl(int id);

class CkorvessaDlg;
// Plugs the windows of the other areas into the main window's page host
// (TabNavDialog::AttachWindow) and my-phone view (ContentHost::SetPage), and
// connects the store's and the download lists' calls to the main window.
void PlugInPages(CkorvessaDlg& main);
