// The downloader skin's scripts against the stand-in download object: the
// buttons call it, its events move the window.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <functional>

#include "SkinApp.h"
#include "TestPackage.h"
#include "TextEncoding.h"

namespace {

// The VARIANT owns a newly allocated BSTR; Call frees it with VariantClear once the script has
// run.
VARIANT Text(const std::wstring& text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text.c_str());
    return v;
}

VARIANT Number(double value) {
    VARIANT v;
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    return v;
}

// Each test loads the built Downloader.fsp into a fresh SkinApp with COM open, so the scripts, the
// window and the download object's log all start anew.
class DownloaderSkin : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        // Log lines from earlier tests are dropped before the load, so the log then holds only
        // this load's calls.
        TakeDownCoreLog();
        m_app = std::make_unique<SkinApp>(TestFolder());
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(m_app->Load(TestFolder() + L"Downloader.fsp", L"Downloader.xml")) << WideToUtf8(m_app->Error());
    }
    void TearDown() override {
        // The app is destroyed before OleUninitialize, so whatever COM objects it holds are
        // released while COM is still open.
        m_app.reset();
        OleUninitialize();
    }

    // For an unknown id this records a failure and returns a shared empty element, so the caller's
    // field access stays valid and the test goes on.
    SkinElement& E(const wchar_t* id) {
        SkinElement* e = m_app->Element(id);
        EXPECT_TRUE(e) << WideToUtf8(id);
        static SkinElement none;
        return e ? *e : none;
    }
    // The arguments are taken by value and freed after the call, so callers can pass fresh Text
    // values inline.
    void Call(const wchar_t* function, std::vector<VARIANT> args) {
        EXPECT_TRUE(m_app->Scripts().Call(function, args)) << WideToUtf8(m_app->Scripts().LastError());
        for (VARIANT& v : args) VariantClear(&v);
    }
    // Pumps messages until done() holds or the skin asks to quit; false when
    // neither came within the deadline. The machine may be loaded: callers
    // give a generous deadline and time their checks from the event itself.
    bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs = 30000) {
        DWORD start = GetTickCount();
        MSG msg;
        // done() is checked first, so a condition that already holds returns at once without
        // waiting.
        while (!done() && !m_quit) {
            // The unsigned subtraction stays correct across a wrap of GetTickCount.
            if (GetTickCount() - start > deadlineMs) return false;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // WM_QUIT is not dispatched. It only sets m_quit, which ends this pump and every
                // later one.
                if (msg.message == WM_QUIT) m_quit = true;
                else DispatchMessageW(&msg);
            } else {
                // Waits up to 20 ms for new input instead of spinning, then loops back to check
                // done() and the deadline again.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
        // This is also true when a quit ended the loop, in which case done() may still be false.
        return true;
    }
    // With a condition that never holds, only WM_QUIT or the deadline can end the pump; the result
    // says which one did.
    bool PumpUntilQuit(DWORD deadlineMs = 30000) {
        PumpUntil([] { return false; }, deadlineMs);
        return m_quit;
    }

    bool m_quit = false;
    std::unique_ptr<SkinApp> m_app;
};

// The load's log must show that events were advised before Init. The window must also be visible
// with its title and the save folder.
TEST_F(DownloaderSkin, StartShowsTheWindowWithTheObjectsFolder) {
    std::string log = TakeDownCoreLog();
    EXPECT_EQ(log, "Advise\nInit\n") << "events are attached before Init";
    EXPECT_TRUE(m_app->Window()->Visible());
    EXPECT_EQ(m_app->Window()->Text(), L"云栖鹿下载器");
    EXPECT_EQ(E(L"sta_Path").text, L"C:\\Download");
    EXPECT_TRUE(E(L"btn_Download").visible);
    EXPECT_FALSE(E(L"btn_Pause").visible);
    EXPECT_FALSE(E(L"sta_ApkName").visible);
}

