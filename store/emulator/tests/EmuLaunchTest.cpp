// The emulator launch as the store, the download list and the start
// argument use it: the item reaches the plug-in (a double that records its
// arguments and plays progress codes from a thread of its own), and the
// install dialog follows the codes on the user-interface thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "EmuInstallDia.h"
#include "EmuLaunch.h"
#include "EmulatorPlugin.h"
#include "EmulatorRes.h"
#include "EmulatorTestSupport.h"
#include "ControlWindow.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "DownloadTasks.h"
#include "HtmlCtrl.h"
#include "PageAddresses.h"
#include "ProductName.h"
#include "UiProbe.h"
#include "ModulePath.h"

using uiprobe::WaitUntil;

namespace {

VARIANT Text(const wchar_t* text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(text);
    return v;
}

VARIANT Number(long n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

std::wstring g_shownBox, g_shownCaption;
int WINAPI RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    g_shownBox = text;
    g_shownCaption = caption;
    return IDOK;
}

TEST(EmuProgress, EachCodeReadsItsValueAndShowsItsTexts) {
    struct Case {
        int code;
        const wchar_t* first;
        long second;
        int position;
        const wchar_t* status;
        bool hint, ends;
    } cases[] = {
        {0, L"0", 0, 0, L"正在下载模拟器", false, false},
        {0, L"42%", 0, 42, L"正在下载模拟器", false, false},
        {0, L"about 5", 0, 0, L"正在下载模拟器", false, false},   // no leading digits
        {1, L"100", 0, 100, L"下载模拟器完成", false, false},
        {2, L"7", 0, 7, L"正在安装模拟器", false, false},
        {3, L"100", 0, 100, L"安装模拟器完成", false, false},
        {4, L"game", 300, 300, L"正在下载apk", true, false},       // the bar clamps it
        {4, L"game", 70000, 4464, L"正在下载apk", true, false},    // read as 16 bits
        {5, L"game", 100, 100, L"下载apk完成", true, true},
        {7, L"game", 20, 20, L"", true, true},
        {-1, L"33", 99, 33, L"", false, false},
    };
    for (const Case& c : cases) {
        VARIANT first = Text(c.first), second = Number(c.second);
        int position = ProgressPosition(c.code, first, second);
        EmuProgressView view = ProgressViewFor(c.code, position);
        EXPECT_EQ(position, c.position) << c.code << " " << c.second;
        EXPECT_STREQ(view.status, c.status) << c.code;
        EXPECT_EQ(view.hint, c.hint) << c.code;
        EXPECT_EQ(view.endsFlow, c.ends) << c.code;
        ::VariantClear(&first);
    }
    // A second value given as text is read as a number, not as a pointer.
    VARIANT first = Text(L"x"), second = Text(L"64");
    EXPECT_EQ(ProgressPosition(4, first, second), 64);
    ::VariantClear(&first);
    ::VariantClear(&second);
}

class EmuLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(GetModuleDir() + L"..\\korvessa\\");   // the pictures
        SetEmulatorHoldForTests(120000);   // the double's threads outlive any test
        g_storeWindowCalls.showMyGames = [this] { ++myGamesShown_; };
    }
    void TearDown() override {
        if (g_emuInstallDia.m_hWnd) g_emuInstallDia.DestroyWindow();
        g_storeWindowCalls.showMyGames = nullptr;
        EmuInstallDia::SetSilenceLimitForTests(EmuInstallDia::kSilenceMs);
    }

    static std::wstring Status() { return Text(IDC_EMU_STATUS); }
    static std::wstring Hint() { return Text(IDC_EMU_HINT); }
    static std::wstring Text(int id) {
        wchar_t text[256] = {};
        ::GetDlgItemTextW(EmuInstallDia::LiveWindow(), id, text, 256);
        return text;
    }
    static int Position() {
        return int(::SendDlgItemMessageW(EmuInstallDia::LiveWindow(), IDC_EMU_PROGRESS, PBM_GETPOS, 0, 0));
    }

    PluginDoubleFolder plugin_{L"launch"};
    int myGamesShown_ = 0;
};

