#pragma once
// A flag that says a phone manager window is busy (its worker loads, an
// action of its grid runs), read by the busy indicator that shows it.
// Raising it wakes that indicator, whose animation then runs until none of
// its flags is up: at rest the indicator costs nothing.
#include <windows.h>
#include <atomic>
#include "WindowMessages.h"

class BusyFlag {
public:
    // From any thread.
    void Raise() {
        value_ = 1;
        if (HWND indicator = indicator_.load()) ::PostMessageW(indicator, WM_BUSY_RAISED, 0, 0);
    }
    void Lower() { value_ = 0; }
    bool Up() const { return value_.load() != 0; }
    // The indicator window that a raise wakes (WM_BUSY_RAISED).
    void WakeOnRaise(HWND indicator) { indicator_ = indicator; }

private:
    std::atomic<int> value_{0};
    std::atomic<HWND> indicator_{nullptr};
};
