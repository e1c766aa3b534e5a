#include "MyPhonePanel.h"
#include "AdbTool.h"
#include "ApkInstallerDlg.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainNavigation.h"
#include "MyPhoneDlg.h"
#include "PhoneSession.h"
#include "PictureHelpers.h"
#include "ProgramSetup.h"
#include "MyPhoneResource.h"
#include "resource.h"

namespace {

// A navigation item's command, as a click on it gives.
void Navigate(HWND main, int id) { ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

} // namespace

namespace {

HWND MakeMyPhonePanel(CkorvessaDlg& main) {
    HWND window = main.m_hWnd;
    MyPhoneActions actions;
    actions.showConnectionGuide = [&main] { main.ShowConnectionGuide(); };
    actions.clearNavHighlight = [&main](int index) { main.ClearNavHighlight(index); };
    // The navigation items ask the phone manager for their page themselves.
    actions.showInstalledApps = [window] { Navigate(window, IDC_NAV_APP_MANAGEMENT); };
    actions.showUpdatableApps = [window] { Navigate(window, IDC_NAV_UPDATABLE_APPS); };
    actions.showOnlineGames = [window] { Navigate(window, IDC_NAV_ONLINE_GAMES); };
    actions.showSinglePlayerGames = [window] { Navigate(window, IDC_NAV_SINGLE_PLAYER); };
    actions.showGiftPacks = [window] { Navigate(window, IDC_NAV_GIFT_PACKS); };
    actions.phoneFactsChanged = [window] { ::SendMessageW(window, WM_REFRESH_PHONE_PANEL, 0, 0); };
    actions.showPhoneView = [&main](int index) { main.ShowPhoneView(index); };
    actions.showPhoneManager = [&main] {
        main.PageHost().ShowPage(kPageAppManagement);
        main.ShowPhoneView(kNavAppManagement);
    };

    // Lives as long as the program: the main window's end ends the process.
    auto* panel = new CMyPhoneDlg(ProgramPhone().adb, std::move(actions));
    if (!panel->Create(IDD_MY_PHONE, &main.MyPhoneView())) {
        delete panel;
        return nullptr;
    }
    g_myPhoneDlg = panel;
    panel->RefreshStorage();   // its screen: none, or the linked phone's on its way
    return panel->m_hWnd;
}

} // namespace

void PlugInMyPhonePanel(CkorvessaDlg& main) {
    g_myPhoneDlg = nullptr;   // until this window's view first shows
    main.MyPhoneView().SetPageMaker(kPageMyPhone, [&main] { return MakeMyPhonePanel(main); });
}

// The installer opens at once; it asks adb for the phone on its worker.
void RunStartApkInstaller(CkorvessaDlg& main, const std::wstring& apkPath) {
    apkInstaller installer(apkPath, &main, ProgramPhone().adb, false);
    installer.CheckDeviceFirst(true);
    installer.DoModal();
}

void RunForwardedApkInstaller(CkorvessaDlg& main, const std::wstring& apkPath) {
    ::ShowWindow(main.m_hWnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(main.m_hWnd);
    apkInstaller installer(apkPath, &main, ProgramPhone().adb, true);
    installer.CheckDeviceFirst(false);
    installer.DoModal();
}
