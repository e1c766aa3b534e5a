// The main window in this process, with its slots filled by recorders: the
// start-up runs the threads' slots in order, and the commands and messages
// reach the slots they belong to.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainServices.h"
#include "PhoneLinkState.h"
#include "UiProbe.h"
#include "WinApp.h"
#include "resource.h"

namespace {

CWinApp testApp;   // the window asks the application for the program's name

struct MainServicesTest : ::testing::Test {
    std::vector<std::string> calls;
    UpdateCheckResult versionResult = UpdateCheckResult::Failed;
    HWND seen = nullptr;

    void SetUp() override {
        // The records of this test's own (the start-up repairs them).
        DownloadRecordPath = GetTempDir() + L"korvessa-services-" + std::to_wstring(::GetCurrentProcessId()) + L".db";
        MainServices& s = Services();
        s = {};
        auto record = [this](const char* name) {
            return [this, name](HWND window) {
                calls.push_back(name);
                seen = window;
            };
        };
        s.startWifiListener = record("wifi");
        s.startUpdateCheck = record("update");
        s.startConnectThread = record("connect");
        s.autoLogin = record("autologin");
        s.runConnectionGuide = record("guide");
        s.refreshPhonePanel = record("panel");
        s.phoneUnlinked = record("unlinked");
        s.deviceChanged = [this](HWND, WPARAM, LPARAM) { calls.push_back("device"); };
        s.checkVersion = [this](HWND) {
            calls.push_back("version");
            return versionResult;
        };
    }
    void TearDown() override {
        Services() = {};
        ConnectionState = kNoPhone;
        g_downloadRecordStore.Close();
        ::DeleteFileW(DownloadRecordPath.c_str());
    }
    // Sends a command to the window while another thread answers any
    // message box it opens; returns the boxes' texts.
    std::vector<std::wstring> CommandAnsweringBoxes(HWND window, int id) {
        std::vector<std::wstring> texts;
        std::vector<HWND> answered;
        std::atomic<bool> done{false};
        std::thread answer([&] {
            while (!done) {
                // Each box once, and only once its text is there (a slow
                // machine shows a box before it has filled it in).
                for (HWND box : uiprobe::TopWindows(::GetCurrentProcessId(), L"#32770")) {
                    if (box == window || std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
                    std::wstring text = uiprobe::MessageText(box);
                    if (text.empty()) continue;
                    answered.push_back(box);
                    texts.push_back(text);
                    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
                ::Sleep(50);
            }
        });
        ::SendMessageW(window, WM_COMMAND, id, 0);
        ::Sleep(300);
        done = true;
        answer.join();
        return texts;
    }
};

} // namespace

TEST_F(MainServicesTest, StartUpRunsTheSlotsInOrderAndMessagesReachTheirs) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    EXPECT_EQ(calls, (std::vector<std::string>{"wifi", "update", "connect", "autologin"}));
    EXPECT_EQ(seen, main.m_hWnd);
    LRESULT dragIcon = ::SendMessageW(main, WM_QUERYDRAGICON, 0, 0);
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(dragIcon, ::SendMessageW(main, WM_GETICON, ICON_BIG, 0));

    // The timer refreshes the phone panel only while a phone is linked.
    calls.clear();
    ::SendMessageW(main, WM_TIMER, PHONE_PANEL_TIMER, 0);
    ConnectionState = kPhoneLinked;
    ::SendMessageW(main, WM_TIMER, PHONE_PANEL_TIMER, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"panel"});

    // A phone page without a phone runs the connection guide; with one it does not.
    calls.clear();
    ::SendMessageW(main, WM_COMMAND, IDC_NAV_APP_MANAGEMENT, 0);
    ConnectionState = kNoPhone;
    ::SendMessageW(main, WM_COMMAND, IDC_NAV_UPDATABLE_APPS, 0);
    ::SendMessageW(main, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    ::SendMessageW(main, WM_PHONE_UNLINKED, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"guide", "device", "unlinked"}));
}

// Only a check that found this version to be the newest says so.
TEST_F(MainServicesTest, CheckVersionSaysNewestOnlyWhenTheCheckSaysSo) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    struct Case { UpdateCheckResult result; bool told; };
    for (Case c : {Case{UpdateCheckResult::Failed, false}, Case{UpdateCheckResult::Declined, false},
                   Case{UpdateCheckResult::UpdateStarted, false}, Case{UpdateCheckResult::Newest, true}}) {
        versionResult = c.result;
        std::vector<std::wstring> boxes = CommandAnsweringBoxes(main, IDC_CHECK_UPDATE);
        EXPECT_EQ(boxes.size(), c.told ? 1u : 0u) << static_cast<int>(c.result);
        if (c.told && !boxes.empty()) {
            EXPECT_EQ(boxes[0], L"目前版本为最新版。");
        }
    }
}