TEST_F(EmuLaunchTest, InstalledEmulatorTakesAGameWithoutTheDialog) {
    plugin_.CreateKey();
    CHtmlCtrl().keydemo(L"12345");
    ASSERT_TRUE(plugin_.WaitForCall(L"12345"));
    EXPECT_FALSE(EmuInstallDia::LiveWindow());
    std::wstring call = plugin_.Calls().at(0);
    EXPECT_EQ(call.find(L"StartPavanel|" + GetModuleDir() + L"emulator|12345||0|callback|"), 0u) << call;
    EXPECT_NE(::GetFileAttributesW((GetModuleDir() + L"emulator").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(EmuLaunchTest, AnAddressOrAMissingEmulatorShowsTheDialogAtZero) {
    plugin_.CreateKey();
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/game.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(::IsWindowVisible(EmuInstallDia::LiveWindow()));
    EXPECT_EQ(Status(), L"准备下载，请稍等");
    EXPECT_EQ(Position(), 0);
    RECT rect;
    ::GetWindowRect(EmuInstallDia::LiveWindow(), &rect);
    EXPECT_EQ(rect.right - rect.left, EmuInstallDia::kWidth);
    EXPECT_EQ(rect.bottom - rect.top, EmuInstallDia::kHeight);

    // A second launch replaces the first one's window.
    plugin_.DeleteKey();
    HWND first = EmuInstallDia::LiveWindow();
    CHtmlCtrl().keydemo(L"com.example.game");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_NE(EmuInstallDia::LiveWindow(), first);
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(plugin_.WaitForCall(L"com.example.game"));
}

TEST_F(EmuLaunchTest, CodesFromThePluginsThreadDriveTheDialogUntilTheGameIsReady) {
    plugin_.Script("0\t0\t0\t100\n0\t35%\t0\t300\n1\t100\t0\t300\n3\t100\t0\t1500\n4\tg1\t300\t1500\n"
                   "5\tg1\t100\t1500\n");
    CHtmlCtrl().keydemo(L"g1");   // no emulator key: the dialog shows
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([&] { return Status() == L"正在下载模拟器" && Position() == 35; }, 20000))
        << Position();
    EXPECT_TRUE(WaitUntil([&] { return Status() == L"安装模拟器完成"; }, 20000));
    EXPECT_EQ(Hint(), L"");
    EXPECT_TRUE(WaitUntil([&] { return Status() == L"正在下载apk"; }, 20000));
    EXPECT_EQ(Position(), 100);   // 300, clamped by the bar
    EXPECT_EQ(Hint(), L"首次启动需约3-10分钟下载必备组件，请耐心等候，以后就可以快速的玩游戏了");
    // Code 5: a second later the my-games page shows and the window is gone.
    EXPECT_TRUE(WaitUntil([&] { return !EmuInstallDia::LiveWindow(); }, 20000));
    EXPECT_EQ(myGamesShown_, 1);
}

TEST_F(EmuLaunchTest, CodeSevenClosesWithAnEmptyStatus) {
    plugin_.Script("7\tg\t20\t200\n");
    CHtmlCtrl().keydemo(L"g7");
    HWND window = EmuInstallDia::LiveWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(WaitUntil([&] { return Status().empty() && Position() == 20; }, 20000)) << Status();
    EXPECT_FALSE(Hint().empty());
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(window); }, 20000));
    EXPECT_EQ(myGamesShown_, 1);
}

