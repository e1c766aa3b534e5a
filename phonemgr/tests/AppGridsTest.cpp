// The app grids' actions: uninstall through adb after the confirmation,
// over WiFi as a command the phone still confirms, refusals; upgrade
// through the download manager, whose refusal keeps the row.
#include "AppGrids.h"
#include "InstallGate.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "PhoneSession.h"
#include "PhoneTexts.h"
#include "MobileFixture.h"
#include "TextConvert.h"

namespace {

// The fixture makes app records for the two grids and hosts a grid in a popup parent. Its icon
// paths name none-<tag>.png under Cache\icons, which the first test treats as a missing file.
class AppGrids : public MobileFixture {
protected:
    std::vector<PhoneAppInfo> Apps(int n) {
        std::vector<PhoneAppInfo> apps;
        for (int i = 0; i < n; ++i)
            apps.push_back({L"Cache\\icons\\none-" + tag + L".png", L"App" + std::to_wstring(i), L"3MB", L"phone",
                            L"com.app" + std::to_wstring(i), L"1." + std::to_wstring(i)});
        return apps;
    }
    std::vector<UpdatableAppInfo> Updatable(int n) {
        std::vector<UpdatableAppInfo> apps;
        for (int i = 0; i < n; ++i) {
            std::wstring k = std::to_wstring(i);
            // Row k goes from 1.0 to 2.0, with links ending in k, file tk.APK and package com.upk.
            // The upgrade test expects page link, download link, file, name, new version and
            // package, in that order.
            apps.push_back({L"icon" + k, L"Up" + k, L"1.0", L"2.0", L"5MB", L"http://d/" + k, L"http://p/" + k,
                            L"t" + k + L".APK", L"com.up" + k});
        }
        return apps;
    }
    // The grid as a window (its uninstall reports back to it) over the apps.
    void Open(CHN_AppM_MyCUG& grid, int apps) {
        // Each Open replaces the parent, so every case in a loop gets a fresh popup window for its
        // grid.
        if (parent) ::DestroyWindow(parent);
        parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 900, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(grid.CreateGrid(0, RECT{0, 0, 860, 540}, parent, 1));
        grid.Load(Apps(apps));
    }
    // Waits until the grid's uninstalls have ended.
    void Settle(CHN_AppM_MyCUG& grid) { EXPECT_TRUE(PumpUntil([&] { return !grid.Uninstalling(); }, 30000)); }
    void TearDown() override {
        if (parent) ::DestroyWindow(parent);
        MobileFixture::TearDown();
    }
    // Reads one column of every row from top to bottom, to compare which rows remain after
    // removals.
    static std::vector<std::wstring> Names(const CUGCtrl& grid, int col) {
        std::vector<std::wstring> names;
        for (long row = 0; row < grid.GetNumberRows(); ++row) names.push_back(grid.QuickGetText(col, row));
        return names;
    }
    HWND parent = nullptr;
};

} // namespace

TEST_F(AppGrids, InstalledRowsShowTheRecordAndFallBackToTheDefaultIcon) {
    CHN_AppM_MyCUG grid;
    grid.Load(Apps(2));
    ASSERT_EQ(grid.GetNumberRows(), 2);
    // There are ten columns. The package column holds text but has width 0, which hides it.
    EXPECT_EQ(grid.GetNumberCols(), 10);
    EXPECT_EQ(grid.QuickGetText(CHN_AppM_MyCUG::kColName, 1), L"App1");
    EXPECT_EQ(grid.QuickGetText(CHN_AppM_MyCUG::kColVersion, 1), L"1.1");
    EXPECT_EQ(grid.QuickGetText(CHN_AppM_MyCUG::kColPackage, 1), L"com.app1");
    EXPECT_EQ(grid.GetColWidth(CHN_AppM_MyCUG::kColPackage), 0);
    // The missing icon file gives the default picture of the program folder.
    EXPECT_NE(grid.GetCellPtr(CHN_AppM_MyCUG::kColIcon, 0)->m_bitmap, nullptr);
    // A missing icon file maps to default.png under the program folder's Cache\backupicon.
    EXPECT_EQ(AppIconFile(L"Cache\\icons\\none.png"), ProgramPath(L"Cache\\backupicon\\default.png"));
    // An empty list empties a grid that had rows.
    grid.Load({});
    EXPECT_EQ(grid.GetNumberRows(), 0);
}

