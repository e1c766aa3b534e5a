#pragma once
// What arrives into the buffer of a read that has not come back yet.
// InternetReadFile returns only once its buffer is full, so a large read on a
// link that has slowed down may last minutes, while WinINet (Wine's at least)
// receives the body straight into that buffer a piece at a time. Marks are
// set across the buffer before the read; each mark that no longer holds says
// that bytes came. (Where WinINet fills the buffer only at the end, nothing
// is seen before the read returns, as without a probe.)
#include <windows.h>

#include <cstdint>
#include <mutex>

class ArrivalProbe {
public:
    // On the reading thread, before the read into [at, at + size).
    void Arm(char* at, DWORD size);
    // On the reading thread, once the read has returned: the buffer is no
    // longer looked at.
    void Disarm();

    // On another thread: changes whenever bytes arrive into the armed buffer
    // (and at each new read). Bytes that happen to match every mark they
    // cover go unseen; with a mark each kilobyte and marks that change at
    // each read, that is never a whole stall limit's worth.
    uint64_t Activity() const;

private:
    static constexpr DWORD kStride = 1024;
    static char Mark(uint32_t seed, DWORD index);

    mutable std::mutex lock_;
    const volatile char* at_ = nullptr;
    DWORD size_ = 0;
    uint32_t reads_ = 0;
};
