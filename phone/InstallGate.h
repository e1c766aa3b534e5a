#pragma once
// One package install at a time across the program: the install after
// download, the local package installer and the assistant installer all
// claim this slot first, and refuse (or warn) while it is taken.
#include <atomic>

// 1 while an install runs.
extern std::atomic<int> g_installRunning;

// Takes the slot; false when an install already holds it.
bool TryBeginInstall();
void EndInstall();

// Holds the slot for a scope when it could be taken.
class InstallSlot {
public:
    InstallSlot() : held_(TryBeginInstall()) {}
    ~InstallSlot() { if (held_) EndInstall(); }
    InstallSlot(const InstallSlot&) = delete;
    InstallSlot& operator=(const InstallSlot&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};
