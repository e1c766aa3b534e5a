// The phone manager as a user reaches it: the main window's app-management
// and updatable-apps buttons, with a linked (fake) phone and the fake adb.
// A click on a row's uninstall button uninstalls through adb after the
// confirmation; a click on an upgrade button creates a download task. The
// my-phone panel's links reach their views and pages; a phone that goes
// away leaves no facts on the panel. The install step's boxes come one at
// a time over the main window, and wait while a dialog is open.
#include "AdbTool.h"
#include "AutoUpdater.h"
#include "CloseRemindDlg.h"
#include "ApkInstallerDlg.h"
#include "ContactsWindow.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InstallNotice.h"
#include "KorvessaDlg.h"
#include "MainServices.h"
#include "MobileDlg.h"
#include "MobileFixture.h"
#include "MobileServices.h"
#include "MyPhoneDlg.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "PhoneAgent.h"
#include "PhoneConnection.h"
#include "PhoneSession.h"
#include "ProgramSetup.h"
#include "TextConvert.h"
#include "UiProbe.h"
#include "WorkerBoxes.h"
#include "ThreadPool.h"
#include "WinApp.h"
#include "resource.h"
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

CWinApp testApp;   // the window asks the application for the program's name

class MainWindowPhone : public MobileFixture {
protected:
    void SetUp() override {
        MobileFixture::SetUp();
        DownloadRecordPath = GetTempDir() + L"korvessa-mobile-" + tag + L".db";
        static bool pool = g_threadPool.Create(2);
        ASSERT_TRUE(pool);
    }
    void TearDown() override {
        ProgramPhone().link.connectionState = kNoPhone;
        g_downloadRecordStore.Close();
        ::DeleteFileW(DownloadRecordPath.c_str());
        MobileFixture::TearDown();
    }
    // The main window has filled the phone manager's services: the test
    // answers the boxes itself and points the program's adb at the fake.
    void TakeOverServices() {
        MobileServices& services = PhoneManagerServices();
        services.messageBox = [this](HWND, const std::wstring& text, UINT type) {
            boxes.push_back(text);
            return (type & MB_YESNO) ? boxAnswer : IDOK;
        };
        ProgramPhone().adb->SetAdbPath(tools->adbPath);
        g_phoneAgent.SetUsbPort(phone.Port());
        CPhoneAgent::Hooks hooks;
        hooks.connectService = [] { return true; };
        hooks.disconnected = [] {};
        hooks.showBox = [](const std::wstring&) {};
        g_phoneAgent.SetHooks(hooks);
    }
    // Opens the main window with a linked phone and presses a navigation
    // button; the phone manager of that mode.
    CMobileDlg* OpenFromNavigation(CkorvessaDlg& main, int navId, int mode) {
        if (!main.Create(IDD_KORVESSA_DIALOG)) return nullptr;
        main.ShowWindow(SW_SHOW);
        TakeOverServices();
        ProgramPhone().link.connectionState = kPhoneLinked;
        ::SendMessageW(main, WM_COMMAND, navId, 0);
        return CMobileDlg::Instance(mode);
    }
    // Presses and releases the left button over a point of a grid's cell.
    static void ClickCell(CUGCtrl& grid, int col, long row, int dx, int dy) {
        RECT cell;
        ASSERT_TRUE(grid.GetCellRect(col, row, &cell));
        LPARAM at = MAKELPARAM(cell.left + dx, cell.top + dy);
        ::SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(grid, WM_LBUTTONUP, 0, at);
    }
};

} // namespace

TEST_F(MainWindowPhone, AppManagementListsThePhonesAppsAndUninstallsThroughAdb) {
    std::string prefix = WideToAnsi(tag) + "-";
    phone.Script("GAM_APP_INSTALL", InstalledReply({"maps", "notes"}, prefix));
    CkorvessaDlg main;
    CMobileDlg* manager = OpenFromNavigation(main, IDC_NAV_APP_MANAGEMENT, 0);
    ASSERT_NE(manager, nullptr);
    CHN_AppM_MyCUG* grid = manager->InstalledGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 2 && ::IsWindowVisible(*grid); }));
    EXPECT_EQ(main.PageHost().GetCurrentType(), kPageAppManagement);
    EXPECT_TRUE(manager->IsWindowVisible());

    // The uninstall button of the second row: asked, then "uninstall <package>".
    ClickCell(*grid, CHN_AppM_MyCUG::kColUninstall, 1, 20, 20);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 1; }));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"你确定要卸载" + tag + L"-notes？", tag + L"-notes已经成功卸载。"}));
    std::vector<std::wstring> lines = AdbLines(L" uninstall ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"uninstall \"com.notes\""), std::wstring::npos) << lines[0];
    main.DestroyWindow();
}

