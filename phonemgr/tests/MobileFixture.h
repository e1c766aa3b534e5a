#pragma once
// The phone manager against the fake phone and the fake adb, in the test's
// own process: boxes, file dialogs and downloads answered by the test, the
// window pumped on the test's thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "AdbTool.h"
#include "FakePhone.h"
#include "FakeTools.h"
#include "PhoneRecords.h"

class MobileFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The linked phone's facts came, naming it by this IMEI (the agent's
    // and the windows' facts both).
    static void PhoneKnown(const std::wstring& imei);
    // Runs the message loop until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 15000);
    void Pump(DWORD ms) { PumpUntil([] { return false; }, ms); }
    // Requests of a code the fake phone has had.
    int Requests(const std::string& code);
    std::vector<std::wstring> AdbLines(const wchar_t* containing);

    // A PNG of one colour.
    static std::string Png(int size, COLORREF color);
    // The installed-apps replies: one per app, each with its icon.
    static std::string InstalledReply(const std::vector<std::string>& names, const std::string& prefix);
    static std::string UpdatableReply(const std::vector<std::string>& names, const std::string& prefix);
    // Picture list and one picture page (status 2 more to come, 1 the last).
    static std::string PictureList(const std::vector<std::string>& titles);
    static std::string PicturePage(const std::string& title, int status, COLORREF color);

    // The script rule that makes adb see the phone (an uninstall asks first).
    static constexpr char kPhoneOnUsb[] = "when devices\noutput devices.txt\n";

    FakePhone phone;
    std::unique_ptr<FakeTools> tools;
    std::unique_ptr<CAdbTool> adb;
    std::wstring tag;   // unique per test: app names and the phone's IMEI carry it
    std::vector<std::wstring> boxes;
    int boxAnswer = IDYES;
    bool overWifi = false;
    int downloadsAccepted = 100;
    std::vector<std::vector<std::wstring>> downloads;
    std::vector<std::wstring> saveAsked;
    std::wstring saveChoice;
};
