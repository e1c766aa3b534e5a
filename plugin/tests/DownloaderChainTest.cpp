// The emulator downloader end to end, with no emulator installed: the plug-in
// writes and starts the installer shell, the shell unpacks the downloader host
// and its files, the host's skin creates the download control object, which
// asks a loopback statistics server for the installer's address, downloads
// it, checks its signature and starts it with the host's switches. The
// "installer" is the suite's recording host, signed with the test certificate:
// it plays the emulator installer's messages to the plug-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <thread>

#include "EngineFixture.h"
#include "FakeEmulator.h"
#include "PluginHarness.h"
#include "ResourceFile.h"
#include "TestHttpServer.h"

using namespace fake_emulator;
using namespace harness;

namespace {

constexpr wchar_t kDownCoreWindowTitle[] = L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}";
constexpr wchar_t kDownloaderHostMutex[] = L"{E978B9CB-316A-41af-ACCD-FB60A8E72F79}";
constexpr UINT kQuitDownloader = 33772;

BOOL CALLBACK TakeLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

// Copies a program or library, adding or replacing "FILE" resources.
bool CopyWithFiles(const std::wstring& from, const std::wstring& to, const std::map<std::wstring, std::string>& files) {
    if (from != to && !CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
    std::map<std::wstring, WORD> languages;
    HMODULE module = LoadLibraryExW(to.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    for (const auto& [name, bytes] : files) {
        WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
        EnumResourceLanguagesW(module, L"FILE", name.c_str(), TakeLanguage, reinterpret_cast<LONG_PTR>(&language));
        languages[name] = language;
    }
    FreeLibrary(module);
    HANDLE update = BeginUpdateResourceW(to.c_str(), FALSE);
    if (!update) return false;
    for (const auto& [name, bytes] : files)
        UpdateResourceW(update, L"FILE", name.c_str(), languages[name], const_cast<char*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
    return EndUpdateResourceW(update, FALSE) != FALSE;
}

std::string Resource(const std::wstring& path, const std::wstring& name) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::string bytes(FileResource(module, name));
    FreeLibrary(module);
    return bytes;
}

size_t CountCode(int code) {
    size_t n = 0;
    for (const Report& r : Reports()) n += r.code == code;
    return n;
}

class DownloaderChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(PointRegistryAtDouble(tests + L"engine\\"));
        UseDownloaderScope(0);
        SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", L"2|installing;3|done");
        CreateDirectoryW(installDir.c_str(), nullptr);
    }
    void TearDown() override {
        EndDownloader();
        server.Stop();
        // The downloader's state lies in the machine's own key, not this process's stand-in.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        for (int run = 0; run <= runs; ++run)
            SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + Scope(run)).c_str());
    }

    // Each run of the downloader starts without the state of an earlier one.
    std::wstring Scope(int run) { return L"-chain-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(run); }
    // The plug-in, the installer and the control object take their scope from
    // KORVESSA_TEST_SCOPE.
    void UseDownloaderScope(int run) {
        runs = std::max(runs, run);
        SetEnvironmentVariableW(L"KORVESSA_TEST_SCOPE", Scope(run).c_str());
    }

    // Quits this test's downloader host, if it still runs, and waits for its end.
    void EndDownloader() {
        QuitDownloader();
        EXPECT_TRUE(WaitUntil([] { return !HostRuns(); }, 60000));
    }
    static bool HostRuns() {
        HANDLE host = OpenMutexW(SYNCHRONIZE, FALSE, kDownloaderHostMutex);
        if (host) CloseHandle(host);
        return host != nullptr;
    }

    // Posts the plug-in's unload message to the control window of this test's
    // downloader host, whichever run's scope it was started under.
    void QuitDownloader() {
        for (int run = 0; run <= runs; ++run) {
            std::wstring title = kDownCoreWindowTitle + Scope(run);
            if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, title.c_str()))
                PostMessageW(window, kQuitDownloader, 0, 0);
        }
    }

    // The plug-in as shipped but trusting the test certificate, its shell
    // given a settings file that points the statistics address at the
    // loopback server.
    std::wstring PluginForThisServer() {
        std::wstring built = tests + L"testsigned\\oxbrin.dll";
        std::wstring shell = emulator.Root() + L"\\caskador.exe";
        WriteText(shell, Resource(built, L"CASKADOR.EXE"));
        std::string list = Resource(shell, L"CONFIG.INI");
        while (!list.empty() && (list.back() == '\n' || list.back() == '\r')) list.pop_back();
        std::string settings = "[Setting]\r\nStatHost=127.0.0.1:" + std::to_string(server.Port()) +
                               "\r\n";
        EXPECT_TRUE(CopyWithFiles(shell, shell, {{L"CONFIG.INI", list + "\r\n1=QelConfig.ini\r\n"},
                                                 {L"QELCONFIG.INI", settings}}));
        std::wstring plugin = emulator.Root() + L"\\oxbrin.dll";
        EXPECT_TRUE(CopyWithFiles(built, plugin, {{L"CASKADOR.EXE", ReadBytes(shell)}}));
        return plugin;
    }

    void ServeInstaller(const std::wstring& file, HttpBehavior behavior = {}) {
        installer = ReadBytes(tests + L"standin\\" + file);
        behavior.bytesPerSecond = static_cast<int64_t>(installer.size() / 3 + 1);   // several percentages
        server.AddFile("/dl/emu_setup.exe", installer, behavior);
    }
    std::string InstallerUrl() { return WideToUtf8(server.Url("/dl/emu_setup.exe")); }
    // Serves the installer and its address, and hands the plug-in made for
    // this server a first item.
    Plugin StartFirstItem(HttpBehavior download = {}) {
        ServeInstaller(L"emu_setup_signed.exe", download);
        server.AddFile("/mg_stat.fcg", InstallerUrl() + "\r\n");
        Plugin plugin(PluginForThisServer());
        if (plugin.startPavanel) plugin.startPavanel(installDir.c_str(), L"12345", L"", 0, OnProgress);
        return plugin;
    }
    int StatReports(const std::string& code) {
        int n = 0;
        for (const auto& r : server.RequestsFor("/mg_stat.fcg")) n += r.target.find("u=" + code + "&") != std::string::npos;
        return n;
    }

    std::wstring tests = GetModuleDir();
    FakeEmulator emulator;
    std::wstring installDir = emulator.Root() + L"\\emu install\\";
    TestHttpServer server;
    std::string installer;
    int runs = 0;
};

}  // namespace