// adb takes its time over an uninstall: the click returns at once, the grid
// rests and the busy indicator turns until adb has ended.
TEST_F(MainWindowPhone, AnUninstallRunsBesideTheWindow) {
    std::string prefix = WideToAnsi(tag) + "-";
    phone.Script("GAM_APP_INSTALL", InstalledReply({"maps"}, prefix));
    tools->Script(std::string(kPhoneOnUsb) + "when uninstall\noutput success.txt\ndelay 8000\nwhen *\n");
    CkorvessaDlg main;
    CMobileDlg* manager = OpenFromNavigation(main, IDC_NAV_APP_MANAGEMENT, 0);
    ASSERT_NE(manager, nullptr);
    CHN_AppM_MyCUG* grid = manager->InstalledGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 1 && ::IsWindowVisible(*grid); }));
    ASSERT_TRUE(PumpUntil([&] { return !manager->Worker().Busy(); }));

    // The grid takes the button's release as a message of its own.
    ClickCell(*grid, CHN_AppM_MyCUG::kColUninstall, 0, 20, 20);
    ASSERT_TRUE(PumpUntil([&] { return grid->Uninstalling(); })) << "the click came back while adb runs";
    EXPECT_FALSE(::IsWindowEnabled(*grid));
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(manager->BusyIndicator()) != FALSE; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return !AdbLines(L" uninstall ").empty(); }, 10000));
    EXPECT_EQ(grid->GetNumberRows(), 1);

    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 0; }, 60000));
    EXPECT_FALSE(grid->Uninstalling());
    EXPECT_TRUE(::IsWindowEnabled(*grid));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(manager->BusyIndicator()); }, 10000));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"你确定要卸载" + tag + L"-maps？", tag + L"-maps已经成功卸载。"}));
    main.DestroyWindow();
}

TEST_F(MainWindowPhone, UpdatableAppsUpgradeThroughADownloadTask) {
    std::string prefix = WideToAnsi(tag) + "-";
    phone.Script("GAM_APP_UPDATBL", UpdatableReply({"chess", "go"}, prefix));
    CkorvessaDlg main;
    CMobileDlg* manager = OpenFromNavigation(main, IDC_NAV_UPDATABLE_APPS, 1);
    ASSERT_NE(manager, nullptr);
    CanUpdate* grid = manager->UpdatableGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 2 && ::IsWindowVisible(*grid); }));
    EXPECT_EQ(main.PageHost().GetCurrentType(), kPageUpdatableApps);

    size_t before = g_activeRequests.size();
    std::wstring name = grid->Apps()[0].appName;
    ClickCell(*grid, CanUpdate::kColUpgrade, 0, 25, 20);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 1; }));
    EXPECT_EQ(g_activeRequests.size(), before + 1);
    EXPECT_EQ(grid->Apps()[0].packageName, L"com.go");
    // The row went with a word of what began and where it goes on.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CanUpdate::UpgradesStartedText({name}));
    EXPECT_NE(boxes[0].find(L"《" + name + L"》"), std::wstring::npos);
    main.DestroyWindow();
}

