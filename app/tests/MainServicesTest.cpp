// The main window in this process, with its slots filled by recorders: the
// start-up runs the threads' slots in order, and the commands and messages
// reach the slots they belong to.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "MainMessages.h"
#include "MainServices.h"
#include "PhoneSession.h"
#include "StorePagesRes.h"
#include "UiProbe.h"
#include "WinApp.h"
#include "WorkerBoxes.h"
#include "resource.h"

namespace {

CWinApp testApp;   // the window asks the application for the program's name

struct MainServicesTest : ::testing::Test {
    std::vector<std::string> calls;
    UpdateCheckResult versionResult = UpdateCheckResult::Failed;
    HWND seen = nullptr;
    std::atomic<LRESULT> questionAnswer{0};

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
        ProgramPhone().link.connectionState = kNoPhone;
        g_downloadRecordStore.Close();
        ::DeleteFileW(DownloadRecordPath.c_str());
    }
    // Sends a command to the window while another thread answers any
    // message box it opens; returns the boxes' texts.
    std::vector<std::wstring> CommandAnsweringBoxes(HWND window, int id, const std::function<bool()>& ended) {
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
        EXPECT_TRUE(uiprobe::WaitUntil(ended, 20000));
        done = true;
        answer.join();
        return texts;
    }
};

} // namespace

TEST_F(MainServicesTest, StartUpRunsTheSlotsInOrderOnceShownAndMessagesReachTheirs) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    EXPECT_TRUE(calls.empty()) << "the services wait for the window to show";
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return calls.size() >= 4; }, 10000));
    EXPECT_EQ(calls, (std::vector<std::string>{"wifi", "update", "connect", "autologin"}));
    EXPECT_EQ(seen, main.m_hWnd);
    LRESULT dragIcon = ::SendMessageW(main, WM_QUERYDRAGICON, 0, 0);
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(dragIcon, ::SendMessageW(main, WM_GETICON, ICON_BIG, 0));

    // The timer refreshes the phone panel only while a phone is linked.
    calls.clear();
    ::SendMessageW(main, WM_TIMER, PHONE_PANEL_TIMER, 0);
    ProgramPhone().link.connectionState = kPhoneLinked;
    ::SendMessageW(main, WM_TIMER, PHONE_PANEL_TIMER, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"panel"});

    // A phone page without a phone runs the connection guide; with one it does not.
    calls.clear();
    ::SendMessageW(main, WM_COMMAND, IDC_NAV_APP_MANAGEMENT, 0);
    ProgramPhone().link.connectionState = kNoPhone;
    ::SendMessageW(main, WM_COMMAND, IDC_NAV_UPDATABLE_APPS, 0);
    ::SendMessageW(main, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    ::SendMessageW(main, WM_PHONE_UNLINKED, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"guide", "device", "unlinked"}));
}

// The check runs beside the window; what it found is told in a box, except
// an update started or declined.
TEST_F(MainServicesTest, CheckVersionRunsBesideTheWindowAndTellsWhatItFound) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    struct Case { UpdateCheckResult result; const wchar_t* told; };
    for (Case c : {Case{UpdateCheckResult::Failed, L"检查更新失败，请检查网络连接后重试。"},
                   Case{UpdateCheckResult::Declined, nullptr}, Case{UpdateCheckResult::UpdateStarted, nullptr},
                   Case{UpdateCheckResult::Newest, L"目前版本为最新版。"},
                   Case{UpdateCheckResult::Refused, L"升级程序未通过签名或版本验证，已拒绝运行。"}}) {
        versionResult = c.result;
        std::vector<std::wstring> boxes =
            CommandAnsweringBoxes(main, IDC_CHECK_UPDATE, [&] { return !main.CheckingVersion(); });
        ASSERT_EQ(boxes.size(), c.told ? 1u : 0u) << static_cast<int>(c.result);
        if (c.told) {
            EXPECT_EQ(boxes[0], c.told);
        }
    }
    // The question of a check reaches the user through the window's own thread.
    std::thread check([&] {
        std::wstring question = L"升级包korvessa.exe可更新.现在更新？";
        questionAnswer = WorkerBoxes::Ask(main, question, MB_YESNO | MB_ICONQUESTION);
    });
    std::wstring asked;
    std::thread press([&] {
        while (questionAnswer == 0) {
            for (HWND box : uiprobe::TopWindows(::GetCurrentProcessId(), L"#32770")) {
                std::wstring text = box == main.m_hWnd ? L"" : uiprobe::MessageText(box);
                if (text.empty()) continue;
                asked = text;
                ::PostMessageW(box, WM_COMMAND, IDYES, 0);
            }
            ::Sleep(50);
        }
    });
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return questionAnswer != 0; }));
    press.join();
    check.join();
    EXPECT_EQ(questionAnswer, IDYES);
    EXPECT_EQ(asked, L"升级包korvessa.exe可更新.现在更新？");
}

// The gift-pack item leads back to the gift page's main tab: a sub-tab
// chosen before the user went elsewhere is no longer marked.
TEST_F(MainServicesTest, TheGiftPackItemShowsTheMainGiftTab) {
    CkorvessaDlg main;
    ASSERT_TRUE(main.Create(IDD_KORVESSA_DIALOG));
    StorePageDialog& gifts = main.PageHost().GetPageWindow(kPageGameGiftPacks);
    auto press = [](HWND button) {
        ASSERT_TRUE(button);
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    };
    for (int subTab : {IDC_YXLB_FIRST_TAB, IDC_YXLB_SECOND_TAB}) {
        SCOPED_TRACE(subTab);
        ::SendMessageW(main, WM_COMMAND, IDC_NAV_GIFT_PACKS, 0);
        press(gifts.GetDlgItem(subTab));
        ASSERT_TRUE(gifts.IsMarked(subTab));
        ::SendMessageW(main, WM_COMMAND, IDC_NAV_HOT_PICKS, 0);
        ::SendMessageW(main, WM_COMMAND, IDC_NAV_GIFT_PACKS, 0);
        EXPECT_EQ(main.PageHost().ShownType(), kPageGameGiftPacks);
        EXPECT_EQ(main.PageHost().GetGiftSubTab(), 6);
        EXPECT_TRUE(gifts.IsMarked(IDC_YXLB_HOME));
        EXPECT_FALSE(gifts.IsMarked(subTab));
    }
}
