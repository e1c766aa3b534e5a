// A download served on loopback completes and installs through the fake adb.
#include <gtest/gtest.h>
#include <memory>
#include "AdbTool.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "DownloadTestSupport.h"
#include "FakeTools.h"
#include "InstallAfterDownload.h"
#include "InstallGate.h"
#include "TextConvert.h"
#include "ThreadPool.h"

namespace {

// Both served paths below give these same 64 KB, so the two install commands of a test can differ
// only in the local file they name.
const std::string kPackage = TestContent(64 * 1024, 3);

class DownloadThenInstall : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        fake_ = std::make_unique<FakeTools>(L"DownloadThenInstall");
        // One device in the form the devices command prints; the scripts pick success.txt or
        // failure.txt as the install's output.
        fake_->File(L"devices.txt", "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n");
        fake_->File(L"success.txt", "Performing Streamed Install\r\nSuccess\r\n");
        fake_->File(L"failure.txt", "adb: failed to install game.apk: Failure [INSTALL_FAILED_OLDER_SDK]\r\n");
        adb_ = std::make_unique<CAdbTool>(fake_->aaptPath, fake_->adbPath, L"");
        g_threadPool.Create(10);
        // From this call on the note window records steps, and it stands as the list window before
        // any download starts.
        g_activeListWnd = NoteWindow();
        InstallHooks hooks;
        hooks.adb = adb_.get();
        // The state passed in is ignored: the record is read instead, so states_ holds what the
        // record says at each step.
        hooks.note = [this](uint16_t id, DownloadState state) { states_.push_back({id, StateOf(id)}); };
        hooks.messageBox = [this](const std::wstring& text) { boxes_.push_back(text); };
        SetInstallHooks(hooks);
        // Runs on each finished download; the record state is taken before the install begins,
        // then the id is kept and the install is started.
        SetDownloadFinishedHandler([this](uint16_t id, const std::wstring& path) {
            states_.push_back({id, StateOf(id)});   // recorded as downloaded before the install starts
            finished_.push_back(id);
            InstallFinishedDownload(id, path);
        });
        server_.AddFile("/one.apk", kPackage);
        server_.AddFile("/two.apk", kPackage);
    }
    void TearDown() override {
        // The install thread and every active request end first, so nothing still running calls
        // the handler or hooks once they are cleared below.
        EXPECT_TRUE(WaitForInstallThread(60000));
        EXPECT_TRUE(PumpUntil([] { return g_activeRequests.empty(); }));
        SetDownloadFinishedHandler(nullptr);
        SetInstallHooks({});
        g_activeListWnd = nullptr;
        DownloadTest::TearDown();
    }
    bool Download(const char* path, const wchar_t* package) {
        std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server_.Port()) + Utf8ToWide(path);
        // path + 1 drops the leading '/', so "/one.apk" gives the file name "one.apk".
        std::wstring file = Utf8ToWide(path + 1);
        return StartDownload({L"", url, file, L"游戏", L"1.0", package}, nullptr);
    }
    uint16_t IdOf(const wchar_t* package) {
        // 0 when no record holds the package.
        CppSQLite3Query q = DlQueryIdByPackage(package);
        return q.eof() ? 0 : uint16_t(q.getIntField(0));
    }
    std::vector<std::wstring> Installs() {
        std::vector<std::wstring> out;
        // Only the log lines of install calls count.
        for (auto& line : fake_->Log())
            if (line.find(L" install -r ") != std::wstring::npos) out.push_back(line);
        return out;
    }

    std::unique_ptr<FakeTools> fake_;
    std::unique_ptr<CAdbTool> adb_;
    std::vector<std::pair<uint16_t, int>> states_;   // task, record state at each step
    std::vector<std::wstring> boxes_;
    std::vector<uint16_t> finished_;
};

} // namespace

TEST_F(DownloadThenInstall, FinishedDownloadInstallsThroughAdb) {
    struct { const char* install; int finalState; } cases[] = {
        {"success.txt", DL_INSTALLED},
        {"failure.txt", DL_INSTALL_FAILED},
    };
    for (auto& c : cases) {
        // Both cases download the same package again, and IdOf finds its task by the package name.
        states_.clear();
        finished_.clear();
        // The devices call prints devices.txt and the install prints this case's file, which
        // decides whether the final state is installed or install-failed.
        fake_->Script(std::string("when devices\noutput devices.txt\nwhen install -r\noutput ") + c.install + "\n");
        ASSERT_TRUE(Download("/one.apk", L"com.example.one"));
        ASSERT_TRUE(PumpUntil([this] { return !finished_.empty(); }));
        ASSERT_TRUE(WaitForInstallThread(60000));
        uint16_t id = IdOf(L"com.example.one");
        std::vector<std::pair<uint16_t, int>> expected = {
            {id, DL_DOWNLOADED}, {id, DL_INSTALLING}, {id, c.finalState}};
        EXPECT_EQ(states_, expected);
        EXPECT_EQ(Installs().back(), L"\"" + fake_->adbPath + L"\" install -r \"" + Utf8ToWide(LocalFileOf(id)) + L"\"");
        EXPECT_EQ(ReadWholeFile(Utf8ToWide(LocalFileOf(id))), kPackage);
    }
}

// Two downloads finishing together: the second waits in state 2 with a
// message once the first install runs, and its install follows once the first has ended.
TEST_F(DownloadThenInstall, TwoDownloadsInstallOneAfterTheOther) {
    // The four-second delay keeps the first install running while the second download finishes, so
    // the second finds the install busy.
    fake_->Script("when devices\noutput devices.txt\nwhen install -r\noutput success.txt\ndelay 4000\n");
    ASSERT_TRUE(Download("/one.apk", L"com.example.one"));
    ASSERT_TRUE(Download("/two.apk", L"com.example.two"));
    ASSERT_TRUE(PumpUntil([this] { return finished_.size() == 2; }));
    uint16_t first = finished_[0], second = finished_[1];
    EXPECT_EQ(g_installRunning.load(), 1);
    // Told once the first install has begun (it may still seek the phone).
    ASSERT_TRUE(PumpUntil([this] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_.size(), 1u);
    // The box holds the task's title inside the angle brackets, then the busy text.
    EXPECT_EQ(boxes_[0], L"\u300A游戏\u300B" + std::wstring(kInstallBusyText));
    EXPECT_EQ(StateOf(second), DL_DOWNLOADED);

    ASSERT_TRUE(WaitForInstallThread(60000));
    EXPECT_EQ(StateOf(first), DL_INSTALLED);
    ASSERT_TRUE(StartInstall(second));   // the list's install button
    ASSERT_TRUE(WaitForInstallThread(60000));
    EXPECT_EQ(StateOf(second), DL_INSTALLED);

    // Each install event that begins with "begin" adds one and any other subtracts one, so most is
    // the largest overlap: begin, end, begin, end gives 1, while two begins in a row would give 2.
    int running = 0, most = 0;
    for (const std::string& e : fake_->Events()) {
        if (e.find("install -r") == std::string::npos) continue;
        running += e.rfind("begin", 0) == 0 ? 1 : -1;
        most = std::max(most, running);
    }
    EXPECT_EQ(most, 1);
    ASSERT_EQ(Installs().size(), 2u);
    // The two installs name different local files.
    EXPECT_NE(Installs()[0], Installs()[1]);
}
