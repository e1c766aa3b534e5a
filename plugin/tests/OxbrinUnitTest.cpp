// The plug-in's parts on their own: installer command line, progress texts,
// item forms, updater relay, the bridge's event sink, the app list.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <map>
#include <thread>

#include "AppBridge.h"
#include "DownloaderRun.h"
#include "EmuPlugin.h"
#include "EmuAppList.h"
#include "FakeEmulator.h"
#include "InstallerShell.h"
#include "ItemHandOver.h"
#include "SetupProgress.h"
#include "UpdateRelay.h"

using namespace fake_emulator;

namespace {

// Splits a parameter string the way a started process would see it: CommandLineToArgvW reads the
// first token as the program name, so a program name is put in front and then dropped (argv + 1).
// For example "-rapk \"x\"" gives {"-rapk", "x"}.
std::vector<std::wstring> Argv(const std::wstring& parameters) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW((L"caskador.exe " + parameters).c_str(), &argc);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);
    return args;
}

}  // namespace

// From the cases, flag 2 drops -hs, flag 4 drops -hd and flag 6 drops both. An empty item leaves
// out -rapk and an empty lim leaves out -lim, so flags 6 with both empty yields an empty text that
// is still accepted, not refused.
TEST(InstallerCommandLine, SwitchesByFlagsAndValuesReadBackWhole) {
    struct Case {
        int flags;
        std::wstring item, lim, text;
    } cases[] = {
        {0, L"C:\\g\\a.apk", L"", L"-hs -hd -rapk \"C:\\g\\a.apk\""},
        {6, L"123", L"", L"-rapk \"123\""},
        {2, L"", L"7", L"-hd -lim \"7\""},
        {4, L"x", L"7", L"-hs -rapk \"x\" -lim \"7\""},
        {6, L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The result tests false when the input is refused (see the next test); here every case
        // must be accepted before it is dereferenced.
        auto arguments = InstallerArguments(c.flags, c.item, c.lim);
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, c.text);
    }
    // A quote or a trailing backslash in a value neither ends it nor adds a switch.
    for (std::wstring item : {L"a\" -pd \"C:\\evil", L"C:\\dir\\", L"x\\\\\" -hd"}) {
        SCOPED_TRACE(item);
        std::wstring folder = L"C:\\in stall\\";
        // Each item goes through both builders, with a folder that holds a space and ends in a
        // backslash. The check is the round trip: read back under CommandLineToArgvW's rules, the
        // item and the folder must come out whole, as single arguments, with no extra switch.
        auto parameters = InstallerParameters(*InstallerArguments(0, item, L""), folder);
        ASSERT_TRUE(parameters);
        std::vector<std::wstring> expected = {L"-hs", L"-hd", L"-rapk", item, L"-pd", folder, L"-ps", folder};
        EXPECT_EQ(Argv(*parameters), expected);
    }
}

// Refused input: an item or lim starting with '-', a line break in the item, a folder starting
// with '-' or holding a tab, and an empty folder. InstallerParameters takes the argument text
// first and the folder second.
TEST(InstallerCommandLine, RefusesWhatCouldReadAsASwitchOrBreakTheLine) {
    EXPECT_FALSE(InstallerArguments(0, L"-hd", L""));
    EXPECT_FALSE(InstallerArguments(0, L"", L"-x"));
    EXPECT_FALSE(InstallerArguments(0, L"a\nb", L""));
    EXPECT_FALSE(InstallerParameters(L"-hs", L"-C:\\x"));
    EXPECT_FALSE(InstallerParameters(L"-hs", L"C:\\x\ty"));
    EXPECT_FALSE(InstallerParameters(L"-hs", L""));
}

