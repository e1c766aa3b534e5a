/*
 * Checks that InstallApk sends the configured install location to the phone only when it is
 * exactly 0, 1 or 2, and that it installs either way.
 */
#include <gtest/gtest.h>
#include "AdbTool.h"
#include "FakeTools.h"
#include "Settings.h"

// The phone's shell reads the install location: only "0", "1" and "2" reach it.
TEST(InstallLocation, OnlyKnownValuesReachThePhone) {
    FakeTools fake(L"InstallLocation");
    CAdbTool tool(fake.aaptPath, fake.adbPath, L"");
    std::wstring apk = fake.dir + L"a.apk";
    WriteFileBytes(apk, "APK");
    // The test changes the stored setting, so its old value, or its absence, is saved here and
    // restored at the end.
    std::wstring saved = ConfigRead(L"installlc", L"<none>");
    struct { const wchar_t* value; const wchar_t* tail; } cases[] = {
        {L"0", L" shell pm set-install-location 0"}, {L"1", L" shell pm set-install-location 1"},
        {L"2", L" shell pm set-install-location 2"}, {L"", nullptr}, {L"3", nullptr},
        {L"1; reboot", nullptr}, {L"1 && rm -r /sdcard", nullptr}, {nullptr, nullptr},
    };
    for (auto& c : cases) {
        ConfigWrite(L"installlc", c.value);   // null removes the key
        DeleteFileW((fake.dir + L"adb\\fake-log.txt").c_str());
        tool.InstallApk(apk);
        std::vector<std::wstring> log = fake.Log();
        // A valid value gives two commands, set-install-location and then install; any other value
        // gives only the install.
        ASSERT_EQ(log.size(), c.tail ? 2u : 1u) << (c.value ? c.value : L"(missing)");
        if (c.tail) {
            EXPECT_EQ(log[0], L"\"" + fake.adbPath + L"\"" + c.tail);
        }
        EXPECT_NE(log.back().find(L" install -r "), std::wstring::npos);
    }
    ConfigWrite(L"installlc", saved == L"<none>" ? nullptr : saved.c_str());
}