// "安装本地应用" shows the chosen package in the package installer, which
// installs it through adb and says how the install ended.
TEST_F(MainWindowPhone, InstallingALocalPackageShowsTheInstallerAndItsResult) {
    std::wstring apk = tools->dir + L"local game.apk";
    MakeZip(apk, {{"AndroidManifest.xml", "x"}});
    tools->File(L"badging.txt", "package: name='com.example.local' versionCode='3' versionName='3.1'\n"
                                "application: label='Local Run' icon='none.png'\n");
    tools->File(L"ok.txt", "Success\r\n");
    tools->Script("when d badging\noutput badging.txt\nwhen install -r\noutput ok.txt\n");
    CkorvessaDlg main;
    CMobileDlg* manager = OpenFromNavigation(main, IDC_NAV_APP_MANAGEMENT, 0);
    ASSERT_NE(manager, nullptr);
    ProgramPhone().adb->SetAaptPath(tools->aaptPath);
    ProgramPhone().adb->deviceConnected = true;
    std::vector<std::wstring> asked;
    PhoneManagerServices().chooseOpenFile = [&](HWND, const std::wstring& filter) {
        asked.push_back(filter);
        return apk;
    };
    // The installer runs modally on this thread; a watcher plays the user.
    std::atomic<bool> done{false};
    std::wstring label, status;
    std::thread user([&] {
        HWND dialog = nullptr;
        auto text = [&](int id) {
            wchar_t buffer[128] = {};
            ::GetDlgItemTextW(dialog, id, buffer, 128);
            return std::wstring(buffer);
        };
        auto wait = [](const std::function<bool()>& ready) {
            for (int i = 0; i < 600 && !ready(); ++i) ::Sleep(50);
            return ready();
        };
        if (wait([&] { return (dialog = ::FindWindowW(nullptr, L"安装应用")) != nullptr; }) &&
            wait([&] { return !text(IDC_APK_LABEL).empty(); })) {
            label = text(IDC_APK_LABEL);
            ::PostMessageW(::GetDlgItem(dialog, IDC_APK_INSTALL), BM_CLICK, 0, 0);
            wait([&] { return text(IDC_APK_STATUS) == apkInstaller::kSucceededText; });
            status = text(IDC_APK_STATUS);
            ::PostMessageW(::GetDlgItem(dialog, IDC_APK_CLOSE), BM_CLICK, 0, 0);
        }
        done = true;
    });
    ::PostMessageW(*manager, WM_COMMAND, IDC_MOBILE_INSTALL_LOCAL, 0);
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
    user.join();
    EXPECT_EQ(asked, std::vector<std::wstring>{L"文件类型(*.apk)|*.*||"});
    EXPECT_EQ(label, L"Local Run");
    EXPECT_EQ(status, apkInstaller::kSucceededText);
    std::vector<std::wstring> installs = AdbLines(L" install -r ");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_NE(installs[0].find(apk), std::wstring::npos);
    EXPECT_FALSE(ProgramPhone().installerOpen.IsOpen());
    main.DestroyWindow();
}

