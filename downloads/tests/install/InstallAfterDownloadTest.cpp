#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include "AdbTool.h"
#include "DownloadRecords.h"
#include "DownloadStates.h"
#include "FakeTools.h"
#include "InstallAfterDownload.h"
#include "InstallGate.h"
#include "Lock.h"
#include "TextConvert.h"

namespace {

const char kDevice[] = "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n";

int RecordState(uint16_t id) {
    CppSQLite3Query q = DlQueryState(id);
    return q.eof() ? -1 : q.getIntField(0);
}

// A test program folder with fakes, its own records, and hooks that write
// down what the user would see.
class InstallTest : public ::testing::Test {
protected:
    InstallTest()
        : fake(Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          adb(fake.aaptPath, fake.adbPath, L"") {
        DownloadRecordDb.close();
        DownloadRecordPath = fake.dir + L"dlrecords.db";
        fake.File(L"devices.txt", kDevice);
        fake.File(L"success.txt", "Performing Streamed Install\r\nSuccess\r\n");
        fake.File(L"failure.txt", "adb: failed to install a.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n");
        InstallHooks hooks;
        hooks.adb = &adb;
        hooks.note = [this](uint16_t id, DownloadState state) {
            LockGuard guard(lock);
            notes.push_back({id, state, RecordState(id)});
        };
        hooks.toast = [this](const std::wstring& app, const std::wstring& text) {
            LockGuard guard(lock);
            toasts.push_back(app + L"|" + text);
        };
        hooks.messageBox = [this](const std::wstring& text) {
            LockGuard guard(lock);
            boxes.push_back(text);
            slotTakenAtBox.push_back(g_installRunning.load());
        };
        hooks.reloadFinishedList = [this] { ++reloads; };
        SetInstallHooks(hooks);
    }
    ~InstallTest() override {
        WaitForInstallThread(60000);
        SetInstallHooks({});
        DownloadRecordDb.close();
    }

    // A finished download: its package file and its record in state 2.
    std::wstring Finished(uint16_t id, const std::wstring& name) {
        std::wstring path = fake.dir + name;
        WriteFileBytes(path, "APK");
        DlInsertTask(L"", name, L"游戏 " + std::to_wstring(id), L"1.0", L"http://127.0.0.1/" + name,
                     L"com.example.g" + std::to_wstring(id), id, path);
        DlSetStateDownloaded(id);
        return path;
    }
    void InstallAndWait(uint16_t id) {
        ASSERT_TRUE(StartInstall(id));
        ASSERT_TRUE(WaitForInstallThread(60000));
    }
    std::vector<std::wstring> Installs() {
        std::vector<std::wstring> out;
        for (auto& line : fake.Log())
            if (line.find(L" install -r ") != std::wstring::npos) out.push_back(line);
        return out;
    }

    struct Note {
        uint16_t id;
        DownloadState state;
        int recorded;   // the record's state when the note arrived
        bool operator==(const Note&) const = default;
    };
    FakeTools fake;
    CAdbTool adb;
    CriticalSection lock;
    std::vector<Note> notes;
    std::vector<std::wstring> toasts, boxes;
    std::vector<int> slotTakenAtBox;   // a box waits for the user: the slot must be free by then
    std::atomic<int> reloads{0};
};

} // namespace

// The record moves 2 -> 4 -> 3 (or 5), each note arrives after the record
// changed, and a refused install tells the phone's reason.
TEST_F(InstallTest, UsbInstallOutcomes) {
    struct { const char* script; int finalState; std::vector<std::wstring> boxes; } cases[] = {
        {"when devices\noutput devices.txt\nwhen install -r\noutput success.txt\n", DL_INSTALLED, {}},
        {"when devices\noutput devices.txt\nwhen install -r\noutput failure.txt\n", DL_INSTALL_FAILED,
         {L"安装失败，手机存储空间不足"}},
    };
    uint16_t id = 40;
    for (auto& c : cases) {
        notes.clear();
        boxes.clear();
        slotTakenAtBox.clear();
        fake.Script(c.script);
        ++id;
        std::wstring apk = Finished(id, L"game " + std::to_wstring(id) + L".apk");
        InstallAndWait(id);
        EXPECT_EQ(RecordState(id), c.finalState);
        std::vector<Note> expected = {{id, DL_INSTALLING, DL_INSTALLING},
                                      {id, DownloadState(c.finalState), c.finalState}};
        EXPECT_EQ(notes, expected);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(slotTakenAtBox, std::vector<int>(c.boxes.size(), 0));
        EXPECT_EQ(Installs().back(), L"\"" + fake.adbPath + L"\" install -r \"" + apk + L"\"");
        EXPECT_EQ(adb.GetTaskId(), std::to_wstring(id));
        EXPECT_EQ(g_installRunning.load(), 0);
    }
    EXPECT_EQ(toasts.front(), L"游戏 41|" + std::wstring(DownloadStateOf(DL_INSTALLING).status));
    EXPECT_EQ(toasts.back(), L"游戏 42|" + std::wstring(DownloadStateOf(DL_INSTALL_FAILED).status));
}

TEST_F(InstallTest, DeviceStatesBeforeTheInstall) {
    // No phone: failed at once, nothing handed to adb.
    fake.File(L"none.txt", "List of devices attached\r\n\r\n");
    fake.Script("when devices\noutput none.txt\nwhen install -r\noutput success.txt\n");
    Finished(1, L"a.apk");
    InstallAndWait(1);
    EXPECT_EQ(RecordState(1), DL_INSTALL_FAILED);
    EXPECT_EQ(boxes, std::vector<std::wstring>{kNoDeviceText});
    EXPECT_EQ(slotTakenAtBox, std::vector<int>{0});   // another finished download may install meanwhile
    EXPECT_TRUE(Installs().empty());

    // A phone that still waits for the user (offline) gets the install: adb decides.
    fake.File(L"offline.txt", "List of devices attached\r\nHT4A1JT00042\toffline\r\n\r\n");
    fake.Script("when devices\noutput offline.txt\nwhen install -r\noutput success.txt\n");
    Finished(2, L"b.apk");
    InstallAndWait(2);
    EXPECT_EQ(RecordState(2), DL_INSTALLED);

    // A task without a record starts nothing.
    EXPECT_FALSE(StartInstall(999));
    EXPECT_EQ(g_installRunning.load(), 0);
}

// Two downloads finishing while the first installs: the second is refused
// and stays downloaded; once the first has ended it installs. adb never
// runs two installs at once.
TEST_F(InstallTest, OneInstallAtATime) {
    fake.Script("when devices\noutput devices.txt\nwhen install -r\noutput success.txt\ndelay 1500\n");
    Finished(1, L"first.apk");
    std::wstring second = Finished(2, L"second.apk");
    ASSERT_TRUE(StartInstall(1));
    EXPECT_FALSE(StartInstall(2));
    EXPECT_FALSE(StartInstallFile(2, second));
    EXPECT_EQ(g_installRunning.load(), 1);
    {
        InstallSlot other;   // the local package installer is refused as well
        EXPECT_FALSE(other.held());
    }
    ASSERT_TRUE(WaitForInstallThread(60000));
    EXPECT_EQ(RecordState(1), DL_INSTALLED);
    EXPECT_EQ(RecordState(2), DL_DOWNLOADED);

    InstallAndWait(2);
    EXPECT_EQ(RecordState(2), DL_INSTALLED);

    // Starts racing from several threads: exactly one wins.
    Finished(3, L"third.apk");
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { started += StartInstall(3); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(started.load(), 1);
    ASSERT_TRUE(WaitForInstallThread(60000));

    int running = 0, most = 0;
    for (const std::string& e : fake.Events()) {
        if (e.find("install -r") == std::string::npos) continue;
        running += e.rfind("begin", 0) == 0 ? 1 : -1;
        most = std::max(most, running);
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(Installs().size(), 3u);
}

// Downloads finishing while the install thread still asks adb for the phone
// hear nothing of an install running: without a phone each fails as its own
// install would, and all are named together once the slot is free; with a
// phone they hear that an install runs only once it has begun.
TEST_F(InstallTest, DownloadsFinishingWhileThePhoneIsSoughtShareItsOutcome) {
    std::vector<std::pair<std::wstring, std::wstring>> failures;
    std::vector<int> slotTakenAtFailure;
    UpdateInstallHooks([&](InstallHooks& hooks) {
        hooks.installFailed = [&](const std::wstring& app, const std::wstring& reason) {
            LockGuard guard(lock);
            failures.push_back({app, reason});
            slotTakenAtFailure.push_back(g_installRunning.load());
        };
    });
    fake.File(L"none.txt", "List of devices attached\r\n\r\n");
    fake.Script("when devices\noutput none.txt\ndelay 1500\nwhen install -r\noutput success.txt\n");
    std::wstring one = Finished(1, L"one.apk"), two = Finished(2, L"two.apk"), three = Finished(3, L"three.apk");
    InstallFinishedDownload(1, one);
    InstallFinishedDownload(2, two);
    InstallFinishedDownload(3, three);
    ASSERT_TRUE(WaitForInstallThread(60000));
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.front());   // no word of an install running
    using Told = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(failures, (Told{{L"游戏 1", kNoDeviceReason}, {L"游戏 2", kNoDeviceReason}, {L"游戏 3", kNoDeviceReason}}));
    EXPECT_EQ(slotTakenAtFailure, std::vector<int>(3, 0));
    for (uint16_t id : {1, 2, 3}) EXPECT_EQ(RecordState(id), DL_INSTALL_FAILED) << id;
    EXPECT_TRUE(Installs().empty());

    // A phone: the second hears of the first's install, after it began.
    failures.clear();
    fake.Script("when devices\noutput devices.txt\ndelay 1500\nwhen install -r\noutput success.txt\ndelay 1500\n");
    std::wstring four = Finished(4, L"four.apk"), five = Finished(5, L"five.apk");
    InstallFinishedDownload(4, four);
    InstallFinishedDownload(5, five);
    ASSERT_TRUE(WaitForInstallThread(60000));
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"\u300A游戏 5\u300B" + std::wstring(kInstallBusyText)});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(RecordState(4), DL_INSTALLED);
    EXPECT_EQ(RecordState(5), DL_DOWNLOADED);
    ASSERT_EQ(notes.size(), 3u + 2u);   // three failed, then the fourth installing and installed
    EXPECT_EQ(notes[3].id, 4);
    EXPECT_EQ(notes[3].state, DL_INSTALLING);
}