TEST_F(AppGrids, ThreeTickedRowsAreEachConfirmedUninstalledAndRemoved) {
    CHN_AppM_MyCUG grid;
    Open(grid, 4);
    // Rows 0, 1 and 3 are ticked. Each gets its own confirmation and then a success box, in row
    // order, and only App2 remains.
    for (long row : {0, 1, 3}) grid.SetTick(row, true);
    grid.UninstallChecked();
    Settle(grid);
    EXPECT_EQ(Names(grid, CHN_AppM_MyCUG::kColName), std::vector<std::wstring>{L"App2"});
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"你确定要卸载App0？", L"App0已经成功卸载。", L"你确定要卸载App1？",
                                                L"App1已经成功卸载。", L"你确定要卸载App3？", L"App3已经成功卸载。"}));
    std::vector<std::wstring> lines = AdbLines(L" uninstall ");
    // There is one adb uninstall per ticked row, each quoting its package. The middle line, for
    // com.app1, is not checked.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(L"uninstall \"com.app0\""), std::wstring::npos) << lines[0];
    EXPECT_NE(lines[2].find(L"uninstall \"com.app3\""), std::wstring::npos) << lines[2];
}

TEST_F(AppGrids, DeclinedRefusedOrFailedUninstallsKeepTheirRows) {
    // Each case ticks row 0 of two and must leave both rows and the tick in place. answer is what
    // the confirmation returns, and adbRuns counts the uninstall lines the case adds.
    struct Case {
        const char* name;
        int answer;
        bool installBusy;
        std::string adbScript;
        std::vector<std::wstring> boxes;
        size_t adbRuns;
    } cases[] = {
        {"declined", IDNO, false, "when *\n", {L"你确定要卸载App0？"}, 0},
        {"install running", IDYES, true, "when *\n",
         {L"当前有应用正在安装（卸载），\t\t\t\t\t\t请等待应用安装（卸载）完成后再安装（卸载）新的应用！"}, 0},
        {"adb failure", IDYES, false, std::string(kPhoneOnUsb) + "when uninstall\nexit 1\n", {L"你确定要卸载App0？"}, 1},
        {"adb refusal", IDYES, false, std::string(kPhoneOnUsb) + "when uninstall\noutput failure.txt\n",
         {L"你确定要卸载App0？"}, 1},
        // Unplugged before the program heard of it: adb sees no phone, and no uninstall runs.
        {"phone gone", IDYES, false, "when uninstall\noutput success.txt\n", {L"你确定要卸载App0？", kNoPhoneText}, 0},
    };
    // This is the refusal case's adb output, written once for all cases.
    tools->File(L"failure.txt", "Failure [DELETE_FAILED_INTERNAL_ERROR]\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHN_AppM_MyCUG grid;
        Open(grid, 2);
        grid.SetTick(0, true);
        boxes.clear();
        boxAnswer = c.answer;
        tools->Script(c.adbScript);
        // The adb log keeps lines from earlier cases, so only the lines this case adds are
        // counted.
        size_t before = AdbLines(L" uninstall ").size();
        // The install gate is taken only for the busy case. The grid then shows the wait message
        // and asks nothing.
        bool held = c.installBusy && TryBeginInstall();   // "an install" runs
        grid.UninstallChecked();
        Settle(grid);
        // The gate is released so that later cases find it free.
        if (held) EndInstall();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(grid.GetNumberRows(), 2);
        EXPECT_TRUE(grid.IsTicked(0));
        EXPECT_EQ(AdbLines(L" uninstall ").size() - before, c.adbRuns);
    }
}

