// The self-update check against a loopback update folder. The running
// program's version is the updater double's own (1.0.0.6), or the program's
// (1.0.0.1) where an update is to start; the updaters on offer are that
// double unsigned, signed with the trust tests' certificate, signed by
// someone else, and signed then changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <mutex>
#include <thread>
#include "AutoUpdater.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

namespace {

// A folder relative to the current directory that holds the updater doubles that Offer serves.
const wchar_t kDoubles[] = L"update\\";
// The signer name that Check tells the updater to trust.
const wchar_t kTestSigner[] = L"Korvessa Test Signer";

// Returns an empty string when the file cannot be opened. StartedUpdater reads that as "no updater
// has reported yet".
std::string ReadAll(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    return bytes;
}

// Resolves the path against the current directory, within MAX_PATH characters.
std::wstring FullPath(const std::wstring& relative) {
    wchar_t full[MAX_PATH] = {};
    ::GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
    return full;
}

TEST(CompareVersionsTest, ComparesSlotBySlotAndRejectsWhatIsNoVersion) {
    struct Case { const wchar_t* first; const wchar_t* second; int result; };
    for (const Case& c : {Case{L"1.0.0.7", L"1.0.0.6", 1}, Case{L"1.10", L"1.9.0.0", 1},
                          Case{L"1.2", L"1.2.0.0", 0}, Case{L"1.2.0.0", L"1.3", -1},
                          Case{L"2..1", L"2.1", 0}, Case{L"1.0.0.7\r\n", L"1.0.0.6", -21},
                          Case{L"1.2.3.4.5", L"1.0", -21}, Case{L"", L"1.0", -21}, Case{L"1.x", L"1.0", -21},
                          Case{L"1.0", L"v1", -22}, Case{L"99999999999", L"1", -21}})
        EXPECT_EQ(CompareVersions(c.first, c.second), c.result) << c.first << L" / " << c.second;
}

class AutoUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        // The mark file sits in the fixture's scratch folder. Its path is handed over through
        // KORVESSA_UPDATE_MARK, and the started updater double reports itself into that file.
        mark = folder / L"started.txt";
        ::SetEnvironmentVariableW(L"KORVESSA_UPDATE_MARK", mark.c_str());
    }
    // Clears the variable so that later tests in the process do not inherit this test's mark path.
    void TearDown() override { ::SetEnvironmentVariableW(L"KORVESSA_UPDATE_MARK", nullptr); }

    // Publishes the announced version at update.txt and the named double's bytes at update.exe.
    // The test fails if the double is missing.
    void Offer(const std::string& version, const wchar_t* updater = L"update_test.exe") {
        server.AddFile("/soft/box/update.txt", version);
        std::string bytes = ReadAll(std::wstring(kDoubles) + updater);
        ASSERT_FALSE(bytes.empty()) << "no updater double " << updater;
        server.AddFile("/soft/box/update.exe", bytes);
    }
    // Sets the running program's path, the trusted signer and the consent callback, then runs the
    // check against the loopback URL with no owner window. The callback stores the question under
    // a lock because two checks may ask at once from separate threads.
    int Check(CAutoUpdater& updater, bool consent = true) {
        updater.ownPath = own;
        updater.signer = kTestSigner;
        updater.ask = [this, consent](HWND, const std::wstring& text) {
            std::lock_guard<std::mutex> hold(questionLock);
            question = text;
            return consent;
        };
        return updater.CheckAndUpdate(server.Url("/soft/box/"), nullptr);
    }
    // The updater that was started, as it reports itself; empty when none ran.
    std::string StartedUpdater(DWORD waitMs = 20000) {
        // Polls the mark file every 100 ms for up to waitMs, 20 s by default.
        for (DWORD waited = 0; waited < waitMs; waited += 100) {
            std::string text = ReadAll(mark);
            if (!text.empty()) return text;
            ::Sleep(100);
        }
        return {};
    }

    // Older than the updater double: its update may start.
    void OwnIsOlder() { own = FullPath(L"..\\korvessa\\korvessa.exe"); }

    ScratchFolder folder;
    TestHttpServer server;
    // By default the running program is the unsigned double, so its version equals the offered
    // updater's and no update starts unless OwnIsOlder is called.
    std::wstring own = FullPath(std::wstring(kDoubles) + L"update_unsigned.exe");
    std::wstring mark, question;
    std::mutex questionLock;
};

TEST_F(AutoUpdaterTest, VersionsGiveTheirCodes) {
    struct Case { const char* version; int code; UpdateCheckResult result; };
    // A version at or below the running one gives kNotNewer. A malformed version gives the same
    // code but a Failed result, and an empty version gives kEmptyVersion. In each case nobody is
    // asked.
    for (const Case& c : {Case{"1.0.0.6", CAutoUpdater::kNotNewer, UpdateCheckResult::Newest},
                          Case{"1.0", CAutoUpdater::kNotNewer, UpdateCheckResult::Newest},
                          Case{"1.0.0.6\r\n", CAutoUpdater::kNotNewer, UpdateCheckResult::Failed},
                          Case{"1.2.3.4.5", CAutoUpdater::kNotNewer, UpdateCheckResult::Failed},
                          Case{"", CAutoUpdater::kEmptyVersion, UpdateCheckResult::Failed}}) {
        SCOPED_TRACE(c.version);
        Offer(c.version);
        CAutoUpdater updater;
        EXPECT_EQ(Check(updater), c.code);
        EXPECT_EQ(updater.Result(), c.result);
        EXPECT_TRUE(question.empty());
    }
    // In none of these cases is the updater downloaded.
    EXPECT_TRUE(server.RequestsFor("/soft/box/update.exe").empty());

    // Serving 404 for the version file gives kOpenFailed.
    server.SetBehavior("/soft/box/update.txt", HttpBehavior{true, 404});
    CAutoUpdater missing;
    EXPECT_EQ(Check(missing), CAutoUpdater::kOpenFailed);
    EXPECT_EQ(missing.Result(), UpdateCheckResult::Failed);

    Offer("1.0.0.7");
    CAutoUpdater unversioned;
    // A program path with no file behind it gives kNoOwnVersion, even though the callback would
    // agree.
    unversioned.ownPath = folder / L"none.exe";
    unversioned.ask = [](HWND, const std::wstring&) { return true; };
    EXPECT_EQ(unversioned.CheckAndUpdate(server.Url("/soft/box/"), nullptr), CAutoUpdater::kNoOwnVersion);
}

