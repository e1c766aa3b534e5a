#include "ArrivalProbe.h"

// A mark differs from mark to mark and from read to read, so a body that
// repeats itself does not match the marks of its next read.
char ArrivalProbe::Mark(uint32_t seed, DWORD index) {
    uint32_t mixed = (seed * 0x9E3779B1u) ^ (index * 0x85EBCA6Bu);
    mixed ^= mixed >> 15;
    return static_cast<char>(mixed * 0x2C1B3C6Du >> 24);
}

void ArrivalProbe::Arm(char* at, DWORD size) {
    std::lock_guard<std::mutex> guard(lock_);
    ++reads_;
    for (DWORD offset = 0, index = 0; offset < size; offset += kStride, ++index) at[offset] = Mark(reads_, index);
    at_ = at;
    size_ = size;
}

void ArrivalProbe::Disarm() {
    std::lock_guard<std::mutex> guard(lock_);
    at_ = nullptr;
    size_ = 0;
}

uint64_t ArrivalProbe::Activity() const {
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t overwritten = 0;
    for (DWORD offset = 0, index = 0; offset < size_; offset += kStride, ++index)
        if (at_[offset] != Mark(reads_, index)) ++overwritten;
    return (uint64_t(reads_) << 32) | overwritten;
}
