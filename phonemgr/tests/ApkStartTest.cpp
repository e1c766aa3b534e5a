// The real program with an .apk: started for it (the installer alone, its
// close ends the program) and forwarded by a later start (the installer over
// the main window). The open installer is seen by every instance.
#include <gtest/gtest.h>
#include <windows.h>
#include "FileUtil.h"
#include "MyPhoneResource.h"
#include "ProgramUnderTest.h"
#include "UiProbe.h"

namespace {

struct ApkStart : ::testing::Test {
    ProgramUnderTest program{L"apkstart"};
    std::wstring apk;

    void SetUp() override {
        FakeTools& tools = program.Tools();
        ::CreateDirectoryW((program.Dir() + L"games").c_str(), nullptr);
        apk = program.Dir() + L"games\\space game.apk";
        std::string icon = ReadFileBytes(GetModuleDir() + L"..\\korvessa\\res\\contacts\\datouxiang.png");
        MakeZip(apk, {{"AndroidManifest.xml", "x"}, {"res/icon.png", icon}});
        tools.File(L"badging.txt", "package: name='com.example.space' versionCode='3' versionName='1.0.3'\n"
                                   "application: label='Space Run' icon='res/icon.png'\n");
        tools.File(L"devices.txt", "List of devices attached\r\n0123456789\tdevice\r\n\r\n");
        tools.File(L"ok.txt", "Success\r\n");
        tools.Script("when d badging\noutput badging.txt\nwhen devices\noutput devices.txt\n"
                     "when install -r\noutput ok.txt\ndelay 300\n");
    }
    // The installer dialog of the program; null when none shows.
    HWND Installer(DWORD timeoutMs = 60000) {
        HWND found = nullptr;
        uiprobe::WaitUntil([&] {
            for (HWND w : uiprobe::TopWindows(program.ProcessId(), L"#32770"))
                if (::GetDlgItem(w, IDC_APK_STATUS) && ::GetDlgItem(w, IDC_APK_LABEL)) found = w;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }
    static std::wstring Text(HWND dialog, int id) {
        wchar_t text[128] = {};
        ::GetDlgItemTextW(dialog, id, text, 128);
        return text;
    }
};

} // namespace

TEST_F(ApkStart, StartedForAnApkInstallsItAndCloseEndsTheProgram) {
    ASSERT_TRUE(program.StartWithoutWaiting(apk));
    HWND dialog = Installer();
    ASSERT_TRUE(dialog);
    // The dialog opens at once; aapt and adb answer on its worker.
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Text(dialog, IDC_APK_LABEL) == L"Space Run"; }, 60000));
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return ::IsWindowEnabled(::GetDlgItem(dialog, IDC_APK_INSTALL)) != FALSE; }));
    EXPECT_EQ(Text(dialog, IDC_APK_VERSION), L"版本号：1.0.3");
    EXPECT_EQ(Text(dialog, IDC_APK_SIZE).rfind(L"大小：", 0), 0u);
    EXPECT_FALSE(uiprobe::Describe(dialog).text.empty());

    // Another start sees the open installer and ends without forwarding.
    ASSERT_TRUE(program.StartSecond(program.Dir() + L"games\\other.apk"));
    EXPECT_EQ(uiprobe::TopWindows(program.ProcessId(), L"#32770").size(), 1u);

    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_APK_INSTALL)));
    ASSERT_TRUE(uiprobe::WaitUntil([&] { return Text(dialog, IDC_APK_STATUS) == L"安装成功！"; }, 60000))
        << Text(dialog, IDC_APK_STATUS);
    bool installed = false;
    for (const std::wstring& line : program.Tools().Log())
        installed |= line.find(L" install -r \"" + apk + L"\"") != std::wstring::npos;
    EXPECT_TRUE(installed);

    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_APK_CLOSE)));
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A device name is no package: the installer says the file cannot be read
// and offers no install; aapt never sees it.
TEST_F(ApkStart, StartedForADeviceNameSaysTheFileCannotBeRead) {
    ASSERT_TRUE(program.StartWithoutWaiting(L"CON"));
    HWND dialog = Installer();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Text(dialog, IDC_APK_STATUS) == L"无法读取此安装包。"; }, 20000))
        << Text(dialog, IDC_APK_STATUS);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_APK_INSTALL)));
    for (const std::wstring& line : program.Tools().Log()) EXPECT_EQ(line.find(L"badging"), std::wstring::npos);
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_APK_CLOSE)));
    EXPECT_EQ(program.WaitForExit(), 0);
}

TEST_F(ApkStart, ForwardedApkOpensTheInstallerOverTheMainWindow) {
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.StartSecond(apk));   // the later start does not wait for the dialog
    HWND dialog = Installer();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Text(dialog, IDC_APK_LABEL) == L"Space Run"; }, 60000));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_APK_CLOSE)));
    ASSERT_TRUE(uiprobe::WaitUntil([&] { return !::IsWindow(dialog); }, 20000));
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(::IsWindowVisible(program.Main()));
}

// A later start's package waits for the box that is up: the phone's consent
// asked at the start stays on top, enabled, until it is answered; the
// installer opens after it, over the main window.
TEST_F(ApkStart, AForwardedApkWaitsForTheConsentBox) {
    program.Tools().File(L"unauthorized.txt", "List of devices attached\r\n0123456789\tunauthorized\r\n\r\n");
    program.Tools().Script("when d badging\noutput badging.txt\nwhen devices\noutput unauthorized.txt\n");
    ASSERT_TRUE(program.Start());
    auto consentBox = [&] {
        return uiprobe::WaitForDialog(program.ProcessId(), 60000, [](HWND d) {
            return uiprobe::MessageText(d).find(L"请打开手机确认授权") != std::wstring::npos;
        });
    };
    HWND box = consentBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(program.StartSecond(apk));
    EXPECT_FALSE(Installer(3000)) << "the installer opened over the box";
    EXPECT_TRUE(::IsWindowVisible(box));
    EXPECT_TRUE(::IsWindowEnabled(box));
    uiprobe::Shot(L"apk-waits-for-consent");
    ASSERT_TRUE(uiprobe::PressId(box, IDCANCEL));
    HWND dialog = Installer();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(::IsWindow(box) && ::IsWindowVisible(box));
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), program.Main());
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return Text(dialog, IDC_APK_LABEL) == L"Space Run"; }, 60000));
    uiprobe::Shot(L"apk-after-consent");
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_APK_CLOSE)));
    EXPECT_TRUE(uiprobe::WaitUntil([&] { return !::IsWindow(dialog); }, 20000));
}
