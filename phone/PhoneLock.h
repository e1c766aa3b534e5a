#pragma once
// The program-wide recursive lock around every exchange with the phone
// assistant, with two additions the plain critical section lacks:
//  - a bounded try, so the user-interface thread never queues behind an
//    exchange that may sit in a 30-second socket time-out;
//  - work deferred until the holding thread lets go of its outermost hold,
//    so a failure box or the disconnect notice never runs while the lock is
//    held (another thread may be waiting for it, possibly the UI thread).
#include <windows.h>
#include <atomic>
#include <functional>
#include <vector>

class RecursiveLock {
public:
    RecursiveLock() { InitializeCriticalSection(&cs_); }
    ~RecursiveLock() { DeleteCriticalSection(&cs_); }
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Enter();
    bool TryEnter();
    // Tries for up to waitMs without ever blocking longer.
    bool TryEnterFor(DWORD waitMs);
    // Leaving the outermost hold runs the deferred work, after the release.
    void Leave();
    bool HeldByCurrentThread() const { return owner_.load() == GetCurrentThreadId(); }
    // Only the holder may defer; the work runs on this thread once it lets go.
    void DeferUntilUnlocked(std::function<void()> work);

private:
    void Entered();

    CRITICAL_SECTION cs_;
    std::atomic<DWORD> owner_{0};
    int depth_ = 0;
    std::vector<std::function<void()>> deferred_;
};

extern RecursiveLock PhoneLock;

class PhoneLockGuard {
public:
    explicit PhoneLockGuard(RecursiveLock& lock = PhoneLock) : lock_(lock) { lock_.Enter(); }
    ~PhoneLockGuard() { lock_.Leave(); }
    PhoneLockGuard(const PhoneLockGuard&) = delete;
    PhoneLockGuard& operator=(const PhoneLockGuard&) = delete;

private:
    RecursiveLock& lock_;
};

// A hold that may fail: Held() tells whether the lock was obtained.
class PhoneLockTryGuard {
public:
    PhoneLockTryGuard(RecursiveLock& lock, DWORD waitMs) : lock_(lock), held_(lock.TryEnterFor(waitMs)) {}
    ~PhoneLockTryGuard() { if (held_) lock_.Leave(); }
    PhoneLockTryGuard(const PhoneLockTryGuard&) = delete;
    PhoneLockTryGuard& operator=(const PhoneLockTryGuard&) = delete;
    bool Held() const { return held_; }

private:
    RecursiveLock& lock_;
    bool held_;
};
