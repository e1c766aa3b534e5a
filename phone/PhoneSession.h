#pragma once
// The program's phone objects: the one adb tool, how the phone is linked and
// whether an APK installer is open. The main window puts its adb tool in at
// start; the phone manager, the store pages and the link threads reach all
// three here, and tests put their doubles in.
#include <windows.h>
#include <atomic>

class CAdbTool;

enum PhoneLink { kNoPhone = 0, kPhoneLinked = 1, kConnectBeginning = 2 };

// Whether a phone is linked and how: written by the link threads, read by the
// windows' timers, the store pages and the install after download.
struct PhoneLinkState {
    std::atomic<int> connectionState{kNoPhone};
    std::atomic<int> linkedOverWifi{0};   // 1 while linked over WiFi rather than USB

    bool NoPhone() const { return connectionState.load() == kNoPhone; }
    bool Linked() const { return connectionState.load() == kPhoneLinked; }
    bool OverWifi() const { return linkedOverWifi.load() == 1; }
    bool LinkedOverWifi() const { return Linked() && OverWifi(); }
    void Set(PhoneLink state, bool overWifi) {
        connectionState = state;
        linkedOverWifi = overWifi ? 1 : 0;
    }
    // A look for a USB phone marks the state "beginning" only while no phone
    // is linked: a WiFi phone may dial in before the look starts (a busy
    // machine runs the listener's thread first), and its link stays. After
    // the look the state goes back to no phone unless a link came meanwhile.
    void BeginConnect() {
        int none = kNoPhone;
        connectionState.compare_exchange_strong(none, kConnectBeginning);
    }
    void EndConnect() {
        int beginning = kConnectBeginning;
        connectionState.compare_exchange_strong(beginning, kNoPhone);
    }
};

// Whether an APK installer dialog is open in any running instance of this
// program: the value lives in memory all of its processes share, so a second
// start sees an installer open in the first.
class InstallerOpenFlag {
public:
    bool IsOpen() const;
    void SetOpen(bool open);
};

struct PhoneSession {
    CAdbTool* adb = nullptr;   // null until the main window made it
    PhoneLinkState link;
    InstallerOpenFlag installerOpen;
};

// The program's one phone session.
PhoneSession& ProgramPhone();
