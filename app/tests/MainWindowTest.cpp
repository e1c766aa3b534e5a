// The real program under the display: its start-up, navigation, tray icon,
// close button and exit, observed through its windows and its files.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <algorithm>
#include <cstdlib>
#include "CloseRemindDlg.h"
#include "ContentHost.h"
#include "DownloadListWindow.h"
#include "DownloadRecords.h"
#include "FileVersion.h"
#include "MainMessages.h"
#include "PhoneCache.h"
#include "ProgramUnderTest.h"
#include "StorePagesRes.h"
#include "TestProcess.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

// The first visible dialog of the program other than its main window (the
// close reminder, a question box).
HWND WaitForBox(const ProgramUnderTest& program, DWORD timeoutMs = 20000) {
    return uiprobe::WaitForDialog(program.ProcessId(), timeoutMs, [&](HWND d) { return d != program.Main(); });
}

// No box is up now (one that a finished handler would have shown is there by then).
bool NoBox(const ProgramUnderTest& program) { return !WaitForBox(program, 0); }

// Presses a radio button of a dialog and waits until it is the one checked.
bool Choose(HWND dialog, int id) {
    uiprobe::PressId(dialog, id);
    return WaitUntil([&] {
        auto radio = uiprobe::Child(dialog, id);
        return radio && radio->checked;
    }, 20000);
}

HANDLE StartWaiting(const std::wstring& exe) { return StartProcess(exe, L"wait", CREATE_NO_WINDOW); }

bool Ended(HANDLE process, DWORD ms = 10000) { return ::WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

void EndAndClose(HANDLE process) {
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, 10000);
    ::CloseHandle(process);
}

// The shared Wine session's notification area; while it is gone (its
// explorer restarting) no program can show an icon.
bool NotificationArea() { return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

// Does the notification area hold an icon of this window (id 0)?
bool HasTrayIcon(HWND window, const std::wstring& tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = window;
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip));
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Is the box centred on the window (within a pixel)?
bool CentredOn(HWND box, HWND window) {
    RECT b{}, w{};
    ::GetWindowRect(box, &b);
    ::GetWindowRect(window, &w);
    return std::abs((b.left + b.right) - (w.left + w.right)) <= 2 && std::abs((b.top + b.bottom) - (w.top + w.bottom)) <= 2;
}

std::wstring Title(HWND window) {
    wchar_t text[128] = {};
    ::GetWindowTextW(window, text, 128);
    return text;
}

bool LitAlone(const ProgramUnderTest& program, int id) {
    return WaitUntil([&] { return program.LitNavButtons() == std::vector<int>{id}; }, 10000);
}

HWND PageHostItem(const ProgramUnderTest& program, int id) { return ::GetDlgItem(program.Control(IDC_CONTENT_HOST), id); }

// Clicks along the page host's tab strip, left to right, until another page shows.
bool ClickOtherTab(const ProgramUnderTest& program) {
    HWND tabs = PageHostItem(program, IDC_TAB_STRIP), before = program.ShownTabPage();
    for (int x = 4; x < 530; x += 8) {
        for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP})
            ::SendMessageTimeoutW(tabs, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, 15),
                                  SMTO_ABORTIFHUNG, 5000, nullptr);
        if (program.ShownTabPage() != before) return true;
    }
    return false;
}

// Types the keyword into the search field and clicks the search picture.
void Search(const ProgramUnderTest& program, const wchar_t* keyword) {
    ::SendMessageW(PageHostItem(program, IDC_SEARCH_FIELD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyword));
    uiprobe::ClickAt(PageHostItem(program, IDC_SEARCH_PICTURE));
}

// The program's visible dialogs and boxes besides its main window.
std::vector<HWND> OpenDialogs(const ProgramUnderTest& program) {
    std::vector<HWND> open = uiprobe::TopWindows(program.ProcessId(), L"#32770");
    open.erase(std::remove(open.begin(), open.end(), program.Main()), open.end());
    return open;
}

HWND SettingsDialog(const ProgramUnderTest& program, DWORD timeoutMs) {
    return uiprobe::WaitForDialog(program.ProcessId(), timeoutMs,
                                  [](HWND d) { return ::GetDlgItem(d, IDC_SETTING_OK) != nullptr; });
}

} // namespace

