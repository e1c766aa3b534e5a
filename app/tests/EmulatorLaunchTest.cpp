// The real program with a fake emulator installation and the plug-in in its
// folder: "-vqemu" with an address shows the emulator install dialog, which
// follows the plug-in's progress codes and ends on the my-games page, where
// the emulator's games are listed; a later start hands its item over.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "ContentHost.h"
#include "EmulatorRes.h"
#include "FakeEmulator.h"
#include "FileUtil.h"
#include "PageAddresses.h"
#include "ProgramUnderTest.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

// The plug-in the program loads from its folder. The double (tests/emulator)
// records its calls and plays the codes of its script; the real plug-in
// (the program folder's oxbrin.dll) reads the same fake installation.
const wchar_t kPluginUnderTest[] = L"oxbrin_double.dll";

std::wstring ItemText(HWND window, int id) {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(window, id, text, 256);
    return text;
}

std::string PluginCalls(const ProgramUnderTest& program) {
    return ReadFileBytes(program.Dir() + L"oxbrin_double.log");
}

HWND InstallDialog(DWORD processId) {
    for (HWND window : uiprobe::TopWindows(processId))
        if (uiprobe::Describe(window).text == L"安装模拟器") return window;
    return nullptr;
}

} // namespace

TEST(EmulatorLaunch, AddressAtStartShowsTheInstallDialogUntilTheGameIsReady) {
    ProgramUnderTest program(L"emulator");
    FakeEmulator emulator(program.Dir() + L"emu\\");
    emulator.AddGame({L"g1", L"101", L"星际远征", L"icon.png", 0x2f80d1});
    emulator.AddGame({L"g2", L"102", L"龙之谷", L"icon.png", 0x27a36a});
    emulator.AddGame({L"more\\g3", L"com.example.third", L"第三个", L"logo.png", 0xf57b20, true});
    ASSERT_TRUE(emulator.Register(HKEY_LOCAL_MACHINE, L"SOFTWARE\\nimbrel\\pavanel"));
    ASSERT_TRUE(::CopyFileW((GetModuleDir() + kPluginUnderTest).c_str(), (program.Dir() + L"oxbrin.dll").c_str(), FALSE));
    WriteFileBytes(program.Dir() + L"oxbrin_double.script",
                   "0\t0\t0\t1500\n0\t40%\t0\t1200\n1\t100\t0\t1200\n2\t30\t0\t1200\n3\t100\t0\t1200\n"
                   "4\t101\t60\t1200\n5\t101\t100\t1200\n");

    const std::wstring address = std::wstring(kStoreApiHost) + L"/game.apk";   // the plug-in double fetches nothing
    ASSERT_TRUE(program.Start(L"-vqemu", address));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = InstallDialog(program.ProcessId())) != nullptr; }, 20000));
    // Centred on the main window (within a pixel).
    EXPECT_TRUE(WaitUntil([&] {
        RECT d{}, m{};
        ::GetWindowRect(dialog, &d);
        ::GetWindowRect(program.Main(), &m);
        return ::IsWindowVisible(dialog) && std::abs((d.left + d.right) - (m.left + m.right)) <= 2 &&
               std::abs((d.top + d.bottom) - (m.top + m.bottom)) <= 2;
    }, 20000));
    auto position = [&] { return ::SendDlgItemMessageW(dialog, IDC_EMU_PROGRESS, PBM_GETPOS, 0, 0); };
    EXPECT_TRUE(WaitUntil([&] { return ItemText(dialog, IDC_EMU_STATUS) == L"正在下载模拟器" && position() == 40; },
                          20000))
        << ItemText(dialog, IDC_EMU_STATUS);
    EXPECT_TRUE(WaitUntil([&] { return ItemText(dialog, IDC_EMU_STATUS) == L"正在安装模拟器"; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return ItemText(dialog, IDC_EMU_STATUS) == L"正在下载apk" && position() == 60; },
                          20000));
    EXPECT_NE(ItemText(dialog, IDC_EMU_HINT).find(L"首次启动"), std::wstring::npos);

    // The game is ready: the dialog goes and the my-games page lists the emulator's games.
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageMyGames; }, 10000));
    EXPECT_EQ(program.LitNavButtons(), std::vector<int>{IDC_NAV_MY_GAMES});
    auto list = uiprobe::Child(program.ShownTabPage(), IDC_MY_GAMES_LIST);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->visible);
    EXPECT_EQ(::SendMessageW(list->hwnd, LVM_GETITEMCOUNT, 0, 0), 3);

    std::string calls = ReadFileBytes(program.Dir() + L"oxbrin_double.log");
    EXPECT_NE(calls.find("StartPavanel|" + WideToUtf8(program.Dir()) + "emulator|" + WideToUtf8(address) + "||0|callback"),
              std::string::npos)
        << calls;

    // A later start forwards its item; the emulator is installed, so no dialog.
    ASSERT_TRUE(program.StartSecond(L"-vqemu", L"4242"));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFileBytes(program.Dir() + L"oxbrin_double.log").find("|4242||0|") != std::string::npos;
    }, 20000));
    EXPECT_FALSE(InstallDialog(program.ProcessId()));
}