// The panel's links that it keeps hidden or disabled work when pressed: the
// connection guide without a phone, else their views and phone manager pages.
TEST_F(MainWindowPhone, MyPhoneLinksOpenTheGuideOrTheirViewsAndPages) {
    for (const char* code : {"PMV_MOB_MUSICES", "PMV_MOB_RINGING", "PMV_MOB_VEDIOES", "PMV_MOB_EBOOKES",
                             "SMS_MOB_SMSAGES", "SMS_MOB_CONTACT"})
        phone.Script(code, FakePhone::Frame("[]"));
    phone.Script("GET_PIC_NO_DATA", PictureList({}));
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    main.ShowWindow(SW_SHOW);
    TakeOverServices();
    int guides = 0;
    Services().runConnectionGuide = [&guides](HWND) { ++guides; };
    EXPECT_EQ(g_myPhoneDlg, nullptr);   // the panel is built when its view first shows
    main.ShowPhoneView(0);
    ASSERT_NE(g_myPhoneDlg, nullptr);
    HWND panel = g_myPhoneDlg->m_hWnd;
    auto press = [panel](int id) { ::SendMessageW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    auto panelShown = [&main] { return ::IsWindowVisible(main.MyPhoneView().m_hWnd) != FALSE; };
    auto hostShown = [&main] { return main.PageHost().IsWindowVisible() != FALSE; };

    ProgramPhone().link.connectionState = kNoPhone;
    for (int id = IDC_MP_MEDIA_FIRST; id <= IDC_MP_MEDIA_LAST; ++id) press(id);
    press(IDC_MP_CONNECT);
    EXPECT_EQ(guides, 9);

    ProgramPhone().link.connectionState = kPhoneLinked;
    // "连接手机" and the two store links switch to views that show neither area.
    for (int id : {IDC_MP_CONNECT, IDC_MP_SOFTWARE, IDC_MP_THEMES}) {
        main.ShowPhoneView(0);
        press(id);
        EXPECT_FALSE(panelShown() || hostShown()) << id;
    }
    main.ShowPhoneView(0);
    press(IDC_MP_MEDIA_FIRST + 1);   // the page host alone
    EXPECT_TRUE(hostShown() && !panelShown());

    CMobileDlg* manager = CMobileDlg::Instance(0);
    ASSERT_NE(manager, nullptr);
    struct Link { int id, page; };
    for (Link link : {Link{3006, kMobileAlbum}, Link{3008, kMobileMusic}, Link{3009, kMobileRingtones},
                      Link{3010, kMobileVideos}, Link{3011, kMobileEBooks}}) {
        main.ShowPhoneView(0);
        main.PageHost().ShowPage(kPageHotPicks);
        press(link.id);
        EXPECT_EQ(manager->VisibleFlag(link.page), 1) << link.id;
        EXPECT_EQ(main.PageHost().GetCurrentType(), kPageAppManagement);
        EXPECT_TRUE(hostShown() && !panelShown() && manager->IsWindowVisible()) << link.id;
    }
    // Messages and contacts open their own window through the phone manager.
    auto contactsWindowOn = [](int view) {
        return g_msgPhoneNum && g_msgPhoneNum->IsWindowVisible() && g_msgPhoneNum->View() == view;
    };
    press(3013);
    EXPECT_TRUE(PumpUntil([&] { return contactsWindowOn(CMsgPhoneNum::kContacts); }));
    press(3012);
    EXPECT_TRUE(PumpUntil([&] { return contactsWindowOn(CMsgPhoneNum::kMessages); }));
    EXPECT_EQ(guides, 9);
    CloseContactsAndMessages();
    main.DestroyWindow();
    Services().runConnectionGuide = nullptr;
}

// The my-phone view is made a part a message. Asked to show before it is
// whole (a phone linked as the program starts), it shows once it is: never
// without its buttons and cards or its six facts' fields.
TEST_F(MainWindowPhone, TheMyPhoneViewShowsOnlyWhole) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    main.ShowWindow(SW_SHOW);
    TakeOverServices();
    ProgramPhone().link.connectionState = kPhoneLinked;
    main.ShowPhoneView(0);
    ASSERT_NE(g_myPhoneDlg, nullptr);
    HWND panel = g_myPhoneDlg->m_hWnd;
    auto whole = [panel] {
        for (int id : {IDC_MP_SAVE_CAPTURE, IDC_MP_RECAPTURE, IDC_MP_APP_MANAGEMENT, IDC_MP_UPDATABLE_APPS,
                       IDC_MP_ONLINE_GAMES, IDC_MP_SINGLE_PLAYER, IDC_MP_GIFT_PACKS, IDC_MP_MODEL, IDC_MP_SYSTEM,
                       IDC_MP_ROOT, IDC_MP_CPU, IDC_MP_MEMORY, IDC_MP_BATTERY}) {
            HWND part = ::GetDlgItem(panel, id);
            if (!part || !(::GetWindowLongW(part, GWL_STYLE) & WS_VISIBLE)) return false;
        }
        return true;
    };
    bool shownInPart = false;
    auto shown = [&] {
        bool visible = ::IsWindowVisible(panel) != FALSE;
        shownInPart = shownInPart || (visible && !whole());
        return visible;
    };
    EXPECT_TRUE(PumpUntil(shown)) << "the view never showed";
    EXPECT_FALSE(shownInPart) << "the view showed before it was whole";
    EXPECT_TRUE(whole());
    main.DestroyWindow();
}

