// Drives oxbrin.dll through its exports, as the main program does, against
// the suite's doubles: the emulator's hub library and updater, the installer
// shell's stand-in downloader host.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <thread>

#include "DownloaderHost.h"
#include "FakeEmulator.h"
#include "MsgCenter.h"
#include "MsgCenterScope.h"
#include "PluginHarness.h"

using namespace fake_emulator;
using namespace harness;

namespace {

std::vector<std::wstring> HubCalls(const FakeEmulator& emulator) { return Lines(ReadText(emulator.HubLog())); }

bool HasCall(const FakeEmulator& emulator, const std::wstring& prefix) {
    for (const std::wstring& line : HubCalls(emulator))
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

size_t CountCode(int code) {
    size_t n = 0;
    for (const Report& r : Reports()) n += r.code == code;
    return n;
}

}  // namespace

TEST(OxbrinHarness, ExportsAreFoundByTheirPlainNames) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    EXPECT_NE(plugin.startPavanel, nullptr);
    EXPECT_NE(plugin.getAppList, nullptr);
    EXPECT_NE(plugin.startUpdate, nullptr);
}

TEST(OxbrinHarness, InstalledEmulatorTakesItemsOnTheBridgeThread) {
    FakeEmulator emulator;
    emulator.Install();
    std::wstring apk = emulator.Root() + L"\\game.apk";
    WriteText(apk, "PK");
    std::wstring marker = emulator.Root() + L"\\temp";
    SetDllDirectoryW(marker.c_str());
    Plugin plugin;
    ASSERT_NE(plugin.startPavanel, nullptr);

    DWORD bridgeThread = 0;
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread first([&] {
        bridgeThread = GetCurrentThreadId();
        plugin.startPavanel(emulator.Root().c_str(), apk.c_str(), L"", 0, OnProgress);
        SetEvent(ended);
    });
    ASSERT_TRUE(WaitUntil([] { return CountCode(5) == 1; }));
    // The first call pumps the bridge's messages: it has not returned.
    EXPECT_EQ(WaitForSingleObject(ended, 200), static_cast<DWORD>(WAIT_TIMEOUT));

    std::vector<Report> got = Reports();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, 3);
    EXPECT_EQ(got[0].p1, L"100");
    EXPECT_EQ(got[0].p2, L"i4:0");
    EXPECT_EQ(got[1].code, 4);
    EXPECT_EQ(got[1].p1, apk);
    EXPECT_EQ(got[1].p2, L"i4:42");
    EXPECT_EQ(got[2].code, 5);
    EXPECT_EQ(got[2].p1, apk);
    EXPECT_EQ(got[2].p2, L"i4:100");
    for (const Report& r : got) EXPECT_EQ(r.thread, bridgeThread);

    std::wstring tid = L"|" + std::to_wstring(bridgeThread);
    std::vector<std::wstring> calls = HubCalls(emulator);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], L"SetProDir|" + emulator.ProgramFolder() + L"||" + std::to_wstring(bridgeThread));
    EXPECT_EQ(calls[1], L"Init|||" + std::to_wstring(bridgeThread));
    EXPECT_EQ(calls[3], L"CreateItemFromApk|" + apk + L"|1" + tid);
    // The hub's folder stays the search folder: its libraries load theirs later too.
    wchar_t folder[MAX_PATH] = {};
    GetDllDirectoryW(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(folder), emulator.ProgramFolder());

    // Later calls return once the bridge's thread has taken their item.
    struct Case {
        const wchar_t* item;
        std::wstring call;
    } cases[] = {
        {L"12345", L"CreateItemFromID|12345|1" + tid},
        {L"com.example.game", L"StartGame|com.example.game|i4:0" + tid},
        {L"https://example.com/a.apk", L"CreateItemFromUrl|https://example.com/a.apk|1" + tid},
    };
    for (const Case& c : cases) {
        std::thread later([&] { plugin.startPavanel(L"", c.item, L"", 0, nullptr); });
        later.join();
        EXPECT_TRUE(HasCall(emulator, c.call)) << c.call;
    }
    size_t before = HubCalls(emulator).size();
    std::thread missing([&] { plugin.startPavanel(L"", L"C:\\no\\such\\game.apk", L"", 0, nullptr); });
    missing.join();
    EXPECT_EQ(HubCalls(emulator).size(), before);

    PostThreadMessageW(bridgeThread, WM_QUIT, 0, 0);
    first.join();
    CloseHandle(ended);
}