TEST_F(AutoUpdaterTest, ASignedUpdaterStartsOnYes) {
    OwnIsOlder();
    Offer("1.0.0.6");
    CAutoUpdater updater;
    ASSERT_EQ(Check(updater), CAutoUpdater::kStarted);
    EXPECT_EQ(updater.Result(), UpdateCheckResult::UpdateStarted);
    EXPECT_EQ(question, L"升级包korvessa.exe可更新.现在更新？") << "names the program's own file";
    std::string started = StartedUpdater();
    std::wstring expected = updater.DownloadFolder() + L"update.exe";
    // The updater writes its own path into the mark as raw UTF-16, so the expected wide string is
    // compared as bytes, two per wchar_t.
    EXPECT_EQ(started, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
}

TEST_F(AutoUpdaterTest, DecliningStartsNothing) {
    Offer("1.0.0.7");
    CAutoUpdater updater;
    // When the user declines, the check gives kNotStarted and Declined, and no mark appears within
    // 1 s.
    EXPECT_EQ(Check(updater, false), CAutoUpdater::kNotStarted);
    EXPECT_EQ(updater.Result(), UpdateCheckResult::Declined);
    EXPECT_TRUE(StartedUpdater(1000).empty());
}

// Unsigned, signed by another, changed after signing, or a signed updater
// older than the version announced (it would take the program back).
TEST_F(AutoUpdaterTest, AnUntrustedOrOlderUpdaterIsRefused) {
    OwnIsOlder();
    struct Case { const wchar_t* offered; const char* announced; };
    for (const Case& c : {Case{L"update_unsigned.exe", "1.0.0.6"}, Case{L"update_other.exe", "1.0.0.6"},
                          Case{L"update_tampered.exe", "1.0.0.6"}, Case{L"update_test.exe", "1.0.0.7"}}) {
        SCOPED_TRACE(testing::Message() << c.offered);
        // Each case is refused, and the downloaded file must be gone from the check's download
        // folder.
        Offer(c.announced, c.offered);
        CAutoUpdater updater;
        EXPECT_EQ(Check(updater), CAutoUpdater::kNotStarted);
        EXPECT_EQ(updater.Result(), UpdateCheckResult::Refused);
        EXPECT_EQ(::GetFileAttributesW((updater.DownloadFolder() + L"update.exe").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the rejected file is removed";
    }
    // Even after all four refusals, no updater has reported in 2 s.
    EXPECT_TRUE(StartedUpdater(2000).empty());
}

// A redirect may move within the update host, never to another host.
TEST_F(AutoUpdaterTest, ARedirectToAnotherHostEndsTheCheck) {
    Offer("1.0.0.6");
    server.AddFile("/soft/box/update.txt", "", HttpBehavior{.status = 302, .location = "/soft/box/moved.txt"});
    server.AddFile("/soft/box/moved.txt", "1.0.0.6");
    CAutoUpdater within;
    EXPECT_EQ(Check(within), CAutoUpdater::kNotNewer);
    EXPECT_EQ(within.Result(), UpdateCheckResult::Newest);

    server.ClearRequests();
    // This URL has the same port and path but names the server as localhost, and the test expects
    // that to count as another host.
    std::string elsewhere = "http://localhost:" + std::to_string(server.Port()) + "/soft/box/moved.txt";
    server.AddFile("/soft/box/update.txt", "", HttpBehavior{.status = 302, .location = elsewhere});
    CAutoUpdater away;
    EXPECT_EQ(Check(away), CAutoUpdater::kOpenFailed);
    EXPECT_EQ(away.Result(), UpdateCheckResult::Failed);
    // ClearRequests runs first, so an empty list proves that the redirect target was never
    // fetched.
    EXPECT_TRUE(server.RequestsFor("/soft/box/moved.txt").empty());
    EXPECT_TRUE(question.empty());
}

TEST_F(AutoUpdaterTest, TwoChecksAtOnceUseFoldersOfTheirOwn) {
    OwnIsOlder();
    Offer("1.0.0.6");
    CAutoUpdater first, second;
    int firstCode = -1, secondCode = -1;
    // Both checks run at the same time on two threads. Each must start its updater from a download
    // folder of its own.
    std::thread other([&] { secondCode = Check(second); });
    firstCode = Check(first);
    other.join();
    EXPECT_EQ(firstCode, CAutoUpdater::kStarted);
    EXPECT_EQ(secondCode, CAutoUpdater::kStarted);
    EXPECT_FALSE(first.DownloadFolder().empty());
    EXPECT_NE(first.DownloadFolder(), second.DownloadFolder());
    EXPECT_FALSE(StartedUpdater().empty());
}

} // namespace