TEST_F(MainWindowPhone, ShowDisconnectedEmptiesThePanelsDeviceFacts) {
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame(
        R"({"model":"M1","cpu":"c8","system_version":"4.4","ram":"2G","root":"no","battery":"50%","romAll":8000,"romUse":10})"));
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    TakeOverServices();
    ProgramPhone().link.connectionState = kPhoneLinked;
    ASSERT_TRUE(FetchLinkedPhoneFacts());
    main.ShowPhoneView(0);
    ASSERT_NE(g_myPhoneDlg, nullptr);
    g_myPhoneDlg->RefreshStorage();
    // The facts' fields are made a few messages after the view.
    ASSERT_TRUE(PumpUntil([] { return g_myPhoneDlg->Fact(IDC_MP_MODEL) == L"M1"; }));
    // The view, hidden by then, is emptied a message later by the program's
    // refresh of it, the one slot of the main window's that this takes.
    MainServices kept = Services();
    InstallMainServices();
    kept.refreshMyPhoneView = Services().refreshMyPhoneView;
    Services() = kept;
    PhoneConnection::ShowDisconnected(main.m_hWnd);
    EXPECT_EQ(ProgramPhone().link.connectionState.load(), kNoPhone);
    PumpUntil([] { return g_myPhoneDlg->Fact(IDC_MP_MODEL).empty(); });
    for (int id = IDC_MP_MODEL; id <= IDC_MP_BATTERY; ++id) EXPECT_EQ(g_myPhoneDlg->Fact(id), L"") << id;
    main.DestroyWindow();
}

// The install step's boxes come one at a time over the main window: words
// told while one is up wait for it, the same words twice show once, and a
// failure joins the failure box.
TEST_F(MainWindowPhone, InstallBoxesComeOneAtATime) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    HWND owner = main.m_hWnd;
    WorkerBoxes::Tell(owner, L"first words");
    WorkerBoxes::Tell(owner, L"first words");
    WorkerBoxes::Tell(owner, L"second words");
    CInstallNoticeDlg::Post(owner, L"Chess", L"设备未连接");
    CInstallNoticeDlg::Post(owner, L"Go", L"设备未连接");
    // A user closes each box as it comes, noting how many were up at once.
    std::atomic<bool> done{false};
    std::vector<std::wstring> seen;
    size_t mostAtOnce = 0;
    // The boxes over the main window (itself a dialog of the same class).
    auto boxesUp = [owner] {
        std::vector<HWND> boxes;
        for (HWND w : uiprobe::TopWindows(::GetCurrentProcessId(), L"#32770"))
            if (::GetWindow(w, GW_OWNER) == owner) boxes.push_back(w);
        return boxes;
    };
    std::thread user([&] {
        for (int i = 0; i < 1200 && seen.size() < 3; ++i, ::Sleep(50)) {
            std::vector<HWND> boxes = boxesUp();
            mostAtOnce = std::max(mostAtOnce, boxes.size());
            if (boxes.size() != 1) continue;
            HWND notice = ::GetDlgItem(boxes[0], IDC_NOTICE_TEXT);
            std::wstring text = notice ? uiprobe::Describe(notice).text : uiprobe::MessageText(boxes[0]);
            if (text.empty()) continue;
            if (notice && text.find(L"《Go》") == std::wstring::npos) continue;   // the second failure is still coming
            seen.push_back(text);
            ::Sleep(300);   // time for a wrongly stacked box to show
            mostAtOnce = std::max(mostAtOnce, boxesUp().size());
            uiprobe::PressId(boxes[0], IDOK);
        }
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 90000));
    user.join();
    EXPECT_EQ(mostAtOnce, 1u);
    // In the order told; the failure told while the failure box waited joined it.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"first words", L"second words",
                                               L"安装失败，设备未连接：《Chess》、《Go》"}));
    main.DestroyWindow();
}

namespace {

// The dialogs over the main window's own (the main window is itself a
// dialog) that are owned by `owner`.
std::vector<HWND> DialogsOwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (HWND w : uiprobe::TopWindows(::GetCurrentProcessId(), L"#32770"))
        if (::GetWindow(w, GW_OWNER) == owner) owned.push_back(w);
    return owned;
}

} // namespace