TEST(MainWindow, StartsWithItsDatabasesFirstPageAndTrayIcon) {
    ProgramUnderTest program(L"start");
    ASSERT_TRUE(program.Start());
    HWND main = program.Main();
    // The name directly followed by the program file's version.
    std::wstring version = FileVersionText(program.Exe());
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(Title(main), L"tesselar手游助手" + version);
    // Opens in the middle of the work area (its corner stays on it).
    RECT work{}, window{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(main, &window);
    int width = window.right - window.left, height = window.bottom - window.top;
    EXPECT_EQ(window.left, std::max<LONG>(work.left, work.left + (work.right - work.left - width) / 2));
    EXPECT_EQ(window.top, std::max<LONG>(work.top, work.top + (work.bottom - work.top - height) / 2));
    EXPECT_EQ(program.LitNavButtons(), std::vector<int>{IDC_NAV_HOT_PICKS});
    EXPECT_EQ(program.ShownPage(), kPageHotPicks) << uiprobe::Dump(main);
    EXPECT_FALSE(program.Visible(IDC_MY_PHONE_VIEW));
    // The phone section of the column comes with a phone.
    for (int phoneSection : {IDC_HEADER_PHONE, IDC_PHONE_SECTION, IDC_NAV_APP_MANAGEMENT, IDC_NAV_UPDATABLE_APPS})
        EXPECT_FALSE(program.Visible(phoneSection)) << phoneSection;
    auto host = uiprobe::Child(main, IDC_CONTENT_HOST);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->rect.left, 162);
    EXPECT_EQ(host->rect.top, 39);
    if (NotificationArea()) {
        EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(main, Title(main)); }, 10000));
    }

    // MMData.db comes with its nine tables once the window shows.
    auto cacheMade = [&] {
        if (::GetFileAttributesW((program.Dir() + L"MMData.db").c_str()) == INVALID_FILE_ATTRIBUTES) return false;
        try {
            CppSQLite3DB cache;
            cache.open(program.Dir() + L"MMData.db");
            for (const char* table : PhoneCacheTableNames)
                if (!cache.tableExists(table)) return false;
            return true;
        } catch (const CppSQLite3Exception&) {
            return false;   // the program holds it while it makes the tables
        }
    };
    EXPECT_TRUE(WaitUntil(cacheMade, 10000));
}

// Each navigation item shows its page with only its own button lit; the
// download manager shows the download lists and is then the one lit; my gift
// packs without a login asks for one, and a cancelled login changes nothing.
TEST(MainWindow, EveryNavigationItemShowsItsPageWithOnlyItsButtonLit) {
    ProgramUnderTest program(L"nav");
    ASSERT_TRUE(program.Start());
    struct Case { int control; int page; int lit; bool cancelLogin = false; };
    const Case cases[] = {
        {IDC_NAV_TENCENT_GAMES, kPageTencentGames, IDC_NAV_TENCENT_GAMES},
        {IDC_NAV_ONLINE_GAMES, kPageOnlineGames, IDC_NAV_ONLINE_GAMES},
        {IDC_NAV_SINGLE_PLAYER, kPageSinglePlayerGames, IDC_NAV_SINGLE_PLAYER},
        {IDC_NAV_COMMON_SOFTWARE, kPageCommonSoftware, IDC_NAV_COMMON_SOFTWARE},
        {IDC_NAV_GIFT_PACKS, kPageGameGiftPacks, IDC_NAV_GIFT_PACKS},
        {IDC_NAV_MY_GAMES, kPageMyGames, IDC_NAV_MY_GAMES},
        {IDC_NAV_MY_GIFT_PACKS, kPageMyGames, IDC_NAV_MY_GAMES, true},
        {IDC_DOWNLOAD_MANAGER, kPageDownloadLists, IDC_DOWNLOAD_MANAGER},
        {IDC_NAV_MY_GIFT_PACKS, kPageDownloadLists, IDC_DOWNLOAD_MANAGER, true},
        {IDC_NAV_HOT_PICKS, kPageHotPicks, IDC_NAV_HOT_PICKS},
        {IDC_NAV_HOT_PICKS, kPageHotPicks, IDC_NAV_HOT_PICKS},     // again: still lit
        {IDC_NAV_APP_MANAGEMENT, kPageAppManagement, IDC_NAV_APP_MANAGEMENT},
        {IDC_NAV_UPDATABLE_APPS, kPageUpdatableApps, IDC_NAV_UPDATABLE_APPS},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(program.Click(c.control));
        if (c.cancelLogin) {
            HWND login = uiprobe::WaitForDialog(program.ProcessId(), 10000,
                                                [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
            ASSERT_TRUE(login);
            ASSERT_TRUE(uiprobe::PressId(login, IDC_LOGIN_CLOSE));
        }
        EXPECT_TRUE(WaitUntil([&] { return program.ShownPage() == c.page; }, 10000))
            << c.control << "\n" << uiprobe::Dump(program.Control(IDC_CONTENT_HOST));
        EXPECT_TRUE(WaitUntil([&] { return program.LitNavButtons() == std::vector<int>{c.lit}; }, 20000))
            << c.control << "\n" << uiprobe::Dump(program.Main());
        // The page host shows a page of its own or the window attached to its slot.
        EXPECT_TRUE(program.ShownTabPage()) << c.control;
    }
    // The download manager's page is the active download list.
    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    ASSERT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageDownloadLists; }, 10000));
    EXPECT_TRUE(uiprobe::Child(program.ShownTabPage(), DownloadListWindow::kGridId[0]));
    EXPECT_EQ(program.DownloadListTasks(0), 0);
    EXPECT_EQ(program.DownloadListTasks(1), 0);
    // Enter and Escape do not close the window.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) uiprobe::Post(program.Main(), WM_KEYDOWN, key, 0);
    // A click posted after the keys: once its page shows, the keys have been handled.
    ASSERT_TRUE(program.Click(IDC_NAV_HOT_PICKS));
    EXPECT_TRUE(WaitUntil([&] { return !program.Running() || program.ShownPage() == kPageHotPicks; }, 20000));
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(::IsWindowVisible(program.Main()));
}

