// The emulator download flow end to end, in a host process of its own whose
// command line carries the downloader's switches: a loopback statistics
// server answers the address request and serves the installer, the engine
// downloads it through the signed double of the outside library, "msgpeer"
// plays the plug-in, and the stand-in installer records how it was started.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "DownloaderState.h"
#include "FileUtil.h"
#include "InstallerStart.h"
#include "MsgCenter.h"
#include "TestHttpServer.h"
#include "TestProcess.h"
#include "TextConvert.h"
#include "Unzipper.h"

namespace {

std::wstring Dir() { return GetModuleDir(); }

// The skin's part: start, download into the folder it is told, quit 1 s after the end.
const char kSkinScript[] =
    "var path = '';\n"
    "function OnSetPath(p) { path = p; }\n"
    "function OnDownload() { Plenuvia.call('DownloadFile', path); }\n"
    "function OnFinish() { Host.QuitAfter(1000); }\n"
    "function OnQuit() { Host.Quit(); }\n"
    "Plenuvia.call('Init');\n"
    "Plenuvia.call('Init');\n"   // a second start changes nothing
    "Host.QuitAfter(QUIT_MS);\n";

struct FlowResult {
    std::vector<std::wstring> events;     // "event|param1" as the host saw them
    std::vector<std::wstring> progress;   // texts the plug-in received
    std::vector<RecordedRequest> stat;    // requests to the statistics path
    std::wstring installerRan;            // the installer's command line, or empty
    std::wstring saveFolder;