// The downloader is started for an item only when no run is under way: not
// while its shell works or its host runs; a downloader that ended, also
// after its download (its installer left unfinished), is started again.
TEST(DownloaderRun, StartsOnlyWhenNoRunIsUnderWay) {
    // The mutex name carries the process id, so test runs in other processes holding their own
    // host mutex are not seen as this test's host.
    std::wstring hostMutex = L"downloader-run-test-" + std::to_wstring(GetCurrentProcessId());
    CDownloaderRun run(hostMutex, 200);
    // The unsignalled event stands in for a shell process that is still working; the run treats
    // its handle as busy until the event is set.
    HANDLE shell = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // a shell at work until set
    int starts = 0;
    bool startWorks = true;
    // Counts every attempt. On success it hands back a duplicate of the event as the process
    // handle, so the run holds its own copy and the test keeps its own.
    auto start = [&](HANDLE* process) {
        ++starts;
        if (!startWorks) return false;
        DuplicateHandle(GetCurrentProcess(), shell, GetCurrentProcess(), process, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return true;
    };
    // Trace: the first call starts (starts 1). While the event is unset the run refuses without
    // calling start. After SetEvent, the test's mutex stands for the host, so the run still
    // refuses (starts 1). Once the mutex is closed, the next call starts (starts 2).
    EXPECT_TRUE(run.StartUnlessRunning(start));
    EXPECT_FALSE(run.StartUnlessRunning(start)) << "its shell still works";
    SetEvent(shell);
    HANDLE host = CreateMutexW(nullptr, TRUE, hostMutex.c_str());
    EXPECT_FALSE(run.StartUnlessRunning(start)) << "its host runs";
    EXPECT_EQ(starts, 1);
    CloseHandle(host);
    EXPECT_TRUE(run.StartUnlessRunning(start)) << "the downloader ended: it starts again";
    EXPECT_EQ(starts, 2);

    // A start that failed (elevation refused) leaves the next item to try again.
    startWorks = false;
    // A failed start is counted as an attempt (starts 3) but leaves no run behind, so the next
    // call calls start again (starts 4).
    EXPECT_FALSE(run.StartUnlessRunning(start));
    startWorks = true;
    EXPECT_TRUE(run.StartUnlessRunning(start));
    EXPECT_EQ(starts, 4);
    CloseHandle(shell);
}

// Two items at nearly the same moment: while one start is under way (on
// Windows it asks the user for elevation) the other waits for it and then
// finds the run under way. One prompt for one downloader.
TEST(DownloaderRun, ItemsAtTheSameMomentStartOnce) {
    std::wstring hostMutex = L"downloader-run-once-" + std::to_wstring(GetCurrentProcessId());
    CDownloaderRun run(hostMutex, 5000);
    std::atomic<int> starts{0};
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE host = nullptr;
    // Start sleeps 500 ms before it creates the host mutex. A second caller that arrives during
    // that time must wait for this start, not call start itself, and afterwards it finds the mutex
    // held.
    auto start = [&](HANDLE*) {
        ++starts;
        SetEvent(started);
        Sleep(500);   // the user answers the prompt
        // Started: the host holds its mutex.
        if (!host) host = CreateMutexW(nullptr, TRUE, hostMutex.c_str());
        return true;
    };
    // The thread named later enters first; the other thread is launched only after start has
    // signalled that it began, so the two calls are sure to overlap.
    std::thread later([&] { run.StartUnlessRunning(start); });
    WaitForSingleObject(started, 10000);
    std::thread first([&] { run.StartUnlessRunning(start); });
    later.join();
    first.join();
    // Only one of the two overlapping calls reached start.
    EXPECT_EQ(starts.load(), 1);
    if (host) CloseHandle(host);
    CloseHandle(started);
}

// The text before the first '|' is the code, and everything after it is the data, later bars
// included ("3|a|b" gives 3 and "a|b"). With no bar the whole text is data under code 0. A part
// before the bar that is not a number gives code 0 ("x|y" gives 0 and "y").
TEST(SetupProgressText, CodeBeforeTheFirstBar) {
    struct Case {
        const wchar_t* text;
        int code;
        const wchar_t* data;
    } cases[] = {
        {L"0|45", 0, L"45"}, {L"1|100", 1, L"100"}, {L"3|a|b", 3, L"a|b"},
        {L"75", 0, L"75"},   {L"x|y", 0, L"y"},     {L"", 0, L""},
    };
    for (const Case& c : cases) {
        SetupProgress p = ParseSetupProgress(c.text);
        EXPECT_EQ(p.code, c.code) << c.text;
        EXPECT_EQ(p.data, c.data) << c.text;
    }
}

// An item is an ApkFile only when the file exists; the same shape pointing at a missing path is
// None. http and https addresses count as Address even with quotes, spaces or a trailing
// backslash. All digits means GameId, a dotted name means PackageName, and "a/b" or an empty item
// means None.
TEST(ItemForms, ByTheItemsShape) {
    FakeEmulator emulator;
    std::wstring apk = emulator.Root() + L"\\game.apk";
    WriteText(apk, "PK");
    struct Case {
        std::wstring item;
        ItemForm form;
    } cases[] = {
        {apk, ItemForm::ApkFile},
        {L"http://example.com/a.apk", ItemForm::Address},
        {L"https://example.com/get?name=\"x\" -hd", ItemForm::Address},
        {L"https://example.com/get?name=x -hd\\", ItemForm::Address},
        {L"123456", ItemForm::GameId},
        {L"com.example.game", ItemForm::PackageName},
        {L"C:\\missing\\a.apk", ItemForm::None},
        {L"a/b", ItemForm::None},
        {L"", ItemForm::None},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyItem(c.item), c.form) << c.item;
}

namespace {

// A global, because Record is passed as a plain CALLBACK function pointer with no context; the
// test clears it before it starts.
std::vector<std::vector<int>> relayed;
void CALLBACK Record(int state, int value, int count, int a, int c, int b) {
    relayed.push_back({state, value, count, a, c, b});
}

}  // namespace

// Trace: FILE_DONE before any callback changes state only (count 1, a 100). PROGRESS "40" then
// reports {2,40,1,100,0,0}. FILE "10|20|30" sets a=10, b=20, c=30, and the callback's order puts c
// before b. The short "1|2" still reports, with its fields kept. FILE_DONE sets count 2 and a 100.
// Exit "4" reports state 0 and "7" reports -1. Message 12289 reports nothing, so eight messages
// give six records.
TEST(UpdateRelay, CarriesTheWholeStateEachTime) {
    relayed.clear();
    CUpdateRelay relay;
    relay.OnMessage(IPC_UPDATE_FILE_DONE, L"");  // before a callback: state only
    relay.SetCallback(Record);
    relay.OnMessage(IPC_UPDATE_PROGRESS, L"40");
    relay.OnMessage(IPC_UPDATE_FILE, L"10|20|30");
    relay.OnMessage(IPC_UPDATE_FILE, L"1|2");  // too short: fields kept
    relay.OnMessage(IPC_UPDATE_FILE_DONE, L"");
    relay.OnMessage(IPC_UPDATE_EXIT, L"4");
    relay.OnMessage(IPC_UPDATE_EXIT, L"7");
    relay.OnMessage(12289, L"0|1");  // not the updater's
    std::vector<std::vector<int>> expected = {
        {2, 40, 1, 100, 0, 0}, {2, 40, 1, 10, 30, 20}, {2, 40, 1, 10, 30, 20},
        {2, 40, 2, 100, 30, 20}, {0, 40, 2, 100, 30, 20}, {-1, 40, 2, 100, 30, 20},
    };
    EXPECT_EQ(relayed, expected);
}

namespace {

// The sink is a member object called directly, not created through COM; its handler keeps only the
// event name.
struct EventLog {
    std::vector<std::wstring> names;
    CBridgeInterface sink{[this](const std::wstring& name, const VARIANT&, const VARIANT&) { names.push_back(name); }};
};

// DISPPARAMS holds its arguments last first, so {two, one, name} is a call whose first argument is
// name. The vector holds shallow copies: the BSTR stays owned by the caller's variant, which is
// freed once with VariantClear.
HRESULT InvokeWith(IDispatch& sink, DISPID id, std::vector<VARIANT> args) {
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return sink.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(BridgeSink, AnswersOnlyItsInterfacesAndChecksArguments) {
    EventLog log;
    void* object = nullptr;
    // Only the events id and IDispatch are answered; a refused query also leaves the out pointer
    // null.
    EXPECT_EQ(log.sink.QueryInterface(kAppMgrEventsId, &object), S_OK);
    EXPECT_EQ(log.sink.QueryInterface(IID_IDispatch, &object), S_OK);
    EXPECT_EQ(log.sink.QueryInterface(IID_IConnectionPoint, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    VARIANT name = BstrVariant(L"AppComplete"), one = IntVariant(1), two = IntVariant(2);
    // Only DISPID 1 with three arguments whose first, in call order, is a BSTR reaches the
    // handler. Any other DISPID returns S_OK and does nothing. Fewer arguments, or null params,
    // give DISP_E_BADPARAMCOUNT, and a name that is not text gives DISP_E_TYPEMISMATCH. So exactly
    // one name is logged.
    EXPECT_EQ(InvokeWith(log.sink, 1, {two, one, name}), S_OK);
    EXPECT_EQ(InvokeWith(log.sink, 2, {two, one, name}), S_OK);                     // other DISPID: nothing
    EXPECT_EQ(InvokeWith(log.sink, 1, {one, name}), DISP_E_BADPARAMCOUNT);          // too few
    EXPECT_EQ(InvokeWith(log.sink, 1, {name, one, two}), DISP_E_TYPEMISMATCH);      // name not a text
    EXPECT_EQ(log.sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(log.names, std::vector<std::wstring>{L"AppComplete"});
    VariantClear(&name);
}

TEST(BridgeSink, MissingHubLibraryLeavesABridgeThatDoesNothing) {
    FakeEmulator emulator;
    // A hub library path that does not exist leaves an unusable bridge, and a call on it returns 0
    // instead of failing.
    CAppBridge bridge(emulator.Root() + L"\\none\\kestrune.dll", nullptr);
    EXPECT_FALSE(bridge.IsUsable());
    EXPECT_EQ(bridge.call(L"Init", BstrVariant(L""), BstrVariant(L""), nullptr), 0);
}

TEST(EmuApps, FoldersAtAnyDepthWithAnIdOrKey) {
    FakeEmulator emulator;
    emulator.Install();
    std::string longIcon(200, 'i');
    std::wstring deep = L"a\\" + std::wstring(50, L'd') + L"\\" + std::wstring(50, L'e') + L"\\nested";
    // "byid" has both game_id and key and is listed under id "1", so game_id is preferred. "bykey"
    // falls back to its key. "neither" is skipped, which leaves three apps out of four folders.
    emulator.AddApp(L"byid", "[AppInfo]\r\ngame_id=1\r\nkey=k\r\ngame_name=One\r\nicon=1.png\r\n");
    emulator.AddApp(L"bykey", "[AppInfo]\r\nkey=k2\r\ngame_name=Two\r\n");
    emulator.AddApp(L"neither", "[AppInfo]\r\ngame_name=None\r\n");
    emulator.AddApp(deep, "[AppInfo]\r\ngame_id=3\r\nicon=" + longIcon + "\r\n");
    std::vector<EmuApp> apps = ReadEmuApps(EmuAppDataFolder(emulator.ProgramPath()));
    std::map<std::wstring, EmuApp> byId;
    for (const EmuApp& app : apps) byId[app.id] = app;
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId[L"1"].name, L"One");
    EXPECT_EQ(byId[L"k2"].name, L"Two");
    // Paths longer than 260 characters are kept whole.
    std::wstring icon = emulator.AppData() + L"\\" + deep + L"\\" + std::wstring(longIcon.begin(), longIcon.end());
    EXPECT_EQ(byId[L"3"].iconPath, icon);
    // The items follow the order of apps, and each icon path is copied whole.
    EmuAppItem* items = NewEmuAppItems(apps);
    for (size_t i = 0; i < apps.size(); ++i) EXPECT_EQ(std::wstring(items[i].iconPath), apps[i].iconPath);
}

TEST(PluginUnload, PostsTheQuitMessagesWithoutWaiting) {
    FakeEmulator emulator;  // a scope of this test's own
    // The scope from the environment is appended to each window title, so the plug-in finds this
    // test's windows and not another run's.
    wchar_t current[64] = {};
    GetEnvironmentVariableW(L"KORVESSA_TEST_SCOPE", current, 64);
    struct Window {
        const wchar_t* title;
        HWND parent;
        UINT message;
        HWND hwnd = nullptr;
    } windows[] = {
        {L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}", HWND_MESSAGE, 33772},
        {L"{ED688B19-48E5-42f4-8EDD-91E954D590E1}", nullptr, 33773},
    };
    for (Window& w : windows)
        w.hwnd = CreateWindowExW(0, L"STATIC", (std::wstring(w.title) + current).c_str(), 0, 0, 0, 0, 0, w.parent,
                                 nullptr, nullptr, nullptr);
    CEmuPlugin plugin;
    plugin.Attach(GetModuleHandleW(nullptr));
    // Detach(false) must post to both windows. They belong to this thread, so posted messages wait
    // in this thread's queue and PeekMessageW with PM_REMOVE finds them there; a sent message
    // would already have been handled and left nothing queued.
    plugin.Detach(false);
    for (Window& w : windows) {
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, w.hwnd, w.message, w.message, PM_REMOVE)) << w.message;
        DestroyWindow(w.hwnd);
    }
}
