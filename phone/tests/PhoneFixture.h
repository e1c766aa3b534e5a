#pragma once
// A phone client against the fake phone, in a fresh working folder with
// the program's "Cache" folder and phone cache, boxes and disconnect
// notices recorded instead of shown.
#include <gtest/gtest.h>
#include "FakePhone.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "TextConvert.h"
#include <atomic>
#include <functional>
#include <mutex>

class PhoneFixture : public ::testing::Test {
protected:
    static constexpr DWORD kTestTimeoutMs = 3000;

    void SetUp() override;
    void TearDown() override;

    // The fake phone where the agent's USB forward points. Each test takes a
    // free port: test runs of several work trees share this machine.
    void StartPhone()
    {
        ASSERT_TRUE(phone.Listen(0));
        agent.SetUsbPort(phone.Port());
    }
    std::vector<std::wstring> Boxes();
    std::string ReadFile(const std::wstring& path);
    static std::string Ansi(const wchar_t* text) { return WideToAnsi(text); }
    static void ClearLists();
    // Runs request against a fresh fake phone that answers code with answer,
    // then checks the result, the box (none when box is null), the link and
    // that the request did not wait for more than one time-out.
    void ExpectFault(const char* code, const FakePhone::Answer& answer, const std::function<int()>& request,
                     int result, const wchar_t* box, bool linkDropped);

    CPhoneAgent agent;
    FakePhone phone;
    std::atomic<int> connectCalls{0};
    std::atomic<bool> forwardWorks{true};   // what the adb port forward answers
    std::atomic<int> disconnects{0};
    std::atomic<int> boxesUnderLock{0};
    std::atomic<int> boxesBeforeDisconnect{0};   // a box that came while the windows still showed the link
    std::wstring folder;

private:
    std::wstring startFolder_;
    std::mutex boxMutex_;
    std::vector<std::wstring> boxes_;
};
