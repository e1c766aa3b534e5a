// The phone manager window with its page worker against the fake phone:
// pages load once and again after a refresh, a failed load says so, the
// busy indicator follows its own window, threads end with the window, and
// the album's thumbnails and exports, the contacts and messages window.
#include <thread>
#include "ContactsWindow.h"
#include "FileUtil.h"
#include "MobileDlg.h"
#include "MobileFixture.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneCache.h"
#include "PhoneLock.h"
#include "PhoneManagerRes.h"
#include "PhoneNumGrid.h"
#include "PhoneSession.h"
#include "PhoneTexts.h"
#include "MyPhoneResource.h"
#include "TextConvert.h"

namespace {

// A plain top-level window that hosts the phone manager.
class HostWindow : public CWnd {
public:
    HostWindow() { CreateEx(0, nullptr, L"phone manager test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 900, 700}, nullptr, 0); }
    ~HostWindow() override { DestroyWindow(); }
};

class MobileWindow : public MobileFixture {
protected:
    void SetUp() override {
        MobileFixture::SetUp();
        prefix = WideToAnsi(tag) + "-";
    }
    CMobileDlg* Open(int mode) {
        CMobileDlg* window = CreatePhoneManager(mode, &host);
        if (window) window->ShowWindow(SW_SHOW);
        return window;
    }
    bool Visible(HWND window) const { return window && ::IsWindowVisible(window); }

    HostWindow host;
    std::string prefix;
};

} // namespace

TEST_F(MobileWindow, InstalledAppsLoadOnceAndAgainAfterARefresh) {
    phone.Script("GAM_APP_INSTALL", InstalledReply({"alpha", "beta", "gamma"}, prefix));
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CMobileDlg::Instance(0), window);
    EXPECT_EQ(window->OnShowInstalledApps(), 1);
    CHN_AppM_MyCUG* grid = window->InstalledGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 3 && Visible(grid->m_hWnd); }));
    EXPECT_EQ(window->LoadedFlag(kMobileInstalled), 1);
    EXPECT_EQ(grid->QuickGetText(CHN_AppM_MyCUG::kColName, 0), Utf8ToWide(prefix) + L"alpha");
    // Each icon came from the phone into the program folder's cache.
    EXPECT_TRUE(FileExists(ProgramPath(grid->Apps()[2].iconPath)));
    EXPECT_NE(grid->GetCellPtr(CHN_AppM_MyCUG::kColIcon, 2)->m_bitmap, nullptr);
    // The toolbar of page 0 only.
    EXPECT_TRUE(Visible(window->GetDlgItem(IDC_MOBILE_UNINSTALL)));
    EXPECT_FALSE(Visible(window->GetDlgItem(IDC_MOBILE_UPGRADE_TICKED)));

    window->OnShowInstalledApps();
    EXPECT_TRUE(PumpUntil([&] { return Visible(grid->m_hWnd) && !window->Worker().Busy(); }));
    Pump(200);
    EXPECT_EQ(Requests("GAM_APP_INSTALL"), 1);

    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_MOBILE_REFRESH_APPS, BN_CLICKED), 0);
    EXPECT_TRUE(PumpUntil([&] { return Requests("GAM_APP_INSTALL") == 2 && Visible(grid->m_hWnd); }));
    // The page list's last page, 11, hides nothing and loads nothing.
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_MOBILE_MANAGER, BN_CLICKED), 0);
    EXPECT_EQ(window->VisibleFlag(kMobileManager), 1);
    EXPECT_EQ(window->VisibleFlag(kMobileInstalled), 0);
    window->DestroyWindow();
    EXPECT_EQ(CMobileDlg::Instance(0), nullptr);
}