TEST_F(DownloaderChain, DownloadsTheSignedInstallerAndRelaysItsProgress) {
    Plugin plugin = StartFirstItem();
    ASSERT_NE(plugin.startPavanel, nullptr);

    ASSERT_TRUE(WaitUntil([] { return CountCode(3) == 1; }, 240000)) << Reports().size();
    std::vector<Report> got = Reports();
    // Rising percentages, the download's end, then the installer's own messages.
    size_t i = 0;
    int last = -1, distinct = 0;
    for (; i < got.size() && got[i].code == 0; ++i) {
        int percent = _wtoi(got[i].p1.c_str());
        EXPECT_GE(percent, last < 0 ? 0 : last);
        EXPECT_LE(percent, 100);
        distinct += percent != last;
        last = percent;
    }
    EXPECT_GE(distinct, 2);
    ASSERT_EQ(got.size(), i + 3);
    EXPECT_EQ(got[i].code, 1);
    EXPECT_EQ(got[i].p1, L"100");
    EXPECT_EQ(got[i + 1].code, 2);
    EXPECT_EQ(got[i + 1].p1, L"installing");
    EXPECT_EQ(got[i + 2].code, 3);
    EXPECT_EQ(got[i + 2].p1, L"done");

    // Byte for byte, and started with the host's switches.
    EXPECT_TRUE(ReadBytes(installDir + L"emu_setup.exe") == installer);
    // Run from a copy in a new folder of its own, not from the download folder.
    EXPECT_EQ(GetFileAttributesW((installDir + L"host-record.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    std::wstring setupFolder = emulator.FreshTempFolder(L"emu_setup");
    ASSERT_FALSE(setupFolder.empty());
    std::vector<std::wstring> ran = Lines(ReadText(setupFolder + L"\\host-record.txt"));
    ASSERT_FALSE(ran.empty());
    EXPECT_NE(ran[0].find(setupFolder + L"\\emu_setup.exe"), std::wstring::npos) << WideToUtf8(ran[0]);
    EXPECT_NE(ran[0].find(L"-hs -hd -rapk \"12345\" -pd \"" + installDir), std::wstring::npos) << WideToUtf8(ran[0]);
    EXPECT_TRUE(WaitUntil([&] { return StatReports("2103") == 1; }, 30000));
}

// A server that stops sending and keeps the connection open, behind the
// suite's download library, which sets no receive time-out: the engine
// repeats the same figures, and the downloader must still say it stalled,
// on its window, which the program whose plug-in started it reads.
TEST_F(DownloaderChain, AStalledDownloadIsSaidByTheDownloadersWindow) {
    HttpBehavior stall;
    stall.stallAfter = 20000;
    Plugin plugin = StartFirstItem(stall);
    ASSERT_NE(plugin.startPavanel, nullptr);

    std::wstring title = kDownCoreWindowTitle + Scope(0);
    ASSERT_TRUE(WaitUntil([] { return CountCode(0) >= 2; }, 240000)) << "the download began";
    EXPECT_TRUE(WaitUntil([&] {
        HWND control = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, title.c_str());
        return control && GetPropW(control, L"DownCoreShowsFailure");
    }, 180000)) << "still waiting on the stalled server";
    EXPECT_EQ(CountCode(1), 0u);
}

// The download finished and the emulator's installer started from it was
// left unfinished (it said it was installing, then ended): a later item
// starts the downloader again, which starts the installer again from the
// package it kept.
TEST_F(DownloaderChain, ALaterItemAfterAnAbandonedInstallStartsTheInstallerAgain) {
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", L"2|installing");
    Plugin plugin = StartFirstItem();
    ASSERT_NE(plugin.startPavanel, nullptr);
    ASSERT_TRUE(WaitUntil([] { return CountCode(2) == 1; }, 240000)) << Reports().size();
    EXPECT_TRUE(WaitUntil([] { return !HostRuns(); }, 60000)) << "the downloader ends after its download";
    size_t fetched = server.RequestsFor("/dl/emu_setup.exe").size();

    std::thread([&] { plugin.startPavanel(installDir.c_str(), L"222", L"", 0, nullptr); }).join();
    EXPECT_TRUE(WaitUntil([] { return CountCode(1) == 2 && CountCode(2) == 2; }, 240000)) << Reports().size();
    EXPECT_EQ(server.RequestsFor("/dl/emu_setup.exe").size(), fetched) << "the kept package, not a new download";
}