    bool Has(const std::vector<std::wstring>& lines, const std::wstring& text) const {
        for (const auto& line : lines)
            if (line == text) return true;
        return false;
    }
    int Reports(const char* code) const {
        int n = 0;
        for (const auto& r : stat) n += r.target.find(std::string("u=") + code + "&") != std::string::npos;
        return n;
    }
};

std::vector<std::wstring> Lines(const std::wstring& path) {
    std::vector<std::wstring> lines;
    std::wstring text = Utf8ToWide(ReadWholeFile(path));
    if (text == L"<missing>") return lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class DownloadFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(PointRegistryAtDouble(GetModuleDir() + L"..\\engine\\"));
        scope = L"-downcore-flow-" + std::to_wstring(GetCurrentProcessId());
        work = GetTempDir() + L"downcore-flow-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        ASSERT_TRUE(CreateFolderTree(work + L"save"));
        std::wstring config = L"[Setting]\r\nStatHost=127.0.0.1:" + std::to_wstring(server.Port()) +
                              L"\r\n";
        WriteWholeFile(Dir() + L"QelConfig.ini", WideToUtf8(config));
    }
    void TearDown() override {
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + scope).c_str());
        server.Stop();
    }

    // Serves `installer` (a file of this folder) at /dl/<name> with the given behaviour.
    void ServeInstaller(const std::wstring& installer, const std::string& name, HttpBehavior behavior = {}) {
        std::string bytes = ReadWholeFile(Dir() + installer);
        behavior.bytesPerSecond = static_cast<int64_t>(bytes.size() / 3 + 1);   // several progress reports
        server.AddFile("/dl/" + name, std::move(bytes), behavior);
    }
    void AnswerAddress(const std::string& answer) { server.AddFile("/mg_stat.fcg", answer); }
    std::string InstallerUrl(const std::string& name) { return WideToUtf8(server.Url("/dl/" + name)); }

    // The installer runs from a copy in a new folder "emu_setup.<random>" of
    // the temporary folder. The folders there now, or the record a new one
    // holds ("" when none).
    static std::set<std::wstring> InstallerFolders() {
        std::set<std::wstring> folders;
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((GetTempDir() + L"emu_setup.*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return folders;
        do folders.insert(entry.cFileName);
        while (FindNextFileW(find, &entry));
        FindClose(find);
        return folders;
    }
    static std::wstring InstallerRecord(const std::set<std::wstring>& before) {
        for (const std::wstring& folder : InstallerFolders()) {
            std::wstring record = GetTempDir() + folder + L"\\setup-ran.txt";
            if (!before.count(folder) && FileExists(record)) return record;
        }
        return L"";
    }

    // `meanwhile` runs once the host has started, with the plug-in's stand-in.
    FlowResult Run(DWORD quitMs, const std::function<void(HANDLE peer)>& meanwhile = nullptr) {
        std::set<std::wstring> installersBefore = InstallerFolders();
        FlowResult result;
        result.saveFolder = work + L"save";
        std::string script = kSkinScript;
        script.replace(script.find("QUIT_MS"), 7, std::to_string(quitMs));
        WriteWholeFile(work + L"skin.js", script);
        std::wstring events = work + L"events.txt", progress = work + L"progress.txt";
        DeleteFileW(events.c_str());
        DeleteFileW(progress.c_str());

        SetEnvironmentVariableW(L"KORVESSA_TEST_SCOPE", scope.c_str());
        int ready = 7000 + static_cast<int>(GetCurrentProcessId() % 1000);
        HANDLE peer = StartProcess(GetModuleDir() + L"..\\msgpeer.exe",
                                   L"--scope " + scope + L" recv oxbrin \"" + progress + L"\" 100000 120000 " +
                                       std::to_wstring(ready));
        EXPECT_NE(peer, nullptr);
        WaitOrderEvent(ready, 30000);
        HANDLE host = StartProcess(Dir() + L"downcore_host.exe", L"\"" + work + L"skin.js\" \"" + events +
                                                                     L"\" -hs -hd -rapk game.apk -pd \"" +
                                                                     result.saveFolder + L"\" -ps x");
        EXPECT_NE(host, nullptr);
        if (meanwhile) meanwhile(peer);
        EXPECT_EQ(WaitForSingleObject(host, quitMs + 60000), WAIT_OBJECT_0);
        CloseHandle(host);
        Sleep(500);   // the report worker and the last message
        TerminateProcess(peer, 0);
        WaitForSingleObject(peer, 5000);
        CloseHandle(peer);

        result.events = Lines(events);
        result.progress = Lines(progress);
        for (auto& line : result.progress) line = line.substr(line.rfind(L'|', line.rfind(L'|') - 1) + 1);
        result.stat = server.RequestsFor("/mg_stat.fcg");
        std::wstring ranLog = InstallerRecord(installersBefore);
        std::string ran = ReadWholeFile(ranLog);
        DeleteFileW(ranLog.c_str());
        if (ran != "<missing>")
            result.installerRan.assign(reinterpret_cast<const wchar_t*>(ran.data()), ran.size() / sizeof(wchar_t));
        return result;
    }

    DownloaderState State() { return DownloaderState(L"SOFTWARE\\nimbrel\\Downloader" + scope); }

    TestHttpServer server;
    std::wstring scope, work;
};

TEST_F(DownloadFlowTest, DownloadsReportsAndStartsTheSignedInstaller) {
    ServeInstaller(L"emu_setup_signed.exe", "emu_setup.exe");
    AnswerAddress(InstallerUrl("emu_setup.exe") + "\r\n");
    FlowResult r = Run(60000);

    EXPECT_EQ(r.events.front(), L"ShowWnd|1");
    EXPECT_TRUE(r.Has(r.events, L"SetPath|" + r.saveFolder));
    EXPECT_TRUE(r.Has(r.events, L"Download|"));
    EXPECT_TRUE(r.Has(r.events, L"Finish|"));
    int updates = 0;
    for (const auto& e : r.events) updates += e.rfind(L"UpdatePro|", 0) == 0;
    EXPECT_GE(updates, 2);

    // The plug-in sees the start, rising percentages and the end.
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.front(), L"0|0");
    EXPECT_EQ(r.progress.back(), L"1|100");
    int last = 0, distinct = 0;
    for (size_t i = 0; i + 1 < r.progress.size(); ++i) {
        ASSERT_EQ(r.progress[i].rfind(L"0|", 0), 0u) << WideToUtf8(r.progress[i]);
        int percent = _wtoi(r.progress[i].c_str() + 2);
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        distinct += percent != last;
        last = percent;
    }
    EXPECT_GE(distinct, 2) << "percentages rise";

    // The installer, complete and signed, ran with this process's command line.
    EXPECT_EQ(GetFileLength(r.saveFolder + L"\\emu_setup.exe"), GetFileLength(Dir() + L"emu_setup_signed.exe"));
    EXPECT_NE(r.installerRan.find(L"downcore_host.exe"), std::wstring::npos) << WideToUtf8(r.installerRan);
    EXPECT_NE(r.installerRan.find(L"-hs -hd -rapk game.apk -pd"), std::wstring::npos) << WideToUtf8(r.installerRan);
    EXPECT_EQ(r.Reports("2102"), 1);
    EXPECT_EQ(r.Reports("2103"), 1);
    ASSERT_FALSE(r.stat.empty());
    EXPECT_EQ(r.stat.front().method, "POST");
    for (const auto& request : r.stat) {
        if (request.target.find("u=2103&") != std::string::npos) {
            EXPECT_NE(request.target.find("&u4="), std::string::npos) << request.target;
        }
    }
}