// The phone goes away while its apps are shown: both pages empty and say
// that no phone is linked; an uninstall or an upgrade says so too and asks
// neither adb nor the download manager.
TEST_F(MobileWindow, WithThePhoneGoneThePagesAreEmptyAndSaySo) {
    phone.Script("GAM_APP_INSTALL", InstalledReply({"alpha", "beta"}, prefix));
    phone.Script("GAM_APP_UPDATBL", UpdatableReply({"one"}, prefix));
    CMobileDlg* installed = Open(0);
    CMobileDlg* updatable = Open(1);
    ASSERT_TRUE(installed && updatable);
    installed->OnShowInstalledApps();
    updatable->OnShowUpdatableApps();
    CHN_AppM_MyCUG* apps = installed->InstalledGrid();
    CanUpdate* updates = updatable->UpdatableGrid();
    ASSERT_TRUE(PumpUntil([&] { return apps->GetNumberRows() == 2 && updates->GetNumberRows() == 1; }));

    ProgramPhone().link.Set(kNoPhone, false);   // unplugged
    CMobileDlg::PhoneLinkChanged();
    for (CMobileDlg* window : {installed, updatable}) {
        HWND notice = window->GetDlgItem(IDC_MOBILE_LOAD_FAILED);
        EXPECT_TRUE(Visible(notice));
        wchar_t text[128] = {};
        ::GetWindowTextW(notice, text, 128);
        EXPECT_EQ(std::wstring(text), kNoPhoneListText);
    }
    EXPECT_EQ(apps->GetNumberRows(), 0);
    EXPECT_EQ(updates->GetNumberRows(), 0);
    EXPECT_FALSE(Visible(apps->m_hWnd));

    // Rows a test puts back stand for a page drawn before the notice came.
    apps->Load({PhoneAppInfo{L"", L"Maps", L"1MB", L"phone", L"com.maps", L"1.0"}});
    updates->Load({UpdatableAppInfo{L"", L"Maps", L"1.0", L"2.0", L"1MB", L"http://d", L"http://i", L"m.apk", L"com.maps"}});
    boxes.clear();
    EXPECT_FALSE(apps->UninstallRow(0));
    EXPECT_FALSE(updates->Upgrade(0));
    Pump(300);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{kNoPhoneText, kNoPhoneText}));
    EXPECT_TRUE(AdbLines(L" uninstall ").empty());
    EXPECT_TRUE(downloads.empty());
    // A refresh with no phone asks nothing.
    int asked = Requests("GAM_APP_INSTALL");
    ::SendMessageW(*installed, WM_COMMAND, MAKEWPARAM(IDC_MOBILE_REFRESH_APPS, BN_CLICKED), 0);
    Pump(500);
    EXPECT_EQ(Requests("GAM_APP_INSTALL"), asked);
    installed->DestroyWindow();
    updatable->DestroyWindow();
}

// A phone linked anew: the page on show asks it for its apps at once, and
// shows this phone's apps, not the earlier one's.
TEST_F(MobileWindow, ANewlyLinkedPhoneIsAskedForItsAppsAtOnce) {
    phone.Script("GAM_APP_INSTALL", InstalledReply({"old"}, prefix));
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowInstalledApps();
    CHN_AppM_MyCUG* grid = window->InstalledGrid();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 1 && !window->Worker().Busy(); }));

    ProgramPhone().link.Set(kNoPhone, false);
    CMobileDlg::PhoneLinkChanged();
    phone.Script("GAM_APP_INSTALL", InstalledReply({"new1", "new2"}, prefix));
    ProgramPhone().link.Set(kPhoneLinked, false);
    CMobileDlg::PhoneLinkChanged();
    ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 2 && Visible(grid->m_hWnd); }));
    EXPECT_EQ(Requests("GAM_APP_INSTALL"), 2);
    EXPECT_EQ(grid->QuickGetText(CHN_AppM_MyCUG::kColName, 0), Utf8ToWide(prefix) + L"new1");
    EXPECT_FALSE(Visible(window->GetDlgItem(IDC_MOBILE_LOAD_FAILED)));
    window->DestroyWindow();
}

