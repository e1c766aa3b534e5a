// The my-games page over a fake emulator installation, listed through the
// plug-in double: its games, their icons, a choice that starts a game, the
// package install button, and the outside texts it refuses.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "EmuLaunch.h"
#include "EmulatorRes.h"
#include "EmulatorTestSupport.h"
#include "FakeEmulator.h"
#include "FileUtil.h"
#include "MyGamesPage.h"
#include "UiProbe.h"
#include "ModulePath.h"

using uiprobe::WaitUntil;

namespace {

class Parent : public CWnd {};

class MyGamesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(GetModuleDir() + L"..\\korvessa\\");
        SetEmulatorHoldForTests(120000);
        ASSERT_TRUE(emulator_.Register(HKEY_CURRENT_USER, plugin_.keyPath));
        ASSERT_TRUE(parent_.CreateEx(0, nullptr, L"my games test", WS_POPUP | WS_VISIBLE, RECT{0, 0, 860, 620},
                                     nullptr, 0));
    }
    void TearDown() override {
        if (page_.m_hWnd) page_.DestroyWindow();
        parent_.DestroyWindow();
    }
    // Created, then shown by the page host.
    void Open() {
        ASSERT_TRUE(page_.CreatePage(&parent_, RECT{0, 0, 860, 620}));
        ::SendMessageW(page_.m_hWnd, WM_PAGE_SHOWN, 0, 0);
    }
    bool PluginMapped() const { return ::GetModuleHandleW(EmulatorPluginPath().c_str()) != nullptr; }
    HWND List() const { return page_.GetDlgItem(IDC_MY_GAMES_LIST); }
    int Items() const { return ListView_GetItemCount(List()); }
    std::wstring ItemText(int i) const {
        wchar_t text[128] = {};
        ListView_GetItemText(List(), i, 0, text, 128);
        return text;
    }

    PluginDoubleFolder plugin_{L"mygames"};
    FakeEmulator emulator_{plugin_.dir + L"emu\\"};
    Parent parent_;
    CWdyxDia page_;
};

TEST_F(MyGamesPageTest, ListsTheEmulatorsGamesWithIconsAndStartsTheChosenOne) {
    emulator_.AddGame({L"g100", L"100", L"星际远征", L"icon.png", 0x2f80d1});
    emulator_.AddGame({L"deep\\inside\\g200", L"200", L"龙之谷", L"logo.png", 0x27a36a});
    emulator_.AddGame({L"g300", L"com.example.third", L"第三个", L"i.png", 0xf57b20, true});   // "key" only
    emulator_.AddGame({L"g400", L"", L"没有编号", L"i.png"});                                  // not an app
    Open();
    ASSERT_EQ(Items(), 3);
    ASSERT_EQ(page_.GameCount(), 3);
    EXPECT_EQ(ImageList_GetImageCount(page_.Icons()), 3);
    EXPECT_TRUE(uiprobe::Describe(List()).visible);
    std::vector<std::wstring> names = {ItemText(0), ItemText(1), ItemText(2)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"星际远征", L"第三个", L"龙之谷"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ItemText(i), page_.GameName(i));

    // The third game of the answer, whatever it is, starts (the emulator is installed: no dialog).
    ListView_SetItemState(List(), 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(plugin_.WaitForCall(page_.GameId(2)));

    // Showing the page again rebuilds everything: nothing listed twice.
    emulator_.AddGame({L"g500", L"500", L"新游戏", L"n.png", 0xd9534f});
    ::SendMessageW(page_.m_hWnd, WM_PAGE_SHOWN, 0, 0);
    EXPECT_EQ(Items(), 4);
    EXPECT_EQ(ImageList_GetImageCount(page_.Icons()), 4);
    RECT rect = uiprobe::Describe(List()).rect;
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 840);
}

TEST_F(MyGamesPageTest, ThePlugInIsLoadedOnlyWhileThePageReadsItsGames) {
    emulator_.AddGame({L"g1", L"1", L"一", L"i.png"});
    ASSERT_TRUE(page_.CreatePage(&parent_, RECT{0, 0, 860, 620}));
    EXPECT_EQ(Items(), 0);
    EXPECT_FALSE(PluginMapped());
    ::SendMessageW(page_.m_hWnd, WM_PAGE_SHOWN, 0, 0);
    EXPECT_EQ(Items(), 1);
    EXPECT_FALSE(PluginMapped());
}

TEST_F(MyGamesPageTest, AtMostAHundredGames) {
    for (int i = 0; i < 101; ++i)
        emulator_.AddGame({L"g" + std::to_wstring(i), std::to_wstring(1000 + i), L"游戏" + std::to_wstring(i), L"",
                           0, false, false});
    Open();
    EXPECT_EQ(Items(), 100);
    EXPECT_EQ(page_.GameCount(), 100);
}

