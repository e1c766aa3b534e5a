#pragma once
// The page numbers of the main window's content area: the navigation, the
// page host, the browser controls and the download tasks (whose records keep
// the number of the page that started them) all use these.
enum TabNavDialogType {
    kPageMyPhone = 0,   // the my-phone view (a host of its own, not the page host's)
    kPageHotPicks = 1,
    kPageTencentGames = 2,
    kPageOnlineGames = 3,
    kPageSinglePlayerGames = 4,
    kPageCommonSoftware = 5,
    kPageGameGiftPacks = 6,
    kPageDownloadLists = 9,
    kPageAppManagement = 10,
    kPageUpdatableApps = 11,
    kPageMyGames = 12,
    kPageMyGiftPacks = 13,
    kPageSearchResults = 14,
};
