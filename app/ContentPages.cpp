#include "DownloadListHost.h"
#include "DownloadListWindow.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainNavigation.h"
#include "MobileDlg.h"
#include "MobileServices.h"
#include "PhoneSession.h"
#include "ProgramSetup.h"
#include "MyPhonePanel.h"
#include "MyGamesPage.h"
#include "resource.h"

// The one place where the download lists, the phone manager and the my-phone
// view join the main window: the page host takes the other areas' windows
// into its slots (TabNavDialog::AttachWindow, or AttachWindowMaker for a
// window made when first shown), the my-phone view takes its page's maker
// with MyPhoneView().SetPageMaker(kPageMyPhone, make).
void PlugInPages(CkorvessaDlg& main) {
    TabNavDialog& host = main.PageHost();
    HWND tabs = host.Tabs().m_hWnd;
    RECT area = host.Tabs().PageArea();
    // The download lists follow the task model from when they are made; each
    // builds its toolbar and grid once it first shows, a part at a time.
    host.AttachWindowMaker(TabNavDialog::Slot::ActiveDownloads,
                           [tabs, area] { return CreateDownloadList(DownloadCUG::kActive, tabs, area, true); });
    host.AttachWindowMaker(TabNavDialog::Slot::FinishedDownloads,
                           [tabs, area] { return CreateDownloadList(DownloadCUG::kFinished, tabs, area, true); });
    host.AttachWindowMaker(TabNavDialog::Slot::MyGames,
                           [&host, area] { return g_myGamesPage.CreatePage(&host.Tabs(), area); });

    // The phone manager: installed apps (mode 0) and updatable apps (mode 1),
    // each made when its page first shows.
    MobileServices& phone = PhoneManagerServices();
    phone.adb = ProgramPhone().adb;
    phone.linkedOverWifi = [] { return ProgramPhone().link.OverWifi(); };
    phone.usbPhoneGone = [window = main.m_hWnd] { ::PostMessageW(window, WM_USB_LINK_GONE, 0, 0); };
    phone.startDownload = [](const std::wstring& icon, const std::wstring& url, const std::wstring& file,
                             const std::wstring& name, const std::wstring& version, const std::wstring& package) {
        return StartDownload({icon, url, file, name, version, package}, nullptr);
    };
    phone.showMyPhone = [&main] { main.ShowPhoneView(0); };
    auto slot = [](int mode) {
        return mode == 0 ? TabNavDialog::Slot::AppManagement : TabNavDialog::Slot::UpdatableApps;
    };
    for (int mode : {0, 1})
        host.AttachWindowMaker(slot(mode), [mode, &host]() -> HWND {
            CMobileDlg* manager = CreatePhoneManager(mode, &host.Tabs());
            return manager ? manager->m_hWnd : nullptr;
        });
    phone.makeManager = [slot, &host](int mode) { host.SlotWindow(slot(mode)); };

    // Notices go to the main window, which leaves them unshown.
    g_downloadListHooks.toastWindow = main.m_hWnd;
    g_downloadListHooks.notifyPage = [&host](int pageType, const std::wstring& taskIdText) {
        if (pageType >= kPageHotPicks && pageType <= kPageCommonSoftware)
            host.GetPageWindow(pageType).Browser().NotifyTaskState(taskIdText);
    };
    TellPagesOfTaskSteps();

    // The pages' script calls. The phone-page markers a page's type selects
    // are not shown, so selectPhonePage stays empty.
    g_storeWindowCalls.hidePageHosts = [&main] { main.HidePageHosts(); };
    g_storeWindowCalls.mainWindow = main.m_hWnd;

    // The my-phone panel and its links.
    PlugInMyPhonePanel(main);
    // The emulator has the game: the my-games page shows, as its navigation button would.
    // The my-games page's tabs follow their navigation items (the gifts ask for a login).
    g_storeWindowCalls.chooseMyGamesTab = [window = main.m_hWnd](bool gifts) {
        int id = gifts ? IDC_NAV_MY_GIFT_PACKS : IDC_NAV_MY_GAMES;
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
    };
    g_storeWindowCalls.showMyGames = [&main] {
        ::SendMessageW(main.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_NAV_MY_GAMES, BN_CLICKED),
                       reinterpret_cast<LPARAM>(main.GetDlgItem(IDC_NAV_MY_GAMES)));
    };
}
