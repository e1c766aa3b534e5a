#pragma once
// The phone windows in this process: the program folder is the current
// folder (the windows' pictures), the fake adb stands in for adb and aapt,
// the fake phone answers the program's phone client, and a phone counts as
// linked over USB until the test says otherwise.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include "AdbTool.h"
#include "FakePhone.h"
#include "FakeTools.h"

class PhoneWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the program's phone client at the fake phone.
    void StartPhone();
    // Handles the window's messages for a while, or until done says so.
    static bool Pump(DWORD ms, const std::function<bool()>& done = nullptr);
    // Saves what the window shows to KORVESSA_SHOT_DIR\name.png when that
    // variable is set (for looking at, not for checking).
    static void Shot(HWND window, const wchar_t* name);
    // A picture file of the given size: a phone screen for the fake adb.
    static std::string ScreenPicture(int width, int height);

    std::unique_ptr<FakeTools> tools;
    std::unique_ptr<CAdbTool> adb;
    FakePhone phone;
    std::wstring startFolder;
};