TEST_F(DownloaderSkin, ButtonsDriveTheDownload) {
    TakeDownCoreLog();
    // Click takes the same path as a mouse click on the button; the download object logs the
    // download together with the save folder.
    ASSERT_TRUE(m_app->Window()->Click(L"btn_Download"));
    EXPECT_EQ(TakeDownCoreLog(), "DownloadFile C:\\Download\n");
    EXPECT_FALSE(E(L"btn_Download").visible);
    EXPECT_FALSE(E(L"btn_ChangeFolder").visible);
    EXPECT_TRUE(E(L"btn_Pause").visible);
    EXPECT_EQ(E(L"sta_Speed").text, L"正在连接...");
    // The click is refused while the button is hidden.
    EXPECT_FALSE(m_app->Window()->Click(L"btn_Download")) << "a hidden button takes no click";

    ASSERT_TRUE(m_app->Window()->Click(L"btn_Pause"));
    EXPECT_EQ(TakeDownCoreLog(), "Pause\n");
    EXPECT_TRUE(E(L"btn_Continue").visible);
    EXPECT_FALSE(E(L"btn_Pause").visible);
    EXPECT_EQ(E(L"sta_Speed").text, L"暂停");

    ASSERT_TRUE(m_app->Window()->Click(L"btn_Continue"));
    EXPECT_EQ(TakeDownCoreLog(), "Continue\n");
    EXPECT_TRUE(E(L"btn_Pause").visible);
    EXPECT_FALSE(E(L"btn_Continue").visible);
    EXPECT_EQ(E(L"sta_Speed").text, L"");

    // The stand-in's progress events reach the bar.
    EXPECT_TRUE(PumpUntil([&] { return E(L"pro_Download").value > 0; }));
    EXPECT_GT(E(L"pro_Download").value, 0);
    EXPECT_NE(E(L"sta_Size").text.find(L"/"), std::wstring::npos);
}

// OnUpdatePro reads "speed|done|total", with the speed in kilobytes a second. "10|125000|250000"
// gives 125000/250000 = 50%, "10K/s", and 125000/1024 ≈ 122K of 244K.
TEST_F(DownloaderSkin, ProgressTexts) {
    const struct {
        const wchar_t* info;
        int percent;
        const wchar_t* speed;
        const wchar_t* size;
    } cases[] = {
        {L"0|0|0", 0, L"0B/s", L"0B/0B"},                               // no total yet: the bar stays at 0
        {L"10|125000|250000", 50, L"10K/s", L"122K/244K"},
        {L"2048|1048576|3145728", 33, L"2.0M/s", L"1.0M/3.0M"},
        {L"1|250000|250000", 99, L"1K/s", L"244K/244K"},               // 100% before the finish shows 99%
        {L"0|5|50", 10, L"0B/s", L"5B/50B"},                             // a total below 100 bytes
    };
    for (const auto& c : cases) {
        Call(L"OnUpdatePro", {Text(c.info)});
        // The bar and the percent label must agree in every case.
        EXPECT_EQ(E(L"pro_Download").value, c.percent) << WideToUtf8(c.info);
        EXPECT_EQ(E(L"sta_Pro").text, std::to_wstring(c.percent) + L"%") << WideToUtf8(c.info);
        EXPECT_EQ(E(L"sta_Speed").text, c.speed) << WideToUtf8(c.info);
        EXPECT_EQ(E(L"sta_Size").text, c.size) << WideToUtf8(c.info);
    }
    // Text that is no "a|b|c" triple sets the bar back to 0, not left at the previous case's 10.
    Call(L"OnUpdatePro", {Text(L"garbage")});
    EXPECT_EQ(E(L"pro_Download").value, 0);

    // Sizes below 1024 are shown in whole bytes, and kilobytes are truncated: 1048575 is 1023.99K,
    // shown as "1023K". From megabytes up one decimal is kept: 1649267441664 / 1024^4 = 1.5T.
    const struct {
        double bytes;
        const wchar_t* text;
    } sizes[] = {{0, L"0B"}, {1023, L"1023B"}, {1024, L"1K"}, {1048575, L"1023K"}, {1048576, L"1.0M"},
                 {1073741824, L"1.0G"}, {1649267441664.0, L"1.5T"}};
    for (const auto& s : sizes) {
        VARIANT result;
        VariantInit(&result);
        // A result that is not a string shows as "?", so a failed comparison still prints a
        // readable value.
        ASSERT_TRUE(m_app->Scripts().Call(L"ByteSizeToString", {Number(s.bytes)}, &result));
        EXPECT_EQ(std::wstring(V_VT(&result) == VT_BSTR ? V_BSTR(&result) : L"?"), s.text) << s.bytes;
        VariantClear(&result);
    }
}