// A run that ended early left its folder and address behind: the next one
// downloads at once, without asking the statistics server, and counts the
// time of both runs.
TEST_F(DownloadFlowTest, ResumesASavedDownloadWithoutAskingAgain) {
    std::wstring saved = work + L"saved";
    ASSERT_TRUE(CreateFolderTree(saved));
    ServeInstaller(L"emu_setup_signed.exe", "emu_setup.exe");
    AnswerAddress("not asked");
    ASSERT_TRUE(State().SetText(L"SavePath", saved));
    ASSERT_TRUE(State().SetText(L"DownloadUrl", Utf8ToWide(InstallerUrl("emu_setup.exe"))));
    ASSERT_TRUE(State().SetNumber(L"RunTime", 40));
    FlowResult r = Run(60000);

    EXPECT_TRUE(r.Has(r.events, L"SetPath|" + saved)) << "the saved folder replaces the one of the command line";
    EXPECT_TRUE(r.Has(r.events, L"Finish|"));
    EXPECT_EQ(r.Reports("2102"), 0);
    ASSERT_EQ(r.Reports("2103"), 1);
    for (const auto& request : r.stat) {
        size_t at = request.target.find("&u4=");
        if (at != std::string::npos) {
            EXPECT_GE(atoi(request.target.c_str() + at + 4), 40) << request.target;
        }
    }
    EXPECT_NE(r.installerRan, L"");
    EXPECT_EQ(State().Text(L"DownloadUrl"), L"");
    EXPECT_EQ(State().Number(L"RunTime"), 0u);
    EXPECT_EQ(State().Number(L"BeginTime"), 0u);
    EXPECT_EQ(State().Text(L"SavePath"), saved);
}

// The download finished before and the installer started from it was left
// unfinished: a later run starts the installer again from the kept package
// without fetching it; while the installer started last still runs, no
// second one is started (it would ask for elevation again).
TEST_F(DownloadFlowTest, AKeptPackageStartsItsInstallerAgainUnlessItStillRuns) {
    ServeInstaller(L"emu_setup_signed.exe", "emu_setup.exe");
    AnswerAddress(InstallerUrl("emu_setup.exe"));
    ASSERT_TRUE(CopyFileW((Dir() + L"emu_setup_signed.exe").c_str(), (work + L"save\\emu_setup.exe").c_str(), FALSE));
    FlowResult r = Run(60000);
    EXPECT_TRUE(r.Has(r.events, L"Finish|"));
    EXPECT_TRUE(r.Has(r.progress, L"1|100"));
    EXPECT_NE(r.installerRan, L"") << "started again";
    EXPECT_TRUE(server.RequestsFor("/dl/emu_setup.exe").empty()) << "not fetched anew";
    std::wstring stamp = State().Text(L"SetupProcess");
    EXPECT_FALSE(stamp.empty());
    EXPECT_FALSE(InstallerRuns(stamp)) << "the stand-in has ended";

    // This process stands for the installer started last, still open.
    ASSERT_TRUE(State().SetText(L"SetupProcess", ProcessStamp(GetCurrentProcess())));
    ASSERT_TRUE(InstallerRuns(State().Text(L"SetupProcess")));
    r = Run(60000);
    EXPECT_TRUE(r.Has(r.events, L"Finish|"));
    EXPECT_TRUE(r.Has(r.progress, L"1|100"));
    EXPECT_EQ(r.installerRan, L"") << "a second installer";
}