TEST_F(EmuLaunchTest, ClosedDialogIgnoresLateCodes) {
    plugin_.Script("0\t10\t0\t800\n5\tg\t100\t100\n");
    CHtmlCtrl().keydemo(L"g2");
    HWND window = EmuInstallDia::LiveWindow();
    ASSERT_TRUE(window);
    uiprobe::Click(::GetDlgItem(window, IDC_EMU_CLOSE));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(window); }, 20000));
    EXPECT_TRUE(plugin_.WaitForCall(L"g2"));   // the launch goes on
    EXPECT_TRUE(plugin_.WaitForPlayed(5));
    WaitUntil([] { return true; });   // what the codes posted, if anything
    EXPECT_FALSE(EmuInstallDia::LiveWindow());
    EXPECT_EQ(myGamesShown_, 0);
}

// Plays the downloader's control window: counts its quit messages, and shows
// whether the downloader's own window waits for the user.

class DownloaderControlWindow {
public:
    DownloaderControlWindow() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"DownloaderControlDouble";
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, windowClass.lpszClassName, kDownCoreWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
        quits = 0;
    }
    ~DownloaderControlWindow() { ::DestroyWindow(window_); }
    bool Made() const { return window_ != nullptr; }
    void WaitForUser(bool waits) {
        if (waits) ::SetPropW(window_, kDownCoreWaitsForUser, reinterpret_cast<HANDLE>(1));
        else ::RemovePropW(window_, kDownCoreWaitsForUser);
    }
    void ShowFailure() { ::SetPropW(window_, kDownCoreShowsFailure, reinterpret_cast<HANDLE>(1)); }
    void ClearFailure() { ::RemovePropW(window_, kDownCoreShowsFailure); }
    static inline int quits = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DOWNCORE_QUIT) ++quits;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

// The downloader runs hidden: the dialog's close button ends it, the end of
// the flow does not.
TEST_F(EmuLaunchTest, ClosingTheDialogEndsTheHiddenDownloader) {
    DownloaderControlWindow downloader;
    ASSERT_TRUE(downloader.Made());
    plugin_.Script("0\t50\t0\t100\n5\tg\t100\t100\n");
    CHtmlCtrl().keydemo(L"g3");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([&] { return !EmuInstallDia::LiveWindow(); }, 20000));
    WaitUntil([] { return false; }, 300);   // anything posted with the end is queued already
    EXPECT_EQ(DownloaderControlWindow::quits, 0) << "a finished flow leaves the downloader alone";

    plugin_.Script("0\t10\t0\t60000\n");
    CHtmlCtrl().keydemo(L"g4");
    HWND window = EmuInstallDia::LiveWindow();
    ASSERT_TRUE(window);
    uiprobe::Click(::GetDlgItem(window, IDC_EMU_CLOSE));
    EXPECT_TRUE(WaitUntil([&] { return DownloaderControlWindow::quits == 1; }, 20000));
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(EmuLaunchTest, ItemsUpTo199CharactersReachThePluginLongerOnesAreRefused) {
    plugin_.CreateKey();
    std::wstring longest(199, L'7'), tooLong(200, L'8');
    EXPECT_TRUE(LaunchInEmulator(longest));
    EXPECT_TRUE(plugin_.WaitForCall(longest));
    EXPECT_FALSE(LaunchInEmulator(tooLong));
    // keydemo tells the user instead.
    auto* old = g_downloadMessageBox;
    g_downloadMessageBox = RecordBox;
    CHtmlCtrl().keydemo(tooLong);
    g_downloadMessageBox = old;
    EXPECT_FALSE(g_shownBox.empty());
    // A launch after them has reached the plug-in: theirs never started.
    EXPECT_TRUE(LaunchInEmulator(L"after"));
    EXPECT_TRUE(plugin_.WaitForCall(L"after"));
    // A run of eights, never found in a call's other fields (its thread id may hold a few).
    for (const std::wstring& call : plugin_.Calls())
        EXPECT_EQ(call.find(tooLong.substr(0, 16)), std::wstring::npos) << call;
}