TEST_F(MobileWindow, AFailedLoadSaysSoAndIsAskedAgainAtTheNextShow) {
    phone.Script("GAM_APP_UPDATBL", FakePhone::Answer{"0000000", true});   // cut short
    CMobileDlg* window = Open(1);
    ASSERT_NE(window, nullptr);
    window->OnShowUpdatableApps();
    HWND notice = window->GetDlgItem(IDC_MOBILE_LOAD_FAILED);
    ASSERT_TRUE(PumpUntil([&] { return window->LoadFailed(kMobileUpdatable); }));
    EXPECT_TRUE(Visible(notice));
    EXPECT_FALSE(Visible(window->UpdatableGrid()->m_hWnd));
    EXPECT_EQ(window->LoadedFlag(kMobileUpdatable), 0);

    phone.Script("GAM_APP_UPDATBL", UpdatableReply({"one", "two"}, prefix));
    window->OnShowUpdatableApps();
    ASSERT_TRUE(PumpUntil([&] { return window->UpdatableGrid()->GetNumberRows() == 2; }));
    EXPECT_TRUE(PumpUntil([&] { return Visible(window->UpdatableGrid()->m_hWnd); }));
    EXPECT_FALSE(Visible(notice));
    EXPECT_EQ(window->UpdatableGrid()->Apps()[1].downloadUrl,
              L"http://m.example/index.php?m=index&a=download&aid=7&token=ttwo");

    // Its upgrade button hands the app to the download manager.
    window->UpdatableGrid()->Upgrade(0);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0][5], L"com.one");
    EXPECT_EQ(window->UpdatableGrid()->GetNumberRows(), 1);
    window->DestroyWindow();
}

// Both pages: the box that ticks every row follows the rows a refresh brings.
TEST_F(MobileWindow, ARefreshLeavesTheTickAllBoxClearWithItsNewRows) {
    phone.Script("GAM_APP_INSTALL", InstalledReply({"one", "two"}, prefix));
    phone.Script("GAM_APP_UPDATBL", UpdatableReply({"one", "two"}, prefix));
    struct Page { int mode, tickAll, refresh; const char* code; };
    for (Page page : {Page{0, IDC_MOBILE_TICK_INSTALLED, IDC_MOBILE_REFRESH_APPS, "GAM_APP_INSTALL"},
                      Page{1, IDC_MOBILE_TICK_UPDATABLE, IDC_MOBILE_REFRESH_UPDATES, "GAM_APP_UPDATBL"}}) {
        SCOPED_TRACE(page.mode);
        CMobileDlg* window = Open(page.mode);
        ASSERT_NE(window, nullptr);
        MyCug* grid = page.mode == 0 ? static_cast<MyCug*>(window->InstalledGrid())
                                     : static_cast<MyCug*>(window->UpdatableGrid());
        page.mode == 0 ? window->OnShowInstalledApps() : window->OnShowUpdatableApps();
        ASSERT_TRUE(PumpUntil([&] { return grid->GetNumberRows() == 2 && Visible(grid->m_hWnd); }));
        HWND box = window->GetDlgItem(page.tickAll);
        ::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(page.tickAll, BN_CLICKED), reinterpret_cast<LPARAM>(box));
        ASSERT_TRUE(grid->IsTicked(0) && grid->IsTicked(1));

        ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(page.refresh, BN_CLICKED), 0);
        ASSERT_TRUE(PumpUntil([&] {
            return Requests(page.code) == 2 && grid->GetNumberRows() == 2 && !grid->IsTicked(0) && !grid->IsTicked(1);
        }));
        EXPECT_EQ(::SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        window->DestroyWindow();
    }
}

TEST_F(MobileWindow, EachBusyIndicatorFollowsItsOwnWindow) {
    // A slow phone keeps both workers busy.
    phone.Script("GAM_APP_INSTALL", FakePhone::Answer{InstalledReply({"slow"}, prefix), false, false, 3000});
    phone.Script("PMV_MOB_MUSICES", FakePhone::Frame("[]"));
    CMobileDlg* installed = Open(0);
    CMobileDlg* updatable = Open(1);
    ASSERT_TRUE(installed && updatable);
    EXPECT_GT(installed->BusyIndicator().FrameCount(), 1);
    installed->ShowWindow(SW_HIDE);
    installed->OnShowInstalledApps();
    ASSERT_TRUE(PumpUntil([&] { return installed->Worker().Busy(); }));
    Pump(300);
    // The hidden window's indicator stays hidden, even though the other window shows.
    EXPECT_FALSE(Visible(installed->BusyIndicator().m_hWnd));
    EXPECT_FALSE(Visible(updatable->BusyIndicator().m_hWnd));
    installed->ShowWindow(SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return Visible(installed->BusyIndicator().m_hWnd); }, 20000));
    int frame = installed->BusyIndicator().CurrentFrame();
    EXPECT_TRUE(PumpUntil([&] { return installed->BusyIndicator().CurrentFrame() != frame; }, 20000));
    // The music page shows its list at once: the indicator of the load still running goes.
    installed->OnShowMusic();
    EXPECT_TRUE(PumpUntil([&] { return !Visible(installed->BusyIndicator().m_hWnd); }, 20000));
    EXPECT_EQ(Requests("PMV_MOB_MUSICES"), 0);
    installed->DestroyWindow();
    updatable->DestroyWindow();
}

