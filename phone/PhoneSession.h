#pragma once
// The program's phone objects: the one adb tool, how the phone is linked and
// whether an APK installer is open. The main window puts its adb tool in at
// start; the phone manager, the store pages and the link threads reach all
// three here, and tests put their doubles in.
#include <windows.h>
#include <atomic>
#include <mutex>
#include <optional>
#include "PhoneRecords.h"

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

// The linked phone's facts as the windows show them: published whole once
// the link's facts request has its answer, emptied when a link ends and
// when another begins, so that no window shows one phone's facts for
// another's. Its lock is held only to copy, never over an exchange, so a
// window reads it without waiting on the phone.
class LinkedPhoneFacts {
public:
    // A link ends or begins: the facts are emptied. Returns the number that
    // names the link from now on.
    unsigned Forget();
    // The number of the current link (what Forget last returned).
    unsigned Link() const;
    // The facts of the link numbered `link`; false (and nothing kept) when
    // another link has begun since.
    bool Publish(unsigned link, const PhoneDeviceInfo& facts);
    // The current link's facts; nothing before they came.
    std::optional<PhoneDeviceInfo> Get() const;
    // The facts request of the link numbered `link` got no answer: its
    // facts will not come unless the phone links again.
    void Unreadable(unsigned link);
    // True once the current link's facts are known not to come.
    bool IsUnreadable() const;

private:
    mutable std::mutex lock_;
    std::optional<PhoneDeviceInfo> facts_;
    bool unreadable_ = false;
    unsigned link_ = 0;
};

struct PhoneSession {
    CAdbTool* adb = nullptr;   // null until the main window made it
    PhoneLinkState link;
    LinkedPhoneFacts facts;
    InstallerOpenFlag installerOpen;
};

// The program's one phone session.
PhoneSession& ProgramPhone();

// Asks the linked phone for its facts (on a worker: it waits on the phone)
// and publishes them for the link of this moment, or marks them unreadable
// when the request failed; false when the request failed or another link
// began meanwhile.
bool FetchLinkedPhoneFacts();
// The same for the link numbered `link` (LinkedPhoneFacts::Link): a link
// that ended or gave way to another is not asked at all.
bool FetchLinkedPhoneFacts(unsigned link);