// Only store items reach the plug-in from keydemo: a share would hand that
// host the user's Windows credentials, a path would open any file.
TEST_F(EmuLaunchTest, KeydemoRefusesWhatIsNoStoreItem) {
    plugin_.CreateKey();
    auto* old = g_downloadMessageBox;
    g_downloadMessageBox = RecordBox;
    for (const wchar_t* item : {L"\\\\host\\share\\x.apk", L"C:\\games\\x.apk", L"http://evil.example/x.apk",
                                L"file://host/share/x.apk"}) {
        g_shownBox.clear();
        CHtmlCtrl().keydemo(item);
        EXPECT_EQ(g_shownBox, L"这不是商店的游戏，无法交给模拟器。") << item;
        EXPECT_EQ(g_shownCaption, kProductName);
    }
    g_downloadMessageBox = old;
    EXPECT_FALSE(EmuInstallDia::LiveWindow());
    // A store item still goes through.
    CHtmlCtrl().keydemo(L"com.example.game");
    ASSERT_TRUE(plugin_.WaitForCall(L"com.example.game"));
    for (const std::wstring& call : plugin_.Calls())
        EXPECT_EQ(call.find(L"x.apk"), std::wstring::npos) << call;
}

// What the command line may name besides store items: an existing file on
// a local drive, never a share, a device path or a folder.
TEST_F(EmuLaunchTest, ALocalPackageFileIsAnExistingFileOnADrive) {
    const std::wstring file = plugin_.dir + L"local game.apk";
    WriteFileBytes(file, "PK");
    std::wstring forward = file;
    for (wchar_t& c : forward)
        if (c == L'\\') c = L'/';
    const std::wstring drive = file.substr(0, 2);
    struct Case { std::wstring item; bool local; } cases[] = {
        {file, true},
        {forward, true},
        {plugin_.dir + L"missing.apk", false},
        {plugin_.dir, false},
        {L"\\\\127.0.0.1\\share\\x.apk", false},
        {L"\\\\?\\" + file, false},
        {L"\\\\.\\" + file, false},
        {file.substr(2), false},                   // no drive: the current one
        {drive + file.substr(3), false},           // relative to the drive's current folder
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLocalPackageFile(c.item), c.local) << c.item;
}

TEST_F(EmuLaunchTest, WithoutThePluginNothingIsCalledAndTheDialogWaits) {
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");
    unsigned ended = EmulatorCallsEnded();
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/x.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([&] { return EmulatorCallsEnded() > ended; }));   // the launch found no plug-in
    EXPECT_EQ(Status(), L"准备下载，请稍等");
    EXPECT_TRUE(plugin_.Calls().empty());
}

// A launch whose downloader brings no progress (it cannot reach its
// download) says so instead of waiting silently.
TEST_F(EmuLaunchTest, ALaunchWithoutProgressSaysSo) {
    EmuInstallDia::SetSilenceLimitForTests(1500);
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/x.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kSilentText; }, 20000)) << Status();
}

// While the downloader's window asks the user for a folder, the silence is
// the user's and the dialog says nothing of it; once the downloader works
// on and brings nothing, it does.
TEST_F(EmuLaunchTest, ADownloaderWaitingForTheUserIsNoSilence) {
    EmuInstallDia::SetSilenceLimitForTests(1000);
    DownloaderControlWindow downloader;
    ASSERT_TRUE(downloader.Made());
    downloader.WaitForUser(true);
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/x.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_FALSE(WaitUntil([] { return Status() != L"准备下载，请稍等"; }, 4000)) << "four silence limits";
    downloader.WaitForUser(false);
    EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kSilentText; }, 20000)) << Status();
}

// While the downloader's own window shows why its download failed, the
// dialog points there and never calls the downloader silent.
TEST_F(EmuLaunchTest, ADownloaderShowingItsFailureIsNoSilence) {
    EmuInstallDia::SetSilenceLimitForTests(1000);
    DownloaderControlWindow downloader;
    ASSERT_TRUE(downloader.Made());
    downloader.ShowFailure();
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/x.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kDownloaderFailedText; }, 20000)) << Status();
    EXPECT_FALSE(WaitUntil([] { return Status() != EmuInstallDia::kDownloaderFailedText; }, 3000))
        << "three silence limits: " << Status();
}