// The local user may name a package file on a local drive, at start and in
// a later start; a share or a missing file is refused with a message and
// reaches nothing.
TEST(EmulatorLaunch, ALocalPackageFileFromTheCommandLineReachesThePlugin) {
    ProgramUnderTest program(L"emulocal");
    FakeEmulator emulator(program.Dir() + L"emu\\");
    ASSERT_TRUE(emulator.Register(HKEY_LOCAL_MACHINE, L"SOFTWARE\\nimbrel\\pavanel"));
    ASSERT_TRUE(::CopyFileW((GetModuleDir() + kPluginUnderTest).c_str(), (program.Dir() + L"oxbrin.dll").c_str(), FALSE));
    const std::wstring first = program.Dir() + L"a b.apk", later = program.Dir() + L"later.apk";
    WriteFileBytes(first, "PK");
    WriteFileBytes(later, "PK");

    ASSERT_TRUE(program.Start(L"-vqemu", first));
    EXPECT_TRUE(WaitUntil([&] { return PluginCalls(program).find("|" + WideToUtf8(first) + "||0|") != std::string::npos; },
                          20000))
        << PluginCalls(program);
    ASSERT_TRUE(program.StartSecond(L"-vqemu", later));
    EXPECT_TRUE(WaitUntil([&] { return PluginCalls(program).find("|" + WideToUtf8(later) + "||0|") != std::string::npos; },
                          20000))
        << PluginCalls(program);

    for (const std::wstring& refused : {std::wstring(L"\\\\127.0.0.1\\share\\x.apk"), program.Dir() + L"missing.apk",
                                        std::wstring(L"\\\\?\\") + later}) {
        ASSERT_TRUE(program.StartSecond(L"-vqemu", refused));
        HWND box = uiprobe::WaitForDialog(program.ProcessId(), 20000, [](HWND d) {
            return uiprobe::MessageText(d).find(L"这不是商店的游戏，也不是本机磁盘上的游戏文件") != std::wstring::npos;
        });
        ASSERT_TRUE(box) << WideToUtf8(refused);
        EXPECT_NE(uiprobe::MessageText(box).find(refused), std::wstring::npos);
        uiprobe::PressId(box, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 20000));
    }
    std::string calls = PluginCalls(program);
    EXPECT_EQ(calls.find("share"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("missing"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("\\\\?\\"), std::string::npos) << calls;
}

// A bare "-vqemu" names no game: the emulator launch starts with an empty
// item (the plug-in starts the emulator itself), at start and in a later start.
TEST(EmulatorLaunch, ABareSwitchStartsTheEmulatorWithAnEmptyItem) {
    ProgramUnderTest program(L"emubare");
    FakeEmulator emulator(program.Dir() + L"emu\\");
    ASSERT_TRUE(emulator.Register(HKEY_LOCAL_MACHINE, L"SOFTWARE\\nimbrel\\pavanel"));
    ASSERT_TRUE(::CopyFileW((GetModuleDir() + kPluginUnderTest).c_str(), (program.Dir() + L"oxbrin.dll").c_str(), FALSE));
    const std::string emptyItemCall = "StartPavanel|" + WideToUtf8(program.Dir()) + "emulator|||0|callback";
    auto calls = [&] {
        std::string log = PluginCalls(program);
        size_t count = 0;
        for (size_t at = log.find(emptyItemCall); at != std::string::npos; at = log.find(emptyItemCall, at + 1)) ++count;
        return count;
    };

    ASSERT_TRUE(program.Start(L"-vqemu"));
    EXPECT_TRUE(WaitUntil([&] { return calls() == 1; }, 20000)) << PluginCalls(program);
    ASSERT_TRUE(program.StartSecond(L"-vqemu"));
    EXPECT_TRUE(WaitUntil([&] { return calls() == 2; }, 20000)) << PluginCalls(program);
    EXPECT_FALSE(InstallDialog(program.ProcessId())) << "the emulator is there: nothing to install";
}