// The downloader follows the program whose plug-in started it: when that
// ends, however it ends, the downloader quits (it may run hidden, with no
// window or tray icon to close it by).
TEST_F(DownloadFlowTest, QuitsWhenThePluginsProgramEnds) {
    std::string bytes = ReadWholeFile(Dir() + L"emu_setup_signed.exe");
    HttpBehavior slow;
    slow.bytesPerSecond = 4096;   // still downloading when the program ends
    server.AddFile("/dl/emu_setup.exe", std::move(bytes), slow);
    AnswerAddress(InstallerUrl("emu_setup.exe"));
    DWORD ended = 0;
    FlowResult r = Run(120000, [&](HANDLE peer) {
        std::wstring events = work + L"events.txt";
        DWORD start = GetTickCount();
        while (Utf8ToWide(ReadWholeFile(events)).find(L"UpdatePro|") == std::wstring::npos &&
               GetTickCount() - start < 60000)
            Sleep(100);
        TerminateProcess(peer, 1);
        ended = GetTickCount();
    });
    EXPECT_LT(GetTickCount() - ended, 60000u) << "ended by its owner, not by the host's own deadline";
    EXPECT_TRUE(r.Has(r.events, L"Quit|"));
    EXPECT_FALSE(r.Has(r.events, L"Finish|"));
    EXPECT_TRUE(r.Has(r.events, L"host|end"));
}

// Every way the address or the file can be bad ends without success: no
// "1|100" to the plug-in, no "Finish", no report 2103, no installer.
struct BadRow {
    const char* what;
    std::string answer;   // "@" stands for the address of /dl/emu_setup.exe
    int status;           // the download's HTTP status; 0 for a good one
    const wchar_t* installer;
    DWORD quitMs;         // long enough for the whole download
    int failure;          // what the window is told: 1 cannot download, 2 incomplete, 3 not signed, 4 stalled
    const wchar_t* knobs = L"";   // for the outside library's double
    HttpBehavior behavior = {};
};

HttpBehavior CutAfter(int64_t bytes) {
    HttpBehavior behavior;
    behavior.truncateAfter = bytes;
    return behavior;
}

HttpBehavior StallAfter(int64_t bytes) {
    HttpBehavior behavior;
    behavior.stallAfter = bytes;
    return behavior;
}

HttpBehavior Silent() {
    HttpBehavior behavior;
    behavior.silent = true;
    return behavior;
}

class BadFlowTest : public DownloadFlowTest, public ::testing::WithParamInterface<BadRow> {
protected:
    void Check(const BadRow& row) {
        SCOPED_TRACE(row.what);
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + scope).c_str());
        DeleteFileW((work + L"save\\emu_setup.exe").c_str());
        server.ClearRequests();
        HttpBehavior behavior = row.behavior;
        behavior.status = row.status;
        ServeInstaller(row.installer, "emu_setup.exe", behavior);
        SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", *row.knobs ? row.knobs : nullptr);
        std::string answer = row.answer;
        if (!answer.empty() && answer[0] == '@') answer.replace(0, 1, InstallerUrl("emu_setup.exe"));
        AnswerAddress(answer);
        FlowResult r = Run(row.quitMs);
        SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", nullptr);

        // The window is told, never left at its last progress.
        std::wstring seen;
        for (const auto& e : r.events) seen += e + L"; ";
        EXPECT_TRUE(r.Has(r.events, L"DownloadFailed|" + std::to_wstring(row.failure))) << WideToUtf8(seen);
        EXPECT_FALSE(r.Has(r.progress, L"1|100"));
        EXPECT_FALSE(r.Has(r.events, L"Finish|"));
        EXPECT_EQ(r.Reports("2103"), 0);
        EXPECT_EQ(r.installerRan, L"");
        EXPECT_TRUE(r.Has(r.events, L"host|end"));
        if (wcscmp(row.installer, L"emu_setup_unsigned.exe") == 0) {
            EXPECT_EQ(GetFileLength(r.saveFolder + L"\\emu_setup.exe"), GetFileLength(Dir() + row.installer))
                << "downloaded whole, refused by its signature";
        }
    }
};

