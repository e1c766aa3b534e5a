#pragma once
// What arrives into the buffer of a read that has not come back yet.
// InternetReadFile returns only once its buffer is full, so a large read on a
// link that has slowed down may last minutes, while WinINet (Wine's at least)
// receives the body straight into that buffer, in order, a piece at a time.
// Every byte of the buffer is marked before the read, from a pattern drawn
// at random once a run (no server can send it but by chance), so each byte
// that arrives shows, however slowly they come, and the bytes from the
// buffer's start that no longer hold their marks are the body's. (Where
// WinINet fills the buffer only at the end, nothing is seen before the read
// returns, as without a probe.) Not locked: the reading thread and the
// watcher call it under a lock of theirs.
#include <windows.h>

#include <cstdint>

class ArrivalProbe {
public:
    // On the reading thread, before the read into [at, at + size).
    void Arm(char* at, DWORD size);
    // On the reading thread, once the read has returned: the buffer is no
    // longer looked at.
    void Disarm();
    bool Armed() const { return at_ != nullptr; }
    // The armed buffer: its first Arrived() bytes are the body's.
    const char* Buffer() const { return const_cast<const char*>(at_); }

    // On another thread, while armed: how many bytes from the buffer's start
    // have surely arrived. A byte that happens to equal its mark counts once
    // a byte after it arrives; a run of kRun such bytes (one chance in 2^64)
    // ends the count.
    DWORD Arrived();
    // On another thread: changes whenever bytes arrive into the armed buffer
    // and at each new read.
    uint64_t Activity();

private:
    static constexpr DWORD kRun = 8;

    const volatile char* at_ = nullptr;
    DWORD size_ = 0;
    DWORD arrived_ = 0;   // what Arrived found last, for this read
    uint32_t reads_ = 0;
};