TEST(OxbrinHarness, MissingEmulatorStartsTheInstallerShellAndRelaysItsProgress) {
    FakeEmulator emulator;
    // An item and folder that would add or swallow switches if pasted as they are.
    std::wstring item = L"https://example.com/get?name=\"x\" -hd";
    std::wstring installDir = emulator.Root() + L"\\in stall\\";
    CreateDirectoryW(installDir.c_str(), nullptr);
    std::wstring order = std::to_wstring(40000 + GetCurrentProcessId() % 20000);
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_WAIT", order.c_str());
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", L"0|0;0|57;1|100;2|正在安装;wait;3|done");
    Plugin plugin(StandinPlugin());
    ASSERT_NE(plugin.startPavanel, nullptr);

    plugin.startPavanel(installDir.c_str(), item.c_str(), L"", 0, OnProgress);
    // A later launch before the emulator is there neither waits for ever nor
    // replaces the first item: both are handed over once it is installed.
    std::jthread later([&] { plugin.startPavanel(L"", L"12345", L"", 0, nullptr); });

    // The shell is written byte for byte from the plug-in's resource.
    std::wstring shell = installDir + L"caskador.exe";
    HRSRC found = FindResourceW(plugin.module, L"caskador.exe", L"FILE");
    ASSERT_NE(found, nullptr);
    std::string resource(static_cast<const char*>(LockResource(LoadResource(plugin.module, found))),
                         SizeofResource(plugin.module, found));
    EXPECT_TRUE(ReadBytes(shell) == resource);

    // The stand-in host records the shell's whole command line.
    std::wstring work;
    ASSERT_TRUE(WaitUntil([&] {
        work = emulator.ShellWorkFolder();
        return !work.empty() && !ReadText(work + L"\\host-record.txt").empty();
    }));
    std::wstring record = work + L"\\host-record.txt";
    std::vector<std::wstring> lines = Lines(ReadText(record));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(lines[0].c_str(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    // The host's own path, then the shell's whole command line.
    std::vector<std::wstring> expected = {work + L"\\trelmont.exe",
                                          shell, L"-hs", L"-hd", L"-rapk", item, L"-pd", installDir, L"-ps", installDir};
    EXPECT_EQ(args, expected) << lines[0];
    // Everything the host needs is there before it starts, the archive too.
    for (const wchar_t* name : {L"Config.ini", L"trelmont.exe", L"sources.zip"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), name), lines.end()) << name;

    ASSERT_TRUE(WaitUntil([] { return CountCode(2) == 1; }));
    std::vector<Report> got = Reports();
    ASSERT_EQ(got.size(), 4u);
    const std::pair<int, const wchar_t*> setup[] = {{0, L"0"}, {0, L"57"}, {1, L"100"}, {2, L"正在安装"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].code, setup[i].first);
        EXPECT_EQ(got[i].p1, setup[i].second);
        EXPECT_EQ(got[i].p2, L"i4:0");
    }

    // The emulator's installer finishes: the plug-in finds the emulator and
    // hands the item over on a thread of its own.
    emulator.Install();
    SetOrderEvent(_wtoi(order.c_str()));
    ASSERT_TRUE(WaitUntil([] { return CountCode(5) == 2; })) << WideToUtf8(ReadText(emulator.HubLog()));
    later.join();
    got = Reports();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[4].code, 3);
    EXPECT_EQ(got[4].p1, L"done");
    EXPECT_EQ(got[5].code, 3);
    EXPECT_EQ(got[5].p1, L"100");
    EXPECT_EQ(got[6].code, 4);
    EXPECT_EQ(got[6].p1, item);
    EXPECT_EQ(got[7].code, 5);
    EXPECT_NE(got[7].thread, got[4].thread);  // not the message centre's thread
    EXPECT_EQ(got[8].code, 4);
    EXPECT_EQ(got[8].p1, L"12345");
    EXPECT_TRUE(HasCall(emulator, L"CreateItemFromUrl|" + item + L"|1|"));
    EXPECT_TRUE(HasCall(emulator, L"CreateItemFromID|12345|1|"));
}

// The emulator's installer says it is done, as the real one does.
void SendSetupDone() {
    CMsgCenter installer(L"emu_setup", MsgCenterScopeFromEnvironment());
    installer.SendText(L"3|done", L"oxbrin", IPC_SETUP_PROGRESS);
    installer.Stop(2000);
}

// The host's record of the shell's command line, once a run's host has
// written it and ended ("" until then).
std::wstring EndedRunRecord(const FakeEmulator& emulator) {
    std::wstring work = emulator.ShellWorkFolder();
    std::wstring record = work.empty() ? L"" : ReadText(work + L"\\host-record.txt");
    return record.empty() || NamedMutexExists(kDownloaderHostMutex) ? L"" : Lines(record)[0];
}

