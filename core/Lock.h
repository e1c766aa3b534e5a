/*
 * CriticalSection initialises a Win32 critical section in its constructor and deletes it in its
 * destructor. LockGuard enters it for one scope. Neither can be copied, and a thread that already
 * holds the section may enter it again.
 */
#pragma once
// A critical section usable from static initialisation, and its guard.
#include <windows.h>

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }
    // Returns at once: true only when the calling thread now holds the section.
    bool TryEnter() { return TryEnterCriticalSection(&cs_) != FALSE; }

private:
    CRITICAL_SECTION cs_;
};

class LockGuard {
public:
    explicit LockGuard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~LockGuard() { cs_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CriticalSection& cs_;
};