// Exactly one item of the column is lit, the one of the page shown,
// whichever control changed the page: a tab, a search (its results stand
// among the tabs of the page searched from), or a gift click whose login
// runs over the page the user came from. An empty search asks for a keyword
// and opens no tab.
TEST(MainWindow, TheLightFollowsThePageShownWhicheverControlChangedIt) {
    ProgramUnderTest program(L"light");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.Click(IDC_NAV_ONLINE_GAMES));
    ASSERT_TRUE(LitAlone(program, IDC_NAV_ONLINE_GAMES));
    HWND onlinePage = program.ShownTabPage();
    ASSERT_TRUE(ClickOtherTab(program));
    EXPECT_TRUE(LitAlone(program, IDC_NAV_SINGLE_PLAYER)) << "the single-player tab";
    ASSERT_TRUE(ClickOtherTab(program));
    EXPECT_EQ(program.ShownTabPage(), onlinePage);
    EXPECT_TRUE(LitAlone(program, IDC_NAV_ONLINE_GAMES)) << "back on the online tab";

    for (const wchar_t* nothing : {L"", L"   "}) {
        Search(program, nothing);
        HWND box = WaitForBox(program);
        ASSERT_TRUE(box);
        EXPECT_EQ(uiprobe::MessageText(box), L"请输入要搜索的关键字。");
        EXPECT_TRUE(CentredOn(box, program.Main()));
        uiprobe::PressId(box, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 10000));
        EXPECT_EQ(program.ShownTabPage(), onlinePage) << "no results tab";
    }
    Search(program, L"三国");
    EXPECT_TRUE(WaitUntil([&] { return ::GetDlgCtrlID(program.ShownTabPage()) == 9013; }, 10000)) << "the results";
    EXPECT_TRUE(LitAlone(program, IDC_NAV_ONLINE_GAMES));

    ASSERT_TRUE(program.Click(IDC_NAV_MY_GIFT_PACKS));
    HWND login = uiprobe::WaitForDialog(program.ProcessId(), 10000,
                                        [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
    ASSERT_TRUE(login);
    EXPECT_EQ(program.LitNavButtons(), std::vector<int>{IDC_NAV_ONLINE_GAMES}) << "while the login is open";
    ASSERT_TRUE(uiprobe::PressId(login, IDC_LOGIN_CLOSE));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(login); }, 10000));
    EXPECT_TRUE(LitAlone(program, IDC_NAV_ONLINE_GAMES));
}

// One dialog at a time: while the about box (or any dialog) is open over the
// main window, the tray menu's settings bring it forward instead of stacking
// the settings dialog on it.
TEST(MainWindow, TrayMenuOpensNoSecondDialogOverAnOpenOne) {
    ProgramUnderTest program(L"onedialog");
    ASSERT_TRUE(program.Start());
    HWND main = program.Main();
    uiprobe::Post(main, WM_COMMAND, ID_TRAY_ABOUT);
    HWND about = WaitForBox(program);
    ASSERT_TRUE(about);
    EXPECT_TRUE(WaitUntil([&] { return uiprobe::MessageText(about).rfind(Title(main) + L"\r\n", 0) == 0; }, 10000))
        << "the about box names the program as its title does: " << WideToUtf8(uiprobe::MessageText(about));
    uiprobe::Post(main, WM_COMMAND, ID_TRAY_SETTINGS);
    uiprobe::Post(main, WM_COMMAND, ID_TRAY_ABOUT);
    EXPECT_FALSE(SettingsDialog(program, 3000));
    EXPECT_EQ(OpenDialogs(program), std::vector<HWND>{about});
    uiprobe::PressId(about, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(about); }, 10000));
    // Alone, the settings open.
    uiprobe::Post(main, WM_COMMAND, ID_TRAY_SETTINGS);
    HWND settings = SettingsDialog(program, 20000);
    ASSERT_TRUE(settings);
    uiprobe::Post(main, WM_COMMAND, ID_TRAY_ABOUT);
    ::Sleep(1500);
    EXPECT_EQ(OpenDialogs(program), std::vector<HWND>{settings});
    uiprobe::PressId(settings, IDC_SETTING_CANCEL);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(settings); }, 10000));
}

