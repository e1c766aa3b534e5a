#include "KorvessaDlg.h"
#include "MainNavigation.h"

// The one place where the store pages, the download lists, the phone manager
// and the my-phone view join the main window, each with
//   main.PageHost().SetPage(kPageDownloadLists, window);
//   main.MyPhoneView().SetPage(kPageMyPhone, window);
// A page window gets WM_CONTENT_PAGE_SHOWN whenever it is shown.
void PlugInPages(CkorvessaDlg&) {}