// Over WiFi the request goes to the phone assistant and the task stays
// installing until its answer arrives.
class WifiInstallTest : public InstallTest {
protected:
    WifiInstallTest() {
        UpdateInstallHooks([this](InstallHooks& hooks) {
            hooks.linkedOverWifi = [] { return true; };
            hooks.wifiInstall = [this](const std::wstring& name, int64_t size) {
                sent.push_back({name, size});
                return sendWorks;
            };
            hooks.showDisconnected = [this] { ++disconnected; };
        });
    }
    std::vector<std::pair<std::wstring, int64_t>> sent;
    bool sendWorks = true;
    int disconnected = 0;
};

TEST_F(WifiInstallTest, EachInstallWaitsForItsOwnAnswer) {
    Finished(5, L"wifi game.apk");
    InstallAndWait(5);
    EXPECT_EQ(RecordState(5), DL_INSTALLING);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, L"wifi game.apk");
    EXPECT_EQ(sent[0].second, 3);

    // A second install goes out before the first is answered: the answers
    // settle them in the order they went out.
    Finished(6, L"other.apk");
    InstallAndWait(6);
    OnWifiInstallDone();
    EXPECT_EQ(RecordState(5), DL_INSTALLED);
    EXPECT_EQ(RecordState(6), DL_INSTALLING);
    EXPECT_EQ(toasts.back(), L"游戏 5|" + std::wstring(kWifiSentText));
    OnWifiInstallFailed();
    EXPECT_EQ(RecordState(6), DL_INSTALL_FAILED);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(boxes, std::vector<std::wstring>{kWifiLostText});

    // An answer with nothing waiting changes nothing.
    OnWifiInstallDone();
    EXPECT_EQ(RecordState(6), DL_INSTALL_FAILED);
    EXPECT_TRUE(fake.Log().empty());   // adb was not involved
}

// A request that cannot be sent is a failed install at once, and a later
// answer belongs to the next install, not to it.
TEST_F(WifiInstallTest, UnsentRequestFailsTheInstall) {
    Finished(7, L"lost.apk");
    sendWorks = false;
    InstallAndWait(7);
    EXPECT_EQ(RecordState(7), DL_INSTALL_FAILED);
    EXPECT_EQ(toasts.back(), L"游戏 7|" + std::wstring(kWifiSendFailedText));
    EXPECT_EQ(disconnected, 1);

    Finished(8, L"next.apk");
    sendWorks = true;
    InstallAndWait(8);
    OnWifiInstallDone();
    EXPECT_EQ(RecordState(7), DL_INSTALL_FAILED);
    EXPECT_EQ(RecordState(8), DL_INSTALLED);
}