// The tray menu's exit: records left downloading or installing are repaired,
// the program's own adb is ended (another adb.exe is not), the tray icon
// goes, and the exit code is 0.
TEST(MainWindow, TrayMenuExitRepairsRecordsAndEndsOnlyOwnAdb) {
    ProgramUnderTest program(L"trayexit");
    FakeTools stranger(L"stranger-adb");
    for (FakeTools* fake : {&program.Tools(), &stranger}) fake->Script("when kill-server\nexit 0\nwhen *\ndelay 60000\n");
    ASSERT_TRUE(program.Start());
    HANDLE ownAdb = StartWaiting(program.Tools().adbPath), otherAdb = StartWaiting(stranger.adbPath);
    ASSERT_TRUE(ownAdb && otherAdb);

    DownloadRecordPath = program.Dir() + L"dlrecords.db";
    ASSERT_TRUE(DlInsertTask(L"", L"a.apk", L"A", L"1", L"http://x/a.apk", L"com.a", 101, L"C:\\a.apk"));
    ASSERT_TRUE(DlInsertTask(L"", L"b.apk", L"B", L"1", L"http://x/b.apk", L"com.b", 102, L"C:\\b.apk"));
    ASSERT_TRUE(DlSetStateDownloading(101));
    ASSERT_TRUE(DlSetStateInstalling(102));
    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();   // the program must be able to write
    }

    HWND main = program.Main();
    ASSERT_TRUE(uiprobe::Post(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN));
    ASSERT_TRUE(WaitUntil([&] { return !uiprobe::TopWindows(program.ProcessId(), L"#32768").empty(); }, 10000))
        << "the tray menu opens";
    // The menu's own loop takes the keys: up from nothing selects the last item, "退出".
    uiprobe::Post(main, WM_KEYDOWN, VK_UP, 0);
    uiprobe::Post(main, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(program.WaitForExit(30000), 0);

    auto state = [](uint16_t id) {
        CppSQLite3Query q = DlQueryState(id);
        return q.eof() ? -1 : q.getIntField(0);
    };
    EXPECT_EQ(state(101), DL_PAUSED);
    EXPECT_EQ(state(102), DL_INSTALL_FAILED);
    EXPECT_TRUE(Ended(ownAdb));
    EXPECT_FALSE(Ended(otherAdb, 0));
    EXPECT_FALSE(HasTrayIcon(main, L"x"));
    EndAndClose(ownAdb);
    EndAndClose(otherAdb);
    LockGuard lock(DownloadRecordLock);
    DownloadRecordDb.close();
}

