// The assistant installer against a loopback server and the fake adb: only a
// complete 200 download of the assistant's own package, in the version the
// program expects, is installed; the percentages follow the real length; a
// cancelled installer installs and starts nothing; one runs at a time.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include "AdbTool.h"
#include "AssistantInstaller.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "TestHttpServer.h"
#include "TextConvert.h"

namespace {

// The package path the loopback server serves; Url() joins it to the server's address.
const std::string kPath = "/soft/rorevod/android/rorevod_korvessawifi.apk";

std::wstring TestName() {
    return Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Counts the log lines that contain what.
int Count(const std::vector<std::wstring>& log, const wchar_t* what) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::wstring& l) { return l.find(what) != l.npos; }));
}

class AssistantInstallerTest : public ::testing::Test {
protected:
    AssistantInstallerTest() : fake(TestName()), adb(L"", L"", L"") {
        adb.SetAdbPath(fake.adbPath);
        adb.SetAaptPath(fake.aaptPath);
        // Set by hand, as GetDeviceState sets it for a ready phone.
        adb.deviceConnected = true;
        // Badging replies: the assistant in 5.0, a foreign package, an older 4.2, a newer 5.10.1,
        // and a version name with a non-number part.
        fake.File(L"assistant.txt", "package: name='cn.tesselar.phoneassist' versionCode='5' versionName='5.0'\n");
        fake.File(L"other.txt", "package: name='com.example.game' versionCode='7' versionName='2.1'\n");
        fake.File(L"older.txt", "package: name='cn.tesselar.phoneassist' versionCode='4' versionName='4.2'\n");
        fake.File(L"newer.txt", "package: name='cn.tesselar.phoneassist' versionCode='6' versionName='5.10.1'\n");
        fake.File(L"named.txt", "package: name='cn.tesselar.phoneassist' versionCode='6' versionName='6.0-beta'\n");
        fake.File(L"success.txt", "Success\r\n");
        fake.File(L"failure.txt", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n");
        // The download target. The installer also uses file + ".part", which every test expects
        // gone afterwards.
        file = fake.dir + kAssistantFileName;
        EXPECT_TRUE(server.Start());
    }

    // Runs a fresh installer against the server, collecting each progress percentage when a vector
    // is given.
    AssistantResult Run(std::vector<int>* percents = nullptr) {
        AssistantInstaller::Report report;
        report.progress = [percents](int p) { if (percents) percents->push_back(p); };
        return AssistantInstaller(adb).Run(Url(), file, report);
    }
    std::wstring Url() { return server.Url(kPath); }

    FakeTools fake;
    CAdbTool adb;
    TestHttpServer server;
    std::wstring file;
};

} // namespace

TEST(AssistantAddress, TheBuiltInHostIsHttps) {
    EXPECT_EQ(AssistantDownloadUrl(kAssistantHostDefault), L"https://down.tesselar.com" + std::wstring(kAssistantPackagePath));
}

