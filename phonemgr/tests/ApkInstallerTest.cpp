// The APK installer dialog: the package's facts and icon from aapt, one
// install at a time through adb, its result back on the dialog's thread.
#include "PhoneWindowFixture.h"
#include "ApkInstallerDlg.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "MyPhoneResource.h"
#include "PhoneSession.h"
#include "TextConvert.h"

namespace {

// The fixture builds a small zip with an icon entry as the package. It gives the fake tools the
// badging, install-success and device-list outputs, and each test scripts which commands answer
// with them.
struct ApkInstaller : PhoneWindowFixture {
    std::wstring apk;
    std::unique_ptr<apkInstaller> dialog;

    void SetUp() override {
        PhoneWindowFixture::SetUp();
        apk = tools->dir + L"space game.apk";
        // The file name holds a space, so the install line checked later must quote the path.
        MakeZip(apk, {{"AndroidManifest.xml", "x"}, {"res/drawable-mdpi/icon.png", ScreenPicture(72, 72)}});
        Badging("com.example.game", "2.1");
        tools->File(L"ok.txt", "Success\r\n");
        tools->File(L"devices.txt", "List of devices attached\r\n0123456789\tdevice\r\n\r\n");
    }
    void TearDown() override {
        // The dialog window is destroyed before its object is freed, and both happen before the
        // base fixture's teardown.
        if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
        dialog.reset();
        PhoneWindowFixture::TearDown();
    }
    void Badging(const std::string& package, const std::string& version) {
        // versionCode is always 7. The icon name checked later is the package name followed by
        // versionName, as in com.example.game2.1.png.
        tools->File(L"badging.txt", "package: name='" + package + "' versionCode='7' versionName='" + version + "'\n"
                    "application: label='Space Run' icon='res/drawable-mdpi/icon.png'\n");
    }
    // Open returns only once Preparing() is false, or fails after 20 s. The tests then see the
    // finished facts.
    void Open() {
        dialog = std::make_unique<apkInstaller>(apk, nullptr, adb.get(), true);
        ASSERT_TRUE(dialog->Create(IDD_APK_INSTALLER, nullptr));
        dialog->ShowWindow(SW_SHOW);
        // aapt reads the package on a worker.
        ASSERT_TRUE(Pump(20000, [&] { return !dialog->Preparing(); }));
    }
    std::wstring Text(int id) const {
        wchar_t text[128] = {};
        ::GetDlgItemTextW(dialog->m_hWnd, id, text, 128);
        return text;
    }
    // SendMessage runs the click handler before returning, so a status read right after shows what
    // the press did.
    void Press() { ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_APK_INSTALL, BN_CLICKED), 0); }
};

} // namespace

TEST_F(ApkInstaller, ShowsThePackageAndInstallsItWithAdb) {
    // The install answer is delayed 500 ms so the second press lands while the first install still
    // runs.
    tools->Script("when d badging\noutput badging.txt\nwhen install -r\noutput ok.txt\ndelay 500\n");
    Open();
    EXPECT_TRUE(ProgramPhone().installerOpen.IsOpen());
    EXPECT_EQ(Text(IDC_APK_LABEL), L"Space Run");
    EXPECT_EQ(Text(IDC_APK_VERSION), L"版本号：2.1");
    EXPECT_EQ(Text(IDC_APK_SIZE), L"大小：" + FormatApkSize(GetFileLength(apk)));
    // The icon is written to the temporary folder under a name made from the package and version.
    EXPECT_EQ(dialog->IconPath(), GetTempDir() + L"com.example.game2.1.png");
    EXPECT_TRUE(FileExists(dialog->IconPath()));

    adb->deviceConnected = true;
    Press();
    EXPECT_EQ(dialog->Status(), apkInstaller::kInstallingText);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog->m_hWnd, IDC_APK_INSTALL)));   // one install at a time
    // This press comes while the button is disabled. The log count below must still find exactly
    // one install.
    Press();
    ASSERT_TRUE(Pump(20000, [&] { return !dialog->InstallRunning(); }));
    EXPECT_EQ(dialog->Status(), apkInstaller::kSucceededText);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog->m_hWnd, IDC_APK_INSTALL)));
    int installs = 0;
    for (const std::wstring& line : tools->Log())
        if (line.find(L"install -r") != std::wstring::npos) {
            ++installs;
            EXPECT_NE(line.find(L" install -r \"" + apk + L"\""), std::wstring::npos) << line;
        }
    EXPECT_EQ(installs, 1);
    Shot(dialog->m_hWnd, L"apk-installer");
    dialog->DestroyWindow();
    dialog.reset();
    // Closing the dialog clears the installer-open mark that opening it set.
    EXPECT_FALSE(ProgramPhone().installerOpen.IsOpen());
}

