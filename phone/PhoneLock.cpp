/*
 * Builds the recursive lock on one critical section and tracks the owning thread and the hold
 * depth, so the holder can queue work that the outermost Leave runs after the release.
 */
#include "PhoneLock.h"

RecursiveLock PhoneLock;

void RecursiveLock::Entered()
{
    owner_.store(GetCurrentThreadId());
    ++depth_;
}

void RecursiveLock::Enter()
{
    EnterCriticalSection(&cs_);
    Entered();
}

bool RecursiveLock::TryEnter()
{
    if (!TryEnterCriticalSection(&cs_))
        return false;
    Entered();
    return true;
}

bool RecursiveLock::TryEnterFor(DWORD waitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (TryEnter())
            return true;
        // Unsigned subtraction keeps the elapsed time right across the tick counter's wrap.
        if (GetTickCount() - start >= waitMs)
            return false;
        Sleep(5);
    }
}

void RecursiveLock::Leave()
{
    std::vector<std::function<void()>> work;
    if (--depth_ == 0) {
        work.swap(deferred_);
        owner_.store(0);
    }
    LeaveCriticalSection(&cs_);
    for (auto& item : work)
        item();
}

void RecursiveLock::DeferUntilUnlocked(std::function<void()> work)
{
    if (!HeldByCurrentThread()) {
        work();
        return;
    }
    deferred_.push_back(std::move(work));
}