// The engine behind the downloader repeats its last figures while nothing
// arrives (a server that stopped sending): a repeat is no progress, and the
// silence is said; progress that moves again is shown again.
TEST_F(EmuLaunchTest, RepeatedProgressIsNoProgress) {
    EmuInstallDia::SetSilenceLimitForTests(2000);
    std::string script = "0\t28\t0\t100\n";
    for (int i = 0; i < 40; ++i) script += "0\t28\t0\t250\n";
    script += "0\t29\t0\t250\n";
    plugin_.Script(script);
    CHtmlCtrl().keydemo(L"g10");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kSilentText; }, 9000)) << Status();
    EXPECT_EQ(Position(), 28);
    EXPECT_TRUE(WaitUntil([] { return Position() == 29 && Status() == L"正在下载模拟器"; }, 30000)) << Status();
}

// While the downloader's own window shows why its download failed, the
// dialog that points there ("原因见下载窗口") never covers it: neither a
// dialog made anew by a later game, nor one shown before the failure.
TEST_F(EmuLaunchTest, TheDialogStaysOffTheDownloadersFailure) {
    EmuInstallDia::SetSilenceLimitForTests(1000);
    DownloaderControlWindow downloader;
    ASSERT_TRUE(downloader.Made());
    // The downloader's window, where the dialog would open: the middle of the work area.
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = 500, height = 360;
    HWND window = ::CreateWindowExW(0, L"STATIC", L"downloader", WS_POPUP | WS_VISIBLE,
                                    (work.left + work.right - width) / 2, (work.top + work.bottom - height) / 2, width,
                                    height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    RECT reason;
    ::GetWindowRect(window, &reason);
    auto covers = [&] {
        RECT dialog, both;
        ::GetWindowRect(EmuInstallDia::LiveWindow(), &dialog);
        return ::IntersectRect(&both, &dialog, &reason) != FALSE;
    };
    SetEmulatorPluginPathForTests(plugin_.dir + L"missing.dll");

    downloader.ShowFailure();
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/x.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kDownloaderFailedText; }, 20000)) << Status();
    EXPECT_FALSE(covers()) << "a dialog made anew";

    downloader.ClearFailure();
    CHtmlCtrl().keydemo(std::wstring(kStoreApiHost) + L"/y.apk");
    ASSERT_TRUE(EmuInstallDia::LiveWindow());
    EXPECT_TRUE(covers()) << "centred as usual while nothing failed";
    downloader.ShowFailure();
    EXPECT_TRUE(WaitUntil([&] { return Status() == EmuInstallDia::kDownloaderFailedText && !covers(); }, 20000))
        << "a dialog shown before the failure moves off it";
    ::DestroyWindow(window);
}

// A downloader that ran and ended before its download finished brings
// nothing more: the dialog says it ended. After the download its end is
// the rule and changes nothing.
TEST_F(EmuLaunchTest, ADownloaderThatEndedEarlySaysSo) {
    for (bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "downloaded" : "downloading");
        auto downloader = std::make_unique<DownloaderControlWindow>();
        ASSERT_TRUE(downloader->Made());
        plugin_.Script(downloaded ? "1\t100\t0\t100\n" : "0\t10\t0\t100\n");
        CHtmlCtrl().keydemo(downloaded ? L"g8" : L"g9");
        ASSERT_TRUE(EmuInstallDia::LiveWindow());
        const wchar_t* status = downloaded ? L"下载模拟器完成" : L"正在下载模拟器";
        ASSERT_TRUE(WaitUntil([&] { return Status() == status; }, 20000)) << Status();
        downloader.reset();
        if (downloaded)
            EXPECT_FALSE(WaitUntil([] { return Status() != L"下载模拟器完成"; }, 3000)) << Status();
        else
            EXPECT_TRUE(WaitUntil([] { return Status() == EmuInstallDia::kDownloaderEndedText; }, 20000)) << Status();
    }
}

} // namespace