TEST_F(ApkInstaller, NoPhoneFailureAndABusyInstallSlot) {
    tools->File(L"full.txt", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n");
    // The install answers with the phone's failure line and exit code 1.
    tools->Script("when d badging\noutput badging.txt\nwhen install -r\noutput full.txt\nexit 1\n");
    Open();
    // With no device, the press reports no phone at once and starts no install.
    adb->deviceConnected = false;
    Press();
    EXPECT_EQ(dialog->Status(), apkInstaller::kNoPhoneText);
    EXPECT_FALSE(dialog->InstallRunning());

    adb->deviceConnected = true;
    Press();
    ASSERT_TRUE(Pump(20000, [&] { return !dialog->InstallRunning(); }));
    // The phone's reason follows the failure.
    EXPECT_EQ(dialog->Status(), std::wstring(apkInstaller::kFailedText) + L"手机存储空间不足");

    // The install after download holds the slot: this install waits its turn.
    ASSERT_TRUE(TryBeginInstall());
    // The gate is already taken, so this press ends with the busy text instead of installing.
    // EndInstall then frees the gate for later tests.
    Press();
    ASSERT_TRUE(Pump(20000, [&] { return !dialog->InstallRunning(); }));
    EXPECT_EQ(dialog->Status(), apkInstaller::kBusyText);
    EndInstall();
}

// Names from the package never leave the temporary folder.
TEST_F(ApkInstaller, IconNameFromThePackageStaysInTheTemporaryFolder) {
    // The package name climbs folders, and the version holds a colon and a slash. The checks
    // require the icon path to start with the temporary folder, hold no further backslash, and
    // have no colon after the drive's.
    Badging("..\\..\\evil", "1:2/3");
    tools->Script("when d badging\noutput badging.txt\n");
    Open();
    std::wstring icon = dialog->IconPath();
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(icon.rfind(GetTempDir(), 0), 0u);
    EXPECT_EQ(icon.find(L'\\', GetTempDir().size()), std::wstring::npos) << icon;
    EXPECT_EQ(icon.find(L':', 2), std::wstring::npos) << icon;
}

TEST_F(ApkInstaller, UnreadablePackageShowsNoFacts) {
    // aapt answers with an error instead of badging. The dialog shows no label and no icon, and
    // hides the install button.
    tools->File(L"badging.txt", "ERROR: dump failed because no AndroidManifest.xml found\n");
    tools->Script("when d badging\noutput badging.txt\n");
    Open();
    EXPECT_EQ(Text(IDC_APK_LABEL), L"");
    EXPECT_EQ(dialog->IconPath(), L"");
    EXPECT_EQ(dialog->Status(), apkInstaller::kUnreadableText);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog->m_hWnd, IDC_APK_INSTALL)));
}

// A device, a folder, a path too long to open or a file that is no package
// is never read by aapt: the dialog says so and offers no install.
TEST_F(ApkInstaller, WhatIsNoReadablePackageOffersNoInstall) {
    tools->Script("when d badging\noutput badging.txt\nwhen install -r\noutput ok.txt\n");
    adb->deviceConnected = true;
    tools->File(L"text.apk", "not a zip archive");
    // The paths are a reserved device name twice, the tools folder, a path of over 30000
    // characters, a text file and a missing file. The final loop checks that none reached aapt or
    // adb.
    for (const std::wstring& path : {std::wstring(L"CON"), std::wstring(L"NUL"), tools->dir,
                                     L"C:\\" + std::wstring(30000, L'a') + L".apk", tools->dir + L"text.apk",
                                     tools->dir + L"missing.apk"}) {
        // Only the first 80 characters go into the trace, so the long path does not flood it.
        SCOPED_TRACE(path.substr(0, 80));
        apk = path;
        Open();
        EXPECT_EQ(dialog->Status(), apkInstaller::kUnreadableText);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog->m_hWnd, IDC_APK_INSTALL)));
        // A click sent by message to the hidden button must still start nothing.
        Press();
        EXPECT_FALSE(dialog->InstallRunning());
        // The dialog is destroyed inside the loop so that the next Open makes a fresh one.
        dialog->DestroyWindow();
        dialog.reset();
    }
    for (const std::wstring& line : tools->Log())
        EXPECT_TRUE(line.find(L"badging") == std::wstring::npos && line.find(L"install") == std::wstring::npos)
            << WideToUtf8(line.substr(0, 200));
}
