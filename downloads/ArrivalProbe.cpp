/*
 * Fills a read buffer with a per-process random pattern before a read, then, from another thread,
 * finds how far from the buffer's start the pattern has been overwritten. Pattern makes 64 KiB of
 * random bytes once. Arm copies them across the buffer, repeating every 64 KiB, and resets the
 * count. Arrived resumes scanning from where it last stopped, and Activity packs the read count
 * together with that result.
 */
#include "ArrivalProbe.h"

#include <ntsecapi.h>

#include <algorithm>
#include <cstring>

namespace {

// The marks repeat every this many bytes: a body cannot repeat them unless
// it holds the pattern, drawn at random for the run.
constexpr DWORD kPatternSize = 64 * 1024;

const char* Pattern() {
    // The lambda runs once, on the first call; local static initialisation is thread-safe in C++.
    static const char* pattern = [] {
        static char bytes[kPatternSize];
        // If RtlGenRandom fails, an xorshift generator seeded from the performance counter,
        // process id and tick count fills the pattern instead, taking bits 24 to 31 of each step.
        if (!RtlGenRandom(bytes, sizeof bytes)) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            uint64_t x = uint64_t(now.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount();
            for (char& b : bytes) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                b = static_cast<char>(x >> 24);
            }
        }
        return bytes;
    }();
    return pattern;
}

} // namespace

void ArrivalProbe::Arm(char* at, DWORD size) {
    const char* marks = Pattern();
    // For a 150000-byte buffer this copies 65536, 65536 and then 18928 bytes.
    for (DWORD done = 0; done < size; done += kPatternSize)
        memcpy(at + done, marks, std::min(kPatternSize, size - done));
    at_ = at;
    size_ = size;
    arrived_ = 0;
    // The count of reads changes Activity even when two reads show the same number of arrived
    // bytes.
    ++reads_;
}

void ArrivalProbe::Disarm() {
    at_ = nullptr;
    size_ = 0;
}

DWORD ArrivalProbe::Arrived() {
    if (!at_) return 0;
    const char* marks = Pattern();
    // Starting from the last position means the count never drops within one read.
    DWORD at = arrived_;
    while (at < size_) {
        if (at_[at] != marks[at % kPatternSize]) {
            ++at;
            continue;
        }
        // A byte equal to its mark is counted only when a differing byte follows within kRun.
        // Marks at 100 and 101 with 102 differing give run 2, so the scan moves on to 102, which
        // then counts as arrived.
        DWORD run = 1;
        while (run < kRun && at + run < size_ && at_[at + run] == marks[(at + run) % kPatternSize]) ++run;
        if (run == kRun || at + run == size_) break;
        at += run;
    }
    arrived_ = at;
    return at;
}

// Reads go in the upper 32 bits and arrived bytes in the lower; 3 reads with 10 bytes arrived give
// 0x30000000A.
uint64_t ArrivalProbe::Activity() { return (uint64_t(reads_) << 32) | Arrived(); }
