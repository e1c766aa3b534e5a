// config.ini lives beside the program, so these tests share the tests
// folder's file: they run under the CTest resource lock "config.ini".
#include <gtest/gtest.h>
#include <windows.h>
#include "FileUtil.h"
#include "Settings.h"
#include "TestFiles.h"

namespace {

struct SettingsTest : ::testing::Test {
    void SetUp() override { DeleteFileW(ConfigPath().c_str()); }
    void TearDown() override { DeleteFileW(ConfigPath().c_str()); }
};

} // namespace

TEST_F(SettingsTest, MissingFileGivesEachReadersDefault) {
    EXPECT_EQ(ConfigPath(), GetModuleDir() + L"config.ini");
    struct Case { const wchar_t* key; const wchar_t* fallback; };
    for (Case c : {Case{L"installlc", L""}, Case{L"installlc", L"2"}, Case{L"closeType", L"error"},
                   Case{L"notRemind", L"error"}, Case{L"autostart", L"0"}, Case{L"allwayslink", L"0"}})
        EXPECT_EQ(ConfigRead(c.key, c.fallback), c.fallback) << c.key;
    EXPECT_FALSE(FileExists(ConfigPath()));   // reading creates nothing
}

TEST_F(SettingsTest, WritesAreSeenAtOnce) {
    EXPECT_TRUE(ConfigWrite(L"closeType", L"1"));
    EXPECT_TRUE(ConfigWrite(L"notRemind", L"yes"));
    EXPECT_EQ(ConfigRead(L"closeType", L"error"), L"1");
    EXPECT_EQ(ConfigRead(L"notRemind", L"error"), L"yes");
    EXPECT_TRUE(ConfigWrite(L"closeType", L"tray"));
    EXPECT_EQ(ConfigRead(L"closeType", L"error"), L"tray");
    EXPECT_EQ(ConfigRead(L"autolink", L"0"), L"0");
    // The section is "system": a key of another section is not ours.
    EXPECT_TRUE(WritePrivateProfileStringW(L"other", L"autolink", L"1", ConfigPath().c_str()));
    EXPECT_EQ(ConfigRead(L"autolink", L"0"), L"0");
}

TEST_F(SettingsTest, LongAndForeignContent) {
    EXPECT_TRUE(ConfigWrite(L"installlc", L"0123456789abcdefghijklmnopqrstuvwxyz"));
    std::wstring value = ConfigRead(L"installlc", L"");
    EXPECT_LE(value.size(), 20u);
    EXPECT_EQ(value, std::wstring(L"0123456789abcdefghijklmnopqrstuvwxyz").substr(0, value.size()));
    // A file that is not an INI file reads as all keys missing.
    ASSERT_TRUE(WriteBytes(ConfigPath(), std::string("\x00\xff\xfe garbage\r\n=\r\n[", 17)));
    EXPECT_EQ(ConfigRead(L"closeType", L"error"), L"error");
}

// The close button's two settings: only "0" turns them on; missing, empty
// and foreign values give the shared defaults; the setters write what the
// readers take back.
TEST_F(SettingsTest, CloseSettings) {
    EXPECT_EQ(RemindOnClose(), kRemindOnCloseDefault);
    EXPECT_EQ(CloseToTray(), kCloseToTrayDefault);
    struct Case { const wchar_t* value; bool on; };
    for (Case c : {Case{L"0", true}, Case{L"1", false}, Case{L"", false}, Case{L"error", false}, Case{L" 0x", false}}) {
        ConfigWrite(L"notRemind", c.value);
        ConfigWrite(L"closeType", c.value);
        EXPECT_EQ(RemindOnClose(), c.on) << c.value;
        EXPECT_EQ(CloseToTray(), c.on) << c.value;
    }
    for (bool on : {true, false}) {
        EXPECT_TRUE(SetRemindOnClose(on));
        EXPECT_TRUE(SetCloseToTray(on));
        EXPECT_EQ(RemindOnClose(), on);
        EXPECT_EQ(CloseToTray(), on);
    }
    EXPECT_EQ(ConfigRead(L"notRemind", L""), L"1");   // the file keeps its old spelling
}