// A box never lies over an open dialog: the install step's boxes and the
// update question wait while a modal dialog runs over the main window (the
// close reminder) or a dialog of the program stands open beside it (the
// emulator's), and come once it has closed, owned by the main window.
TEST_F(MainWindowPhone, BoxesWaitWhileADialogIsOpen) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    main.ShowWindow(SW_SHOW);
    HWND owner = main.m_hWnd;
    struct Open {
        const char* name;
        bool modal;   // owned by the main window, which it disables
    } opens[] = {{"a modal dialog", true}, {"a dialog of its own", false}};
    for (const Open& open : opens) {
        SCOPED_TRACE(open.name);
        CCloseRemindDlg dialog(open.modal ? &main : nullptr);
        ASSERT_TRUE(dialog.Create(IDD_CLOSE_REMIND, open.modal ? &main : nullptr));
        dialog.ShowWindow(SW_SHOW);
        if (open.modal) ::EnableWindow(owner, FALSE);
        CInstallNoticeDlg::Post(owner, L"Chess", L"设备未连接");
        WorkerBoxes::Tell(owner, L"waiting words");
        // The update question is not asked meanwhile: the worker asks again later.
        std::atomic<int> asked{-1};
        std::thread worker([&] { asked = CAutoUpdater().ask(owner, L"升级包可更新.现在更新？") ? 1 : 0; });
        Pump(2000);
        EXPECT_TRUE(DialogsOwnedBy(owner).empty() || DialogsOwnedBy(owner) == std::vector<HWND>{dialog.m_hWnd});
        EXPECT_TRUE(DialogsOwnedBy(dialog.m_hWnd).empty());
        EXPECT_EQ(asked.load(), -1);

        if (open.modal) ::EnableWindow(owner, TRUE);
        dialog.DestroyWindow();
        // Now each comes in turn over the main window; the user answers yes.
        std::atomic<bool> done{false};
        std::vector<std::wstring> seen;
        std::thread user([&] {
            for (int i = 0; i < 1200 && seen.size() < 3; ++i, ::Sleep(50)) {
                std::vector<HWND> boxes = DialogsOwnedBy(owner);
                if (boxes.size() != 1) continue;
                HWND notice = ::GetDlgItem(boxes[0], IDC_NOTICE_TEXT);
                std::wstring text = notice ? uiprobe::Describe(notice).text : uiprobe::MessageText(boxes[0]);
                if (text.empty()) continue;
                seen.push_back(text);
                uiprobe::PressId(boxes[0], ::GetDlgItem(boxes[0], IDYES) ? IDYES : IDOK);
                ::Sleep(300);
            }
            done = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load() && asked.load() != -1; }, 90000));
        user.join();
        worker.join();
        // In the order raised: one road for all of them.
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"安装失败，设备未连接：《Chess》", L"waiting words",
                                                   L"升级包可更新.现在更新？"}));
        EXPECT_EQ(asked.load(), 1);
    }
    main.DestroyWindow();
}

// A phone linked while a box is up runs its link dialog once the box has
// been answered, not over it.
TEST_F(MainWindowPhone, TheLinkDialogWaitsForTheBoxUp) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    main.ShowWindow(SW_SHOW);
    HWND owner = main.m_hWnd;
    std::atomic<bool> boxUp{false};
    bool ran = false, ranOverTheBox = false;
    auto linked = Services().phoneLinked;
    Services().phoneLinked = [&](HWND) {
        ran = true;
        ranOverTheBox = !DialogsOwnedBy(owner).empty();
    };
    WorkerBoxes::Tell(owner, L"words up");
    std::thread user([&] {
        HWND box = nullptr;
        for (int i = 0; i < 1200 && !box; ++i, ::Sleep(50))
            if (std::vector<HWND> boxes = DialogsOwnedBy(owner); boxes.size() == 1) box = boxes[0];
        boxUp = box != nullptr;
        if (!box) return;
        ::PostMessageW(owner, WM_PHONE_LINKED, 0, 0);
        ::Sleep(1000);   // the message has been handled by then
        uiprobe::PressId(box, IDOK);
    });
    EXPECT_TRUE(PumpUntil([&] { return ran; }, 90000));
    user.join();
    Services().phoneLinked = linked;
    EXPECT_TRUE(boxUp.load());
    EXPECT_FALSE(ranOverTheBox) << "the link dialog ran over the box";
    main.DestroyWindow();
}