namespace {

// Whether the window's timer runs, looked at without stopping it (it
// starts its period anew).
bool TimerRuns(HWND window, UINT_PTR id, UINT periodMs) {
    if (!::KillTimer(window, id)) return false;
    ::SetTimer(window, id, periodMs, nullptr);
    return true;
}

} // namespace

TEST_F(MobileWindow, TheBusyIndicatorAnimatesOnlyWhileItsWindowIsBusy) {
    phone.Script("GAM_APP_INSTALL", FakePhone::Answer{InstalledReply({"slow"}, prefix), false, false, 1500});
    CMobileDlg* installed = Open(0);
    CMobileDlg* updatable = Open(1);
    ASSERT_TRUE(installed && updatable);
    auto ticks = [](CMobileDlg* window) {
        return TimerRuns(window->BusyIndicator().m_hWnd, CWaitDlg::kFrameTimer, CWaitDlg::kFramePeriodMs);
    };
    Pump(300);
    EXPECT_FALSE(ticks(installed));
    EXPECT_FALSE(ticks(updatable));
    installed->OnShowInstalledApps();
    ASSERT_TRUE(PumpUntil([&] { return Visible(installed->BusyIndicator().m_hWnd); }, 20000));
    EXPECT_TRUE(ticks(installed));
    EXPECT_FALSE(ticks(updatable));
    // The load ends: the indicator goes and its timer with it (looked at
    // once it has had time to tick: a look sets the timer anew).
    ASSERT_TRUE(PumpUntil([&] { return installed->InstalledGrid()->GetNumberRows() == 1 && !installed->Worker().Busy(); }));
    Pump(1000);
    EXPECT_FALSE(Visible(installed->BusyIndicator().m_hWnd));
    EXPECT_FALSE(ticks(installed));
    installed->DestroyWindow();
    updatable->DestroyWindow();
}

TEST_F(MobileWindow, ClosingTheWindowStopsItsWorkerAndThumbnailThread) {
    phone.Script("GET_PIC_NO_DATA", PictureList({"a.jpg", "b.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", FakePhone::Answer{PicturePage("a.jpg", 2, RGB(10, 200, 10)), false, false, 400});
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowAlbum();
    ASSERT_TRUE(PumpUntil([&] { return window->ThumbnailThreadRunning(kMobileAlbum); }));
    ASSERT_TRUE(phone.WaitRequests(3, 30000));
    // The page is still fetching: the window goes, and its threads with it.
    window->DestroyWindow();
    size_t requests = phone.Requests().size();
    Pump(800);
    EXPECT_EQ(phone.Requests().size(), requests);
}

TEST_F(MobileWindow, AlbumThumbnailsArriveWhileShownAndThreeExportToOneFolder) {
    phone.Script("GET_PIC_NO_DATA", PictureList({"a.jpg", "b.jpg", "c.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("a.jpg", 2, RGB(200, 0, 0)));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("b.jpg", 2, RGB(0, 200, 0)));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("c.jpg", 1, RGB(0, 0, 200)));
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowAlbum();
    ASSERT_TRUE(PumpUntil([&] {
        ThumbnailGrid* grid = window->PictureGrid(kMobileAlbum);
        return grid && grid->ItemCount() == 3 && grid->StateOf(2) == ThumbnailGrid::kReal;
    }));
    ThumbnailGrid* grid = window->PictureGrid(kMobileAlbum);
    EXPECT_EQ(Requests("PMV_MOB_ALBUMES"), 3);   // the last page ends the run
    EXPECT_TRUE(PumpUntil([&] { return !window->ThumbnailThreadRunning(kMobileAlbum); }));
    EXPECT_EQ(window->LoadedFlag(kMobileAlbum), 2);
    EXPECT_TRUE(FileExists(ProgramPath(L"Cache\\pictures\\" + tag + L"\\b.png")));

    // A cancelled folder exports nothing; a chosen one takes all three.
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_ALBUM_TICK_ALL, BN_CLICKED), 0);
    ASSERT_EQ(grid->SelectedPhonePaths().size(), 3u);
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_ALBUM_EXPORT, BN_CLICKED), 0);
    EXPECT_EQ(saveAsked, std::vector<std::wstring>{L"a.jpg"});
    EXPECT_TRUE(AdbLines(L" pull ").empty());

    std::wstring folder = tools->dir + L"export\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    tools->File(L"picture.bin", "JPEG");
    tools->Script("when pull\ncopy picture.bin\n");
    saveChoice = folder + L"first.jpg";
    saveAsked.clear();
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_ALBUM_EXPORT, BN_CLICKED), 0);
    EXPECT_EQ(saveAsked.size(), 1u);
    std::vector<std::wstring> pulls = AdbLines(L" pull ");
    ASSERT_EQ(pulls.size(), 3u);
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"}) EXPECT_TRUE(FileExists(folder + name)) << name;
    EXPECT_NE(pulls[2].find(L"\"/sdcard/DCIM/c.jpg\" \"" + folder + L"c.jpg\""), std::wstring::npos) << pulls[2];
    window->DestroyWindow();
}