TEST(AssistantAddress, TheHostSettingChoosesTheSchemeAndNothingElse) {
    const std::wstring path = kAssistantPackagePath;
    // Only an http or https scheme, in any letter case, followed by a host, is taken. An optional
    // port or a single trailing slash is allowed. Another scheme, no scheme, no host, a path or
    // user info all give an empty address.
    struct Case { const wchar_t* host; std::wstring url; } cases[] = {
        {L"http://down.tesselar.com", L"http://down.tesselar.com" + path},
        {L"https://down.tesselar.com/", L"https://down.tesselar.com" + path},
        {L"HTTPS://127.0.0.1:8443", L"HTTPS://127.0.0.1:8443" + path},
        {L"ftp://down.tesselar.com", L""},
        {L"down.tesselar.com", L""},
        {L"http://", L""},
        {L"http://h/other/path", L""},
        {L"http://user@h", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(AssistantDownloadUrl(c.host), c.url) << WideToUtf8(c.host);
}

TEST(AssistantAddress, PercentagesComeFromTheRealLengthAndStopAt100) {
    // The percentage is bytes times 100 over the length, rounded down and capped at 100; e.g.
    // 2,999,999 of 3,000,000 gives 99. A zero length gives 0.
    EXPECT_EQ(DownloadPercent(0, 3000000), 0);
    EXPECT_EQ(DownloadPercent(2100000, 3000000), 70);
    EXPECT_EQ(DownloadPercent(2999999, 3000000), 99);
    EXPECT_EQ(DownloadPercent(3000000, 3000000), 100);
    EXPECT_EQ(DownloadPercent(3000001, 3000000), 100);
    EXPECT_EQ(DownloadPercent(10, 0), 0);
    // Without a length the share of a 2,100,000-byte assistant, short of 100
    // until the download has ended.
    EXPECT_EQ(DownloadPercent(1050000, -1), 50);
    EXPECT_EQ(DownloadPercent(2100000, -1), 99);
    EXPECT_EQ(DownloadPercent(9000000, -1), 99);
    // Both values lie beyond 32 bits, so only 64-bit arithmetic gives the 50.
    EXPECT_EQ(DownloadPercent(int64_t(5) << 32, int64_t(10) << 32), 50);   // beyond 32 bits
}

TEST_F(AssistantInstallerTest, ACompleteDownloadOfTheAssistantIsInstalledAndStarted) {
    const std::string package(300000, 'p');
    server.AddFile(kPath, package);
    fake.Script("when d badging\noutput assistant.txt\nwhen install -r\noutput success.txt\n");
    std::vector<int> percents;
    ASSERT_EQ(Run(&percents), AssistantResult::Started);
    EXPECT_EQ(ReadFileBytes(file), package);
    // After success no .part file is left.
    EXPECT_FALSE(FileExists(file + L".part"));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 100);
    EXPECT_EQ(percents.back(), 100);
    auto log = fake.Log();
    EXPECT_EQ(Count(log, L"install -r"), 1);
    EXPECT_EQ(Count(log, L"am start"), 1);
    auto requests = server.RequestsFor(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers["user-agent"], "CheckMarketAgent");
}

TEST_F(AssistantInstallerTest, BrokenDownloadsAndForeignPackagesAreNeverInstalled) {
    struct Case {
        const char* name;
        HttpBehavior behavior;
        const char* badging;
        const char* install;
        AssistantResult result;
        bool fileKept;
    };
    // The behaviors are a 404, a body cut after 1,000 bytes, and a connection reset after 5,000
    // bytes; ok keeps the defaults.
    HttpBehavior ok, missing, cut, reset;
    missing.status = 404;
    cut.truncateAfter = 1000;
    reset.resetAfter = 5000;
    Case cases[] = {
        {"404", missing, "assistant.txt", "success.txt", AssistantResult::DownloadFailed, false},
        {"cut short", cut, "assistant.txt", "success.txt", AssistantResult::DownloadFailed, false},
        {"reset", reset, "assistant.txt", "success.txt", AssistantResult::DownloadFailed, false},
        {"another package", ok, "other.txt", "success.txt", AssistantResult::NotAssistant, false},
        {"an older version", ok, "older.txt", "success.txt", AssistantResult::NotAssistant, false},
        {"a version name that is no number", ok, "named.txt", "success.txt", AssistantResult::NotAssistant, false},
        {"install fails", ok, "assistant.txt", "failure.txt", AssistantResult::InstallFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AddFile(kPath, std::string(20000, 'x'), c.behavior);
        fake.Script(std::string("when d badging\noutput ") + c.badging + "\nwhen install -r\noutput " + c.install + "\n");
        // An older file of that name never passes for the download.
        WriteFileBytes(file, "old");
        // Counting from here keeps the commands of earlier cases out of this case's counts.
        size_t before = fake.Log().size();
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(FileExists(file), c.fileKept);
        EXPECT_FALSE(FileExists(file + L".part"));
        auto log = fake.Log();
        std::vector<std::wstring> mine(log.begin() + before, log.end());
        // Only the InstallFailed case reaches adb's install; no case starts the assistant.
        bool installWanted = c.result == AssistantResult::InstallFailed;
        EXPECT_EQ(Count(mine, L"install -r"), installWanted ? 1 : 0);
        EXPECT_EQ(Count(mine, L"am start"), 0);
    }
    // An empty address gives BadAddress, with a report that has no hooks.
    EXPECT_EQ(AssistantInstaller(adb).Run(L"", file, {}), AssistantResult::BadAddress);
}

TEST_F(AssistantInstallerTest, OneInstallerAtATimeAndTheInstallWaitsForTheSlot) {
    HttpBehavior slow;
    // 40,000 bytes at 40,000 bytes per second take about one second.
    slow.bytesPerSecond = 40000;
    server.AddFile(kPath, std::string(40000, 's'), slow);
    fake.Script("when d badging\noutput assistant.txt\nwhen install -r\noutput success.txt\n");
    // Allocated with new so that deleting it frees the slot at a point the test chooses.
    auto* busySlot = new InstallSlot;   // the download manager installs a game
    ASSERT_TRUE(busySlot->held());
    AssistantResult first = AssistantResult::Busy;
    std::thread worker([&] { first = Run(); });
    // Waits up to about one second for the first installer to be running.
    for (int i = 0; i < 100 && !AssistantInstaller::Running(); ++i) Sleep(10);
    // A second installer is refused while the first runs.
    EXPECT_EQ(Run(), AssistantResult::Busy);
    Sleep(1500);   // the download is done by now; the install waits for the slot
    EXPECT_EQ(Count(fake.Log(), L"install -r"), 0);
    delete busySlot;
    worker.join();
    EXPECT_EQ(first, AssistantResult::Started);
    EXPECT_EQ(Count(fake.Log(), L"install -r"), 1);
    // Once the slot is freed and the install done, no install is counted as running.
    EXPECT_EQ(g_installRunning.load(), 0);
}

// A server that sends the package in chunks without a length, or offers a
// newer assistant, still gets the phone linked; the progress ends at 100.
TEST_F(AssistantInstallerTest, ChunkedRepliesAndNewerAssistantsAreTaken) {
    struct Case {
        const char* name;
        bool chunked;
        const char* badging;
    } cases[] = {
        {"chunked, no length", true, "assistant.txt"},
        {"a newer assistant", false, "newer.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpBehavior behavior;
        // Without a length the percentage rests on the assumed size and stays at 99 until the
        // download ends. The final 100 shows that the end was reported.
        behavior.chunked = c.chunked;
        const std::string package(300000, 'c');
        server.AddFile(kPath, package, behavior);
        fake.Script(std::string("when d badging\noutput ") + c.badging + "\nwhen install -r\noutput success.txt\n");
        std::vector<int> percents;
        size_t before = fake.Log().size();
        ASSERT_EQ(Run(&percents), AssistantResult::Started);
        EXPECT_EQ(ReadFileBytes(file), package);
        ASSERT_FALSE(percents.empty());
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_EQ(percents.back(), 100);
        auto log = fake.Log();
        std::vector<std::wstring> mine(log.begin() + before, log.end());
        EXPECT_EQ(Count(mine, L"install -r"), 1);
        EXPECT_EQ(Count(mine, L"am start"), 1);
    }
    EXPECT_TRUE(AssistantVersionFits(L"5.0"));
    EXPECT_TRUE(AssistantVersionFits(L"5"));
    EXPECT_TRUE(AssistantVersionFits(L"12.0.0.1"));
    EXPECT_FALSE(AssistantVersionFits(L"4.9.9"));
    EXPECT_FALSE(AssistantVersionFits(L""));
}

// Each failure says why in the user's words: the phone's reason for a
// refused install, the version found for a foreign one.
TEST_F(AssistantInstallerTest, AFailureSaysWhy) {
    // The same 20,000-byte package serves every case; only the scripted replies differ.
    server.AddFile(kPath, std::string(20000, 'x'));
    struct Case {
        const char* badging;
        const char* install;
        std::wstring reason;
    } cases[] = {
        {"assistant.txt", "failure.txt", L"手机存储空间不足"},
        {"older.txt", "success.txt", L"下载的手机助手版本为4.2，不是所需的5.0或更新的版本，已拒绝安装"},
        {"other.txt", "success.txt", L"下载的安装包不是手机助手，已拒绝安装"},
    };
    for (const Case& c : cases) {
        fake.Script(std::string("when d badging\noutput ") + c.badging + "\nwhen install -r\noutput " + c.install + "\n");
        AssistantInstaller installer(adb);
        EXPECT_NE(installer.Run(Url(), file, {}), AssistantResult::Started);
        EXPECT_EQ(installer.FailureReason(), c.reason);
    }
}

// A redirect to another host is not followed: the package comes from the
// host the program names.
TEST_F(AssistantInstallerTest, RedirectsStayOnTheNamedHost) {
    HttpBehavior away, here;
    // The same server reached under the name localhost. That is another host, so the redirect is
    // not followed and /elsewhere.apk is never requested.
    std::string localhost = WideToUtf8(server.Url("/elsewhere.apk"));
    localhost.replace(localhost.find("127.0.0.1"), 9, "localhost");
    away.redirectTo = localhost;
    server.AddFile(kPath, "", away);
    server.AddFile("/elsewhere.apk", std::string(20000, 'e'));
    fake.Script("when d badging\noutput assistant.txt\nwhen install -r\noutput success.txt\n");
    EXPECT_EQ(Run(), AssistantResult::DownloadFailed);
    EXPECT_TRUE(server.RequestsFor("/elsewhere.apk").empty());

    // A redirect to another path on the named host is followed, and the install goes on.
    here.redirectTo = WideToUtf8(server.Url("/mirror.apk"));
    server.AddFile(kPath, "", here);
    server.AddFile("/mirror.apk", std::string(20000, 'm'));
    EXPECT_EQ(Run(), AssistantResult::Started);
}

// Cancelled while the package downloads: the download stops, nothing is
// installed or started and no package is left behind.
TEST_F(AssistantInstallerTest, ACancelledInstallerInstallsAndStartsNothing) {
    HttpBehavior slow;
    // 500,000 bytes at 50,000 bytes per second take about ten seconds. The cancel comes at 10%, so
    // ending within 8 s shows the download stopped.
    slow.bytesPerSecond = 50000;
    server.AddFile(kPath, std::string(500000, 's'), slow);
    fake.Script("when d badging\noutput assistant.txt\nwhen install -r\noutput success.txt\n");
    std::atomic<bool> cancelled{false};
    std::atomic<int> percent{0};
    AssistantInstaller::Report report;
    report.progress = [&](int p) { percent = p; };
    report.cancelled = [&] { return cancelled.load(); };
    AssistantResult result = AssistantResult::Busy;
    DWORD start = GetTickCount();
    std::thread worker([&] { result = AssistantInstaller(adb).Run(Url(), file, report); });
    // Waits up to about twenty seconds for the progress to reach 10%.
    for (int i = 0; i < 2000 && percent < 10; ++i) Sleep(10);
    EXPECT_GE(percent.load(), 10);
    cancelled = true;
    worker.join();
    EXPECT_EQ(result, AssistantResult::Cancelled);
    EXPECT_LT(GetTickCount() - start, 8000u) << "the download went on after the cancel";
    // The download never completed.
    EXPECT_LT(percent.load(), 100);
    auto log = fake.Log();
    EXPECT_EQ(Count(log, L"install -r"), 0);
    EXPECT_EQ(Count(log, L"am start"), 0);
    // Neither the package nor its .part file is left behind.
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(file + L".part"));
    EXPECT_FALSE(AssistantInstaller::Running());
}