// What the close button does follows config.ini: without it, exit; with
// "closeType" 0, hide to the tray (a tray click brings the window back, not
// topmost); with "notRemind" 0, the reminder asks and keeps the answer.
TEST(MainWindow, CloseButtonFollowsConfig) {
    {
        ProgramUnderTest program(L"close_exit");
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    {
        ProgramUnderTest program(L"close_tray");
        program.WriteConfig("[system]\r\nnotRemind=1\r\ncloseType=0\r\n");
        ASSERT_TRUE(program.Start());
        HWND main = program.Main();
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 10000));
        EXPECT_TRUE(program.Running());
        if (NotificationArea()) {
            EXPECT_TRUE(WaitUntil([&] { return HasTrayIcon(main, Title(main)); }, 10000));
        }
        uiprobe::Post(main, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 10000));
        // It shows before it is put in front, topmost for a moment.
        EXPECT_TRUE(WaitUntil([&] { return !(::GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST); }, 10000))
            << "not left topmost";
    }
    {
        ProgramUnderTest program(L"remind_tray");
        program.WriteConfig("[system]\r\nnotRemind=0\r\n");
        ASSERT_TRUE(program.Start());
        HWND main = program.Main();
        // Cancel: nothing changes.
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        HWND remind = WaitForBox(program);
        ASSERT_TRUE(remind);
        EXPECT_EQ(Title(remind), L"关闭提示");
        EXPECT_TRUE(CentredOn(remind, main));
        ASSERT_TRUE(uiprobe::PressId(remind, IDCANCEL));
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(remind); }, 10000));
        EXPECT_TRUE(::IsWindowVisible(main));
        EXPECT_EQ(program.ReadConfig(L"closeType"), L"");
        // The tray and "do not ask again": written, and the window hides.
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        remind = WaitForBox(program);
        ASSERT_TRUE(remind);
        uiprobe::PressId(remind, IDC_REMIND_TO_TRAY);
        uiprobe::ClickAt(::GetDlgItem(remind, CCloseRemindDlg::kNotAgainLabel));   // the text ticks its box
        EXPECT_TRUE(WaitUntil([&] { return uiprobe::Child(remind, IDC_REMIND_NOT_AGAIN)->checked; }, 20000));
        uiprobe::PressId(remind, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 10000));
        EXPECT_EQ(program.ReadConfig(L"closeType"), L"0");
        EXPECT_EQ(program.ReadConfig(L"notRemind"), L"1");
        // The next close hides at once.
        uiprobe::Post(main, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 10000));
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 10000));
        EXPECT_TRUE(NoBox(program));
        EXPECT_TRUE(program.Running());
    }
    {
        ProgramUnderTest program(L"remind_exit");
        program.WriteConfig("[system]\r\nnotRemind=0\r\ncloseType=0\r\n");
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        HWND remind = WaitForBox(program);
        ASSERT_TRUE(remind);
        EXPECT_TRUE(uiprobe::Child(remind, IDC_REMIND_TO_TRAY)->checked) << "the setting's choice comes first";
        uiprobe::ClickAt(::GetDlgItem(remind, IDC_REMIND_EXIT_LABEL));   // the label chooses its radio button
        EXPECT_TRUE(WaitUntil([&] { return uiprobe::Child(remind, IDC_REMIND_EXIT)->checked; }, 20000));
        uiprobe::PressId(remind, IDOK);
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(program.ReadConfig(L"closeType"), L"1");
        EXPECT_EQ(program.ReadConfig(L"notRemind"), L"0");
    }
}

// The emulator's player is asked about and ended only when the program
// exits: hiding to the tray leaves the game running.
TEST(MainWindow, ExitAsksAboutTheRunningGameAndHidingDoesNot) {
    ProgramUnderTest program(L"players");
    program.WriteConfig("[system]\r\nnotRemind=0\r\n");
    std::wstring player = program.Dir() + L"nimbreler.exe";
    ASSERT_TRUE(::CopyFileW(program.Tools().adbPath.c_str(), player.c_str(), FALSE));
    WriteFileBytes(program.Dir() + L"fake-script.txt", "when *\ndelay 60000\n");
    HANDLE game = StartWaiting(player);
    ASSERT_TRUE(game);
    ASSERT_TRUE(program.Start());
    HWND main = program.Main();

    ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
    HWND remind = WaitForBox(program);
    ASSERT_TRUE(remind);
    ASSERT_TRUE(Choose(remind, IDC_REMIND_TO_TRAY));
    uiprobe::PressId(remind, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 10000));
    EXPECT_TRUE(NoBox(program)) << "no question when hiding";
    EXPECT_FALSE(Ended(game, 0));

    // Exit, answer no: the game and the program keep running.
    uiprobe::Post(main, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 10000));
    for (int answer : {IDNO, IDYES}) {
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        remind = WaitForBox(program);
        ASSERT_TRUE(remind);
        ASSERT_TRUE(Choose(remind, IDC_REMIND_EXIT));
        uiprobe::PressId(remind, IDOK);
        HWND question = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND box : uiprobe::TopWindows(program.ProcessId(), L"#32770"))
                if (uiprobe::MessageText(box) == L"退出后游戏也将一起退出，继续退出？") question = box;
            return question != nullptr;
        }));
        uiprobe::PressId(question, answer);
        if (answer == IDNO) {
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 10000));
            EXPECT_TRUE(program.Running());
            EXPECT_FALSE(Ended(game, 0));
        }
    }
    EXPECT_EQ(program.WaitForExit(), 0);
    ASSERT_TRUE(Ended(game));
    DWORD code = 0;
    ::GetExitCodeProcess(game, &code);
    EXPECT_EQ(code, 4u);
    ::CloseHandle(game);
}