// A root of drive C, in either letter case, is shown as C:\Download; other roots and other folders
// are shown as given.
TEST_F(DownloaderSkin, SavePathAndModuleLabel) {
    const struct {
        const wchar_t* path;
        const wchar_t* shown;
    } cases[] = {{L"C:\\", L"C:\\Download"}, {L"c:\\", L"C:\\Download"}, {L"D:\\", L"D:\\"},
                 {L"C:\\Games", L"C:\\Games"}};
    for (const auto& c : cases) {
        // VARIANT{} is zero-filled, which is VT_EMPTY, and VariantClear leaves it as it is.
        Call(L"OnPlenuviaNotify", {Text(L"SetPath"), Text(c.path), VARIANT{}});
        EXPECT_EQ(E(L"sta_Path").text, c.shown) << WideToUtf8(c.path);
    }
    // SetModule puts the name with a fixed suffix into the label and the window title, shows two
    // labels, clears sta_Title and switches the logo picture.
    Call(L"OnPlenuviaNotify", {Text(L"SetModule"), Text(L"三国"), VARIANT{}});
    EXPECT_EQ(E(L"sta_ApkName").text, L"三国电脑版");
    EXPECT_TRUE(E(L"sta_ApkName").visible);
    EXPECT_TRUE(E(L"sta_Str").visible);
    EXPECT_EQ(E(L"sta_Title").text, L"");
    EXPECT_EQ(E(L"sta_Logo").image, L"img_Logo3");
    EXPECT_EQ(m_app->Window()->Text(), L"三国电脑版");
    // Names that are no handler are ignored.
    Call(L"OnPlenuviaNotify", {Text(L"VTXCheckFinish"), VARIANT{}, VARIANT{}});
    Call(L"OnPlenuviaNotify", {Text(L"a);Quit(//"), VARIANT{}, VARIANT{}});
    EXPECT_TRUE(m_app->Window()->Visible());
}

// The installer starts by itself: the install button shows only for an
// install that waits for the user.
TEST_F(DownloaderSkin, FinishShowsInstallOnlyWhenItWaitsThenQuits) {
    // 100 of 1000 puts the bar at 10% first, so the 100 checked next comes from Finish itself.
    Call(L"OnUpdatePro", {Text(L"5|100|1000")});
    TakeDownCoreLog();
    // The time is taken before Finish, so the one-second check counts from the event.
    DWORD finished = GetTickCount();
    Call(L"OnPlenuviaNotify", {Text(L"Finish"), VARIANT{}, VARIANT{}});
    EXPECT_EQ(E(L"pro_Download").value, 100);
    EXPECT_EQ(E(L"sta_Pro").text, L"100%");
    EXPECT_FALSE(E(L"btn_Install").visible);
    EXPECT_FALSE(E(L"btn_Pause").visible);
    EXPECT_FALSE(E(L"sta_Size").visible);
    // Only OnFinish with 1 shows the install button; Finish alone left it hidden.
    Call(L"OnFinish", {Number(1)});
    EXPECT_TRUE(E(L"btn_Install").visible);
    // The result is true only when WM_QUIT arrived before the deadline.
    ASSERT_TRUE(PumpUntilQuit()) << "the loop ends after the finish";
    // Timed from the finish itself: a slow machine only makes the end later.
    EXPECT_GE(GetTickCount() - finished, 950u) << "not before a second";
    // rfind at position 0 checks that the log begins with "Pause\n".
    EXPECT_EQ(TakeDownCoreLog().rfind("Pause\n", 0), 0u);
    EXPECT_FALSE(m_app->Window()->Visible());
}

// btnClose only hides the window, and ActiveMainWnd from the download object shows it again.
TEST_F(DownloaderSkin, CloseButtonHidesToTheTray) {
    ASSERT_TRUE(m_app->Window()->Click(L"btnClose"));
    EXPECT_FALSE(m_app->Window()->Visible());
    Call(L"OnPlenuviaNotify", {Text(L"ActiveMainWnd"), VARIANT{}, VARIANT{}});
    EXPECT_TRUE(m_app->Window()->Visible());
    // The tray icon's click toggles the window.
    Call(L"OnTrayNotify", {VARIANT{}, Number(2), Number(10), Number(10)});
    EXPECT_FALSE(m_app->Window()->Visible());
    Call(L"OnTrayNotify", {VARIANT{}, Number(2), Number(10), Number(10)});
    EXPECT_TRUE(m_app->Window()->Visible());
    // A minimised window comes back with one click.
    m_app->Window()->Minimize();
    ASSERT_TRUE(m_app->Window()->Minimized());
    Call(L"OnTrayNotify", {VARIANT{}, Number(2), Number(10), Number(10)});
    EXPECT_TRUE(m_app->Window()->Visible());
    EXPECT_FALSE(m_app->Window()->Minimized());
}

}  // namespace