// One process per row: each run starts the host and the plug-in's stand-in.
TEST_P(BadFlowTest, NeverCountsAsSuccess) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rows, BadFlowTest,
    ::testing::Values(BadRow{"empty answer", "", 0, L"emu_setup_signed.exe", 5000, 1},
                      BadRow{"garbage answer", "<html>busy</html>", 0, L"emu_setup_signed.exe", 5000, 1},
                      BadRow{"no file name", "@/", 0, L"emu_setup_signed.exe", 5000, 1},
                      BadRow{"query as name", "@?a=b", 0, L"emu_setup_signed.exe", 5000, 1},
                      BadRow{"download 404", "@", 404, L"emu_setup_signed.exe", 12000, 1},
                      BadRow{"download 500", "@", 500, L"emu_setup_signed.exe", 12000, 1},
                      BadRow{"unsigned installer", "@", 0, L"emu_setup_unsigned.exe", 25000, 3},
                      BadRow{"cut installer", "@", 0, L"emu_setup_signed.exe", 25000, 1, L"", CutAfter(20000)},
                      // No usable library and none to fetch: said within the wait for the engine.
                      BadRow{"no download library", "@", 0, L"emu_setup_signed.exe", 45000, 1, L"init_fail"},
                      BadRow{"silent server", "@", 0, L"emu_setup_signed.exe", 60000, 1, L"", Silent()},
                      // Stops sending with the connection open: the engine repeats the
                      // same figures, which must not count as the download going on.
                      BadRow{"stalled server", "@", 0, L"emu_setup_signed.exe", 90000, 4, L"", StallAfter(20000)}),
    [](const ::testing::TestParamInfo<BadRow>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The watch for the engine's first byte covers only that wait: a slow
// address request before it takes what it takes. And a download whose size
// the server did not give is judged by the installer's signature.
TEST_F(DownloadFlowTest, SlowAddressAndUnsizedDownloadStillFinish) {
    struct Row {
        const char* what;
        int addressAfterMs;     // the statistics server's pause before its answer
        HttpBehavior download;
        DWORD quitMs;
    };
    HttpBehavior firstByteLate, unsized;
    firstByteLate.answerAfterMs = 15000;   // with the address's 20 s past the old 30 s watch
    unsized.chunked = true;
    for (const Row& row : {Row{"address after 20 s, first byte 15 s later", 20000, firstByteLate, 90000},
                           Row{"no size given", 0, unsized, 30000}}) {
        SCOPED_TRACE(row.what);
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\nimbrel\\Downloader" + scope).c_str());
        DeleteFileW((work + L"save\\emu_setup.exe").c_str());
        server.ClearRequests();
        ServeInstaller(L"emu_setup_signed.exe", "emu_setup.exe", row.download);
        HttpBehavior slowAddress;
        slowAddress.answerAfterMs = row.addressAfterMs;
        server.AddFile("/mg_stat.fcg", InstallerUrl("emu_setup.exe"), slowAddress);
        FlowResult r = Run(row.quitMs);

        std::wstring seen;
        for (const auto& e : r.events) seen += e + L"; ";
        EXPECT_TRUE(r.Has(r.events, L"Finish|")) << WideToUtf8(seen);
        EXPECT_FALSE(r.Has(r.events, L"DownloadFailed|1") || r.Has(r.events, L"DownloadFailed|2")) << WideToUtf8(seen);
        EXPECT_TRUE(r.Has(r.progress, L"1|100"));
        EXPECT_NE(r.installerRan, L"");
    }
}

}  // namespace
