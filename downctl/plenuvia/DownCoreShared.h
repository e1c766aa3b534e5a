#pragma once
// What DownCore shares with its two threads (the start waiter and the
// address worker): they may outlive the object, so they hold this instead.
#include <windows.h>

#include <atomic>
#include <string>

#include "DownCore.h"
#include "Lock.h"

struct CDownCore::Shared {
    std::wstring scope;                    // suffix of the shared names (tests only)
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> addressKnown{false};

    ~Shared() { CloseHandle(stop); }
    void SetWindow(HWND window) {
        LockGuard guard(lock_);
        window_ = window;
    }
    // The object is going away: threads stop waiting and post nothing more.
    void Detach() {
        SetWindow(nullptr);
        SetEvent(stop);
    }
    void Post(UINT message) {
        LockGuard guard(lock_);
        if (window_) PostMessageW(window_, message, 0, 0);
    }
    void SetAddress(const std::wstring& address) {
        LockGuard guard(lock_);
        address_ = address;
    }
    std::wstring Address() {
        LockGuard guard(lock_);
        return address_;
    }

private:
    CriticalSection lock_;
    HWND window_ = nullptr;
    std::wstring address_;
};

// Names of shared objects (message centre, order events, registry key) get
// this suffix from the environment variable KORVESSA_TEST_SCOPE, so test runs
// stay apart; the product runs without it.
std::wstring TestScope();