// No emulator yet, and the downloader that the first item started has ended
// after playing `play` to the plug-in: a later item starts it again,
// carrying that item, and waits with the first for the emulator.
void CheckALaterItemStartsTheDownloaderAgain(const wchar_t* play) {
    FakeEmulator emulator;
    std::wstring installDir = emulator.Root() + L"\\emulator";
    CreateDirectoryW(installDir.c_str(), nullptr);
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", play);
    Plugin plugin(StandinPlugin());
    ASSERT_NE(plugin.startPavanel, nullptr);

    plugin.startPavanel(installDir.c_str(), L"111", L"", 0, OnProgress);
    std::wstring first;
    ASSERT_TRUE(WaitUntil([&] { return !(first = EndedRunRecord(emulator)).empty(); }));
    EXPECT_NE(first.find(L"-rapk \"111\""), std::wstring::npos) << WideToUtf8(first);
    std::wstring firstWork = emulator.ShellWorkFolder();

    // Called as the program calls it: on a thread of its own, which returns
    // once the downloader has started.
    std::thread([&] { plugin.startPavanel(installDir.c_str(), L"222", L"", 0, nullptr); }).join();
    std::wstring second;
    ASSERT_TRUE(WaitUntil([&] {
        return emulator.ShellWorkFolder() != firstWork && !(second = EndedRunRecord(emulator)).empty();
    })) << "no second downloader";
    EXPECT_NE(second.find(L"-hs -hd -rapk \"222\" -pd"), std::wstring::npos) << WideToUtf8(second);

    // The emulator comes: both items are handed over.
    emulator.Install();
    SendSetupDone();
    ASSERT_TRUE(WaitUntil([] { return CountCode(5) == 2; })) << WideToUtf8(ReadText(emulator.HubLog()));
    EXPECT_TRUE(HasCall(emulator, L"CreateItemFromID|111|1|"));
    EXPECT_TRUE(HasCall(emulator, L"CreateItemFromID|222|1|"));
}

// The user closed the downloader, or it ended on its failure.
TEST(OxbrinHarness, ALaterItemStartsTheDownloaderAgainOnceItEnded) {
    CheckALaterItemStartsTheDownloaderAgain(nullptr);   // the host records and ends
}

// The download finished and the emulator's installer started from it was
// cancelled: the emulator is still missing, and the downloader, which
// starts that installer again from the package it kept, is what a later
// item needs (not a wait for an emulator that never comes).
TEST(OxbrinHarness, ALaterItemStartsTheDownloaderAgainAfterAnAbandonedInstall) {
    CheckALaterItemStartsTheDownloaderAgain(L"0|0;0|100;1|100");
}

TEST(OxbrinHarness, AppListComesFromTheEmulatorsAppFolders) {
    FakeEmulator emulator;
    Plugin plugin;
    ASSERT_NE(plugin.getAppList, nullptr);
    EmuAppItem* items = reinterpret_cast<EmuAppItem*>(1);
    int count = -1;
    plugin.getAppList(&items, &count);
    EXPECT_EQ(items, reinterpret_cast<EmuAppItem*>(1));  // no emulator: untouched
    EXPECT_EQ(count, -1);

    emulator.Install();
    emulator.AddApp(L"games\\alpha", "[AppInfo]\r\ngame_id=101\r\ngame_name=Alpha\r\nicon=a.png\r\n");
    plugin.getAppList(&items, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(items[0].gameId, L"101");
    EXPECT_STREQ(items[0].gameName, L"Alpha");
    EXPECT_EQ(std::wstring(items[0].iconPath), emulator.AppData() + L"\\games\\alpha\\a.png");
}

TEST(OxbrinHarness, UpdaterProgressReachesTheUpdateCallback) {
    FakeEmulator emulator;
    emulator.Install();
    WriteText(emulator.ProgramFolder() + L"\\updater-script.txt",
              "8192 \n8193 40\n8195 10|20|30\n8196 \n8196 \n8197 \n8200 \n8208 5\n");
    Plugin plugin;
    ASSERT_NE(plugin.startUpdate, nullptr);
    plugin.startUpdate(OnUpdate);
    ASSERT_TRUE(WaitUntil([] { return Updates().size() == 8; }));
    std::vector<std::vector<int>> expected = {
        {1, 0, 0, 0, 0, 0},    {2, 40, 0, 0, 0, 0},   {2, 40, 0, 10, 30, 20}, {2, 40, 1, 100, 30, 20},
        {2, 40, 2, 100, 30, 20}, {3, 40, 2, 100, 30, 20}, {4, 40, 2, 100, 30, 20}, {5, 40, 2, 100, 30, 20},
    };
    EXPECT_EQ(Updates(), expected);
}