TEST_F(MobileWindow, AHiddenAlbumPageFetchesNoThumbnails) {
    phone.Script("GET_PIC_NO_DATA", PictureList({"a.jpg", "b.jpg", "c.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", FakePhone::Answer{PicturePage("a.jpg", 2, RGB(1, 2, 3)), false, false, 300});
    phone.Script("GAM_APP_INSTALL", InstalledReply({"x"}, prefix));
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowAlbum();
    ASSERT_TRUE(PumpUntil([&] { return Requests("PMV_MOB_ALBUMES") >= 1; }));
    window->OnShowInstalledApps();
    Pump(700);   // a page asked before the switch may still finish
    int asked = Requests("PMV_MOB_ALBUMES");
    Pump(1200);
    EXPECT_EQ(Requests("PMV_MOB_ALBUMES"), asked);
    EXPECT_TRUE(window->ThumbnailThreadRunning(kMobileAlbum));
    window->OnShowAlbum();
    EXPECT_TRUE(PumpUntil([&] { return Requests("PMV_MOB_ALBUMES") > asked; }));
    window->DestroyWindow();
}


// The phone's facts land after the album's load read the key (none yet)
// and before its result is applied: the page, told of the facts before it
// was noted as waiting for them, still loads the phone's album rather
// than saying that the facts are being read.
TEST_F(MobileWindow, FactsLandingBetweenALoadAndItsResultStillLoadThePage) {
    PhoneCacheInit(GetTempDir() + L"mobile-cache-" + tag + L".db");
    phone.Script("GET_PIC_NO_DATA", PictureList({"a.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("a.jpg", 1, RGB(200, 0, 0)));
    ProgramPhone().facts.Forget();   // linked, its facts on their way
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowAlbum();
    // The load's result (no key) waits in the queue, not yet applied: the
    // queue is looked at, not pumped.
    MSG waiting;
    DWORD start = ::GetTickCount();
    while (!::PeekMessageW(&waiting, window->m_hWnd, WM_MOBILE_PAGE_LOADED, WM_MOBILE_PAGE_LOADED, PM_NOREMOVE)) {
        ASSERT_LT(::GetTickCount() - start, 15000u) << "the album's load posted no result";
        ::Sleep(5);
    }
    PhoneKnown(tag);
    CMobileDlg::PhoneFactsChanged();
    HWND notice = window->GetDlgItem(IDC_MOBILE_LOAD_FAILED);
    EXPECT_TRUE(PumpUntil([&] {
        ThumbnailGrid* grid = window->PictureGrid(kMobileAlbum);
        return grid && grid->ItemCount() == 1 && grid->StateOf(0) == ThumbnailGrid::kReal;
    })) << "the page kept saying the facts are being read";
    EXPECT_FALSE(Visible(notice));
    window->DestroyWindow();
    PhoneCacheDb.close();
}
// A second phone links after the first was unplugged. Until its facts
// name it, its album shows nothing of the first phone's (neither its
// cached list nor its thumbnails) and says that the facts are being read;
// nothing is asked of the phone and nothing cached. Once they come, its own
// list shows and is kept under its own IMEI. A phone whose facts cannot be
// read gets a page that says so.
TEST_F(MobileWindow, AnotherPhonesAlbumWaitsForItsFactsAndShowsNothingOfTheFirst) {
    PhoneCacheInit(GetTempDir() + L"mobile-cache-" + tag + L".db");
    const std::wstring first = tag + L"A", second = tag + L"B";
    PhoneKnown(first);
    phone.Script("GET_PIC_NO_DATA", PictureList({"a.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("a.jpg", 1, RGB(200, 0, 0)));
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowAlbum();
    ASSERT_TRUE(PumpUntil([&] {
        ThumbnailGrid* grid = window->PictureGrid(kMobileAlbum);
        return grid && grid->ItemCount() == 1 && grid->StateOf(0) == ThumbnailGrid::kReal;
    }));
    const std::string firstCached = PhoneCacheLoad("photo", WideToAnsi(first));
    ASSERT_NE(firstCached, "");

    // Unplugged, as the main window ends a link; another phone links.
    ProgramPhone().link.Set(kNoPhone, false);
    g_phoneAgent.Close();
    ProgramPhone().facts.Forget();
    CMobileDlg::PhoneLinkChanged();
    phone.Script("GET_PIC_NO_DATA", PictureList({"b1.jpg", "b2.jpg"}));
    phone.Script("PMV_MOB_ALBUMES", PicturePage("b1.jpg", 1, RGB(0, 0, 200)));
    ProgramPhone().facts.Forget();
    ProgramPhone().link.Set(kPhoneLinked, false);
    CMobileDlg::PhoneLinkChanged();
    HWND notice = window->GetDlgItem(IDC_MOBILE_LOAD_FAILED);
    auto noticeText = [&] {
        wchar_t text[128] = {};
        ::GetWindowTextW(notice, text, 128);
        return Visible(notice) ? std::wstring(text) : std::wstring();
    };
    EXPECT_TRUE(PumpUntil([&] { return noticeText() == L"正在读取手机信息……"; }, 5000)) << WideToUtf8(noticeText());
    Pump(500);
    ThumbnailGrid* shown = window->PictureGrid(kMobileAlbum);
    EXPECT_TRUE(!shown || !Visible(::GetParent(shown->m_hWnd))) << "the first phone's album";
    EXPECT_EQ(Requests("GET_PIC_NO_DATA"), 1);
    EXPECT_EQ(PhoneCacheLoad("photo", WideToAnsi(first)), firstCached);

    // Its facts come.
    PhoneKnown(second);
    CMobileDlg::PhoneFactsChanged();
    ASSERT_TRUE(PumpUntil([&] {
        ThumbnailGrid* grid = window->PictureGrid(kMobileAlbum);
        return grid && grid->ItemCount() == 2 && grid->StateOf(0) == ThumbnailGrid::kReal;
    }));
    EXPECT_TRUE(Visible(::GetParent(window->PictureGrid(kMobileAlbum)->m_hWnd)));
    EXPECT_EQ(noticeText(), L"");
    EXPECT_EQ(PhoneCacheLoad("photo", WideToAnsi(first)), firstCached);
    EXPECT_NE(PhoneCacheLoad("photo", WideToAnsi(second)).find("b2.jpg"), std::string::npos);
    EXPECT_TRUE(FileExists(ProgramPath(L"Cache\\pictures\\" + second + L"\\b1.png")));
    EXPECT_FALSE(FileExists(ProgramPath(L"Cache\\pictures\\" + first + L"\\b1.png")));

    // A third phone whose facts cannot be read.
    ProgramPhone().link.Set(kNoPhone, false);
    g_phoneAgent.Close();
    ProgramPhone().facts.Forget();
    CMobileDlg::PhoneLinkChanged();
    ProgramPhone().link.Set(kPhoneLinked, false);
    ProgramPhone().facts.Unreadable(ProgramPhone().facts.Forget());
    CMobileDlg::PhoneLinkChanged();
    EXPECT_TRUE(PumpUntil([&] { return noticeText() == L"未能读取手机信息，无法列出此页。请重新连接手机后重试。"; }, 5000))
        << WideToUtf8(noticeText());
    EXPECT_EQ(window->PictureGrid(kMobileAlbum), nullptr);
    EXPECT_EQ(Requests("GET_PIC_NO_DATA"), 2);
    window->DestroyWindow();
    PhoneCacheDb.close();
}

TEST_F(MobileWindow, MusicShowsTheCachedListThenTheLiveOne) {
    PhoneCacheInit(GetTempDir() + L"mobile-cache-" + tag + L".db");
    PhoneCacheStore("music", WideToAnsi(tag),
                    R"([{"title":"Old","time":"1:00","artname":"A","album":"B","size":"1MB","addtime":"t","url":"/sdcard/old.mp3"}])");
    phone.Script("PMV_MOB_MUSICES",
                 FakePhone::Answer{FakePhone::Frame(R"([{"title":"New1","url":"/sdcard/n1.mp3"},{"title":"New2","url":"/sdcard/n2.mp3"}])"),
                                   false, false, 1500});   // after the cached list, within the agent's time-out
    CMobileDlg* window = Open(0);
    ASSERT_NE(window, nullptr);
    window->OnShowMusic();
    ASSERT_TRUE(PumpUntil([&] { return window->ListGrid(kMobileMusic) != nullptr; }));
    EXPECT_EQ(window->ListGrid(kMobileMusic)->GetNumberRows(), 1);
    EXPECT_EQ(window->ListGrid(kMobileMusic)->QuickGetText(2, 0), L"Old");
    ASSERT_TRUE(PumpUntil([&] { return window->ListGrid(kMobileMusic)->GetNumberRows() == 2; }));
    MediaListGrid* grid = window->ListGrid(kMobileMusic);
    EXPECT_TRUE(Visible(::GetParent(grid->m_hWnd)));
    EXPECT_EQ(::GetDlgCtrlID(::GetParent(grid->m_hWnd)), 25555);

    // Set as ringtone and delete go to the phone with the ticked paths.
    grid->SetTick(1, true);
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_MUSIC_SET_RING, BN_CLICKED), 0);
    ::SendMessageW(*window, WM_COMMAND, MAKEWPARAM(IDC_MUSIC_DELETE, BN_CLICKED), 0);
    ASSERT_TRUE(phone.WaitRequests(3, 30000));
    std::vector<FakePhone::Request> requests = phone.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[requests.size() - 2].code, "SET_MOB_RINGMSC");
    EXPECT_NE(requests.back().body.find("/sdcard/n2.mp3"), std::string::npos) << requests.back().body;
    window->DestroyWindow();
    PhoneCacheDb.close();
}

namespace {

class ContactsAndMessages : public MobileWindow {
protected:
    void SetUp() override {
        MobileWindow::SetUp();
        phone.Script("SMS_MOB_SMSAGES", FakePhone::Frame(
            R"([{"name":"Ann","count":2,"phoneNum":"10086","originalMsg":["hi","ok"],"time":["t1","t2"],"whoSayFlag":[1,0]},)"
            R"({"name":"Bo","count":1,"phoneNum":"13800000000","originalMsg":["yo"],"time":["t"],"whoSayFlag":[1]}])"));
        phone.Script("SMS_MOB_CONTACT", FakePhone::Frame(
            R"([{"name":"A","pos":1,"groupName":["g1"],"phoneNum":["111"],"groupInfo":[]}])"));
        manager = Open(0);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        CloseContactsAndMessages();
        if (CMobileDlg::Instance(0)) CMobileDlg::Instance(0)->DestroyWindow();
        MobileWindow::TearDown();
    }
    static void Press(HWND window, int id) { ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The window is up on the view with the number of rows in its list.
    static bool Shows(int view, int rows) {
        CMsgPhoneNum* window = g_msgPhoneNum;
        if (!window || !window->IsWindowVisible() || window->View() != view) return false;
        return view == CMsgPhoneNum::kMessages ? window->ConversationList().Count() == rows
                                               : window->ContactGrid()->GetNumberRows() == rows;
    }

    CMobileDlg* manager = nullptr;
};

} // namespace

// The window's tabs, refresh buttons and sent messages all go through the
// first phone manager window, which loads on its worker and hands the lists over.
TEST_F(ContactsAndMessages, TabsRefreshesAndASentMessageGoThroughThePhoneManager) {
    Press(*manager, IDC_MOBILE_SMS);
    ASSERT_TRUE(PumpUntil([] { return Shows(CMsgPhoneNum::kMessages, 2); }));
    EXPECT_EQ(manager->LoadedFlag(kMobileSms), 1);
    HWND window = g_msgPhoneNum->m_hWnd;

    Press(window, IDC_MSG_CONTACTS_TAB);
    ASSERT_TRUE(PumpUntil([] { return Shows(CMsgPhoneNum::kContacts, 1); }));
    // Back to the messages: loaded already, shown at once without asking the phone.
    Press(window, IDC_MSG_SMS_TAB);
    EXPECT_TRUE(Shows(CMsgPhoneNum::kMessages, 2));
    EXPECT_EQ(g_msgPhoneNum->m_hWnd, window);

    // The refresh buttons ask the phone again.
    phone.Script("SMS_MOB_SMSAGES", FakePhone::Frame(R"([{"name":"Cy","count":1,"phoneNum":"1","originalMsg":["x"],"time":["t"],"whoSayFlag":[1]}])"));
    Press(window, IDC_MSG_SMS_REFRESH);
    ASSERT_TRUE(PumpUntil([&] { return Requests("SMS_MOB_SMSAGES") == 2 && Shows(CMsgPhoneNum::kMessages, 1); }));
    phone.Script("SMS_MOB_CONTACT", FakePhone::Frame("[]"));
    Press(window, IDC_MSG_CONTACT_REFRESH);
    ASSERT_TRUE(PumpUntil([&] { return Requests("SMS_MOB_CONTACT") == 2 && Shows(CMsgPhoneNum::kContacts, 0); }));
    Press(window, IDC_MSG_SMS_TAB);
    ASSERT_TRUE(Shows(CMsgPhoneNum::kMessages, 1));

    // The message goes out on a worker: the window answers while another
    // exchange holds the phone, and shows the conversations again after.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        PhoneLockGuard hold;
        ::SetEvent(held);
        ::WaitForSingleObject(release, 20000);
    });
    ::WaitForSingleObject(held, 20000);
    ::SetDlgItemTextW(window, IDC_MSG_INPUT, L"see you");
    Press(window, IDC_MSG_SEND);
    EXPECT_TRUE(g_msgPhoneNum->Sending());
    EXPECT_TRUE(PumpUntil([] { return ::IsWindowVisible(g_msgPhoneNum->BusyIndicator().m_hWnd) != FALSE; }, 20000));
    EXPECT_EQ(Requests("SMS_MOB_SENDMSG"), 0);
    ::SetEvent(release);
    holder.join();
    ::CloseHandle(release);
    ::CloseHandle(held);
    ASSERT_TRUE(PumpUntil([] { return !g_msgPhoneNum->Sending(); }));
    EXPECT_EQ(Requests("SMS_MOB_SENDMSG"), 1);
    EXPECT_EQ(phone.Requests().back().body, "{\"content\":\"see you\",\"phoneNum\":[\"1\"]}\n");
    EXPECT_TRUE(Shows(CMsgPhoneNum::kMessages, 1));
    EXPECT_EQ(Requests("SMS_MOB_SMSAGES"), 2);   // shown as loaded, not asked again
    EXPECT_TRUE(PumpUntil([] { return !::IsWindowVisible(g_msgPhoneNum->BusyIndicator().m_hWnd); }, 20000));
}

TEST_F(ContactsAndMessages, ContactsFirstAndANewManagerClosesTheWindow) {
    Press(*manager, IDC_MOBILE_CONTACTS);
    ASSERT_TRUE(PumpUntil([] { return Shows(CMsgPhoneNum::kContacts, 1); }));
    EXPECT_EQ(Requests("SMS_MOB_SMSAGES"), 0);
    // Hidden by its close button, opened again as it was.
    Press(g_msgPhoneNum->m_hWnd, IDC_MSG_CLOSE);
    EXPECT_FALSE(g_msgPhoneNum->IsWindowVisible());
    Press(*manager, IDC_MOBILE_CONTACTS);
    EXPECT_TRUE(Shows(CMsgPhoneNum::kContacts, 1));
    EXPECT_EQ(Requests("SMS_MOB_CONTACT"), 1);

    // A phone manager that starts forgets the window of the one before.
    manager->DestroyWindow();
    manager = Open(0);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(g_msgPhoneNum, nullptr);
}
