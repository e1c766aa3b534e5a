#include "PhoneSession.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"

namespace {

// One aligned 32-bit value in a section all processes of this program file share.
volatile LONG g_installerOpen __attribute__((section(".shared"), shared)) = 0;

}  // namespace

bool InstallerOpenFlag::IsOpen() const { return g_installerOpen != 0; }

void InstallerOpenFlag::SetOpen(bool open) { ::InterlockedExchange(&g_installerOpen, open ? 1 : 0); }

unsigned LinkedPhoneFacts::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    facts_.reset();
    unreadable_ = false;
    return ++link_;
}

unsigned LinkedPhoneFacts::Link() const {
    std::lock_guard<std::mutex> hold(lock_);
    return link_;
}

bool LinkedPhoneFacts::Publish(unsigned link, const PhoneDeviceInfo& facts) {
    std::lock_guard<std::mutex> hold(lock_);
    if (link != link_) return false;
    facts_ = facts;
    unreadable_ = false;
    return true;
}

std::optional<PhoneDeviceInfo> LinkedPhoneFacts::Get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return facts_;
}

void LinkedPhoneFacts::Unreadable(unsigned link) {
    std::lock_guard<std::mutex> hold(lock_);
    if (link == link_ && !facts_) unreadable_ = true;
}

bool LinkedPhoneFacts::IsUnreadable() const {
    std::lock_guard<std::mutex> hold(lock_);
    return unreadable_;
}

PhoneSession& ProgramPhone() {
    static PhoneSession session;
    return session;
}

bool FetchLinkedPhoneFacts() { return FetchLinkedPhoneFacts(ProgramPhone().facts.Link()); }

bool FetchLinkedPhoneFacts(unsigned link) {
    LinkedPhoneFacts& facts = ProgramPhone().facts;
    PhoneLockGuard hold;   // the answer is copied before another request can change it
    if (facts.Link() != link) return false;
    // A phone unplugged as it links is no failure to put in a box: the views
    // say the facts could not be read, and the link's end shows it unlinked.
    CPhoneAgent::QuietFailures quiet;
    if (g_phoneAgent.GetDeviceInfo() > 0) return facts.Publish(link, g_phoneDevice);
    facts.Unreadable(link);
    return false;
}