TEST_F(AppGrids, AWifiUninstallSaysTheCommandWasSentAndKeepsTheRow) {
    // Over WiFi the uninstall goes to the phone as an uninstall_app_x request, and no adb line is
    // written.
    overWifi = true;
    // The WiFi link is open: the phone dialled in (here, a first exchange opened it).
    phone.Script("SMS_MOB_MOBINFO", FakePhone::Frame("{}"));
    // This exchange is the phone's first request, so the uninstall checked below is the second.
    ASSERT_EQ(g_phoneAgent.GetDeviceInfo(), 1);
    CHN_AppM_MyCUG grid;
    Open(grid, 1);
    // The row stays because the phone itself must still confirm. The second box says the command
    // was sent.
    EXPECT_TRUE(grid.UninstallRow(0));
    Settle(grid);
    EXPECT_EQ(grid.LastUninstall(), CHN_AppM_MyCUG::UninstallResult::CommandSent);
    ASSERT_TRUE(phone.WaitRequests(2, 30000));
    std::vector<FakePhone::Request> requests = phone.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].code, "uninstall_app_x");
    EXPECT_NE(requests[1].body.find("com.app0"), std::string::npos) << requests[1].body;
    EXPECT_EQ(grid.GetNumberRows(), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], L"卸载命令完成，请打开手机选择确定卸载！");
    EXPECT_TRUE(AdbLines(L" uninstall ").empty());
}

TEST_F(AppGrids, UpgradesGoToTheDownloadManagerAndARefusedOneKeepsItsRow) {
    CanUpdate grid;
    grid.Load(Updatable(4));
    ASSERT_EQ(grid.GetNumberRows(), 4);
    EXPECT_EQ(grid.QuickGetText(CanUpdate::kColVersions, 0), L"1.0->2.0");
    // The download manager accepts one download and refuses the next.
    downloadsAccepted = 1;
    for (long row : {0, 2, 3}) grid.SetTick(row, true);
    // Up0 goes and its row is removed. Up2 is refused, so Up2 and Up3, now rows 1 and 2, stay
    // ticked. downloads records both calls, the refused one included.
    grid.UpgradeSelected();
    // The first went, the second was refused: it and the one after stay ticked.
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0], (std::vector<std::wstring>{L"http://p/0", L"http://d/0", L"t0.APK", L"Up0", L"2.0",
                                                       L"com.up0"}));
    EXPECT_EQ(Names(grid, CanUpdate::kColName), (std::vector<std::wstring>{L"Up1", L"Up2", L"Up3"}));
    EXPECT_TRUE(grid.IsTicked(1));
    EXPECT_TRUE(grid.IsTicked(2));
    // Ignore drops the row without a download.
    grid.RemoveApp(0);
    EXPECT_EQ(Names(grid, CanUpdate::kColName), (std::vector<std::wstring>{L"Up2", L"Up3"}));
    EXPECT_EQ(downloads.size(), 2u);
}

// Upgrading the ticked apps with nothing to upgrade says why nothing happens.
TEST_F(AppGrids, UpgradingTheTickedAppsSaysWhyNothingHappens) {
    // Only the no-phone case ticks a row, so its box can come only from the link check. The others
    // differ in having no tick or no rows.
    struct Case {
        const char* name;
        bool linked;
        int rows;
        std::wstring box;
    } cases[] = {
        {"none ticked", true, 2, kNothingTickedToUpgradeText},
        {"no app to upgrade", true, 0, kNothingToUpgradeText},
        {"no phone", false, 2, kNoPhoneText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPhone().link.Set(c.linked ? kPhoneLinked : kNoPhone, false);
        CanUpdate grid;
        grid.Load(Updatable(c.rows));
        if (!c.linked) grid.SetTick(0, true);
        boxes.clear();
        grid.UpgradeSelected();
        EXPECT_EQ(boxes, std::vector<std::wstring>{c.box});
        EXPECT_TRUE(downloads.empty());
        EXPECT_EQ(grid.GetNumberRows(), c.rows);
    }
}
