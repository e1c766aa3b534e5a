// A package chosen on the PC joins the download lists as a finished
// download, once, with a 40 by 40 icon made from the package.
#include "PhoneWindowFixture.h"
#include "DownloadRecordStore.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "LocalApkInstall.h"
#include "PictureHelpers.h"

namespace {

// Each test gets a package whose icon entry is a 96 by 96 picture, plus a fake tool that answers
// the badging dump with a fixed name, version, label and icon path.
struct LocalApk : PhoneWindowFixture {
    std::wstring apk;
    void SetUp() override {
        PhoneWindowFixture::SetUp();
        // Points the shared download record store at a database inside this test's folder.
        DownloadRecordPath = tools->dir + L"dlrecords.db";
        apk = tools->dir + L"space.apk";
        MakeZip(apk, {{"AndroidManifest.xml", "x"}, {"res/icon.png", ScreenPicture(96, 96)}});
        // The label holds a slash, so the icon's file name cannot use the label unchanged.
        tools->File(L"badging.txt", "package: name='com.example.space' versionCode='3' versionName='1.0'\n"
                                    "application: label='Space/Run' icon='res/icon.png'\n");
        // Any command matching "d badging" prints the file above, so rewriting that file changes
        // what the package reports.
        tools->Script("when d badging\noutput badging.txt\n");
    }
    void TearDown() override {
        // Closes the shared record store before the base fixture tears down.
        g_downloadRecordStore.Close();
        PhoneWindowFixture::TearDown();
    }
};

} // namespace

TEST_F(LocalApk, HandedOverOnceWithItsIcon) {
    // A read-only working copy left by an earlier run is replaced.
    std::wstring iconDir = tools->dir + L"tools\\icon\\";
    ::CreateDirectoryW((tools->dir + L"tools").c_str(), nullptr);
    ::CreateDirectoryW(iconDir.c_str(), nullptr);
    // A read-only stale copy, so the hand-over must replace it despite the attribute.
    WriteFileBytes(iconDir + L"iconTemp.png", "old");
    ::SetFileAttributesW((iconDir + L"iconTemp.png").c_str(), FILE_ATTRIBUTE_READONLY);

    // An empty result means the package was accepted; the repeat call below is refused and adds no
    // record.
    EXPECT_EQ(HandOverLocalApk(apk, *adb, tools->dir), L"");
    EXPECT_EQ(DlCountByPackage(L"com.example.space"), 1);
    std::wstring icon = LocalApkIconPath(tools->dir, L"Space/Run");
    // "Space/Run" gives "Space_Run.png": the slash becomes an underscore.
    EXPECT_EQ(icon, iconDir + L"Space_Run.png");   // the label passes the safe-name rule
    auto picture = LoadPicture(icon);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 40u);
    EXPECT_EQ(picture->GetHeight(), 40u);
    EXPECT_NE(ReadFileBytes(iconDir + L"iconTemp.png"), "old");

    EXPECT_EQ(HandOverLocalApk(apk, *adb, tools->dir), L"安装列表中已存在此应用，请勿重复安装。");
    EXPECT_EQ(DlCountByPackage(L"com.example.space"), 1);
}

TEST_F(LocalApk, RefusedWhileAnInstallRunsAndWhenUnreadable) {
    // While the install gate is held, the hand-over is refused and records nothing.
    ASSERT_TRUE(TryBeginInstall());
    EXPECT_EQ(HandOverLocalApk(apk, *adb, tools->dir), L"当前有应用正在安装，请等待应用安装完成后再安装应用！");
    EndInstall();
    EXPECT_EQ(DlCountByPackage(L"com.example.space"), 0);

    // With no package line in the dump, the hand-over returns a message and adds no record.
    tools->File(L"badging.txt", "ERROR: dump failed because no AndroidManifest.xml found\n");
    EXPECT_FALSE(HandOverLocalApk(apk, *adb, tools->dir).empty());
    EXPECT_EQ(DlCountByPackage(L"com.example.space"), 0);
}