TEST_F(MyGamesPageTest, NoGamesLeavesTheListEmptyAndTheButtonThere) {
    Open();
    EXPECT_EQ(Items(), 0);
    EXPECT_TRUE(uiprobe::Describe(page_.GetDlgItem(IDC_MY_GAMES_INSTALL)).visible);
    // Without the plug-in, the same.
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");
    emulator_.AddGame({L"g1", L"1", L"一", L"i.png"});
    ::SendMessageW(page_.m_hWnd, WM_PAGE_SHOWN, 0, 0);
    EXPECT_EQ(Items(), 0);
}

TEST_F(MyGamesPageTest, OutsideTextsThatWouldLeaveTheirFolderAreRefused) {
    // An icon outside the app folder is not read; the game stays, without a picture.
    DrawGameIcon(emulator_.AppData() + L"\\..\\secret.png", 0xff0000, L"S");
    emulator_.AddGame({L"g1", L"1", L"逃出去", L"..\\..\\secret.png", 0, false, false});
    emulator_.AddGame({L"g2", L"2", L"流", L"icon.png:hidden", 0, false, false});
    // An id the emulator would take for a file or an address is not listed.
    emulator_.AddGame({L"g3", L"C:\\windows\\evil.apk", L"路径", L"i.png"});
    emulator_.AddGame({L"g4", L"http://bad.example/x", L"地址", L"i.png"});
    emulator_.AddGame({L"g5", L"555", L"好的", L"i.png"});
    Open();
    ASSERT_EQ(page_.GameCount(), 3);
    for (int i = 0; i < page_.GameCount(); ++i) {
        if (page_.GameName(i) == L"好的") EXPECT_EQ(page_.GameIcon(i), emulator_.AppData() + L"\\g5\\i.png");
        else EXPECT_EQ(page_.GameIcon(i), L"") << page_.GameName(i);
    }
    EXPECT_EQ(ImageList_GetImageCount(page_.Icons()), 3);   // positions stay aligned

    std::wstring root = L"C:\\E\\AppData";
    struct Case { const wchar_t* path; bool inside; } cases[] = {
        {L"C:\\E\\AppData\\g\\i.png", true},
        {L"c:\\e\\appdata\\g\\sub\\i.png", true},
        {L"C:\\E\\AppData\\g\\..\\..\\i.png", false},
        {L"C:\\E\\AppDataX\\i.png", false},
        {L"C:\\E\\AppData\\g\\i.png:s", false},
        {L"C:\\E\\AppData\\g\\CON", false},
        {L"D:\\i.png", false},
        {L"C:\\E\\AppData\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsIconInside(c.path, root), c.inside) << c.path;
    EXPECT_FALSE(IsIconInside(L"C:\\E\\AppData\\g\\i.png", L""));
}

// An icon with clear corners and soft edges shows on the list's white: no
// dark rim between the tile and the white.
TEST_F(MyGamesPageTest, IconEdgesBlendIntoTheListsWhite) {
    std::wstring folder = emulator_.AddGame({L"g1", L"1", L"边", L"soft.png", 0x2f80d1, false, false});
    ASSERT_TRUE(DrawGameIcon(folder + L"\\soft.png", 0x2f80d1, L"边"));
    Open();
    const int side = CWdyxDia::kIconSide;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, side, side);
    HGDIOBJ old = ::SelectObject(dc, canvas);
    RECT all{0, 0, side, side};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(dc, &all, red);
    ASSERT_TRUE(ImageList_Draw(page_.Icons(), 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_EQ(::GetPixel(dc, 1, 1), RGB(255, 255, 255));
    COLORREF tile = ::GetPixel(dc, side / 2 - 20, side / 2);
    EXPECT_GT(GetBValue(tile), 150) << std::hex << tile;
    EXPECT_LT(GetRValue(tile), 100) << std::hex << tile;
    auto light = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    for (int x = 0; x < side / 2 - 20; ++x)   // from the white corner in to the tile
        EXPECT_GE(light(::GetPixel(dc, x, 2)), light(tile) - 30) << x;
    ::SelectObject(dc, old);
    ::DeleteObject(red);
    ::DeleteObject(canvas);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
}

TEST_F(MyGamesPageTest, InstallButtonHandsAChosenPackageToTheEmulator) {
    Open();
    static std::wstring chosen;
    static int picked = 0;
    g_pickPackageFile = [](HWND) {
        ++picked;
        return chosen;
    };
    std::wstring package = plugin_.dir + L"game.apk";
    ::CloseHandle(::CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (const std::wstring& choice : {std::wstring(), plugin_.dir + L"missing.apk", package}) {
        chosen = choice;
        int before = picked;
        uiprobe::Click(page_.GetDlgItem(IDC_MY_GAMES_INSTALL));
        EXPECT_TRUE(WaitUntil([&] { return picked > before; }));   // the click's command runs
    }
    // The package chosen last reached the plug-in; the choices before it
    // were refused on the spot and started no launch.
    EXPECT_TRUE(plugin_.WaitForCall(package));
    EXPECT_EQ(plugin_.Calls().size(), 1u);
    g_pickPackageFile = nullptr;
}

} // namespace
