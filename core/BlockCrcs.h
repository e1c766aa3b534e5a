#pragma once
// The CRC-32 of each whole block of a file, taken while the file is written
// from front to back: a later check of the file's bytes (a zip entry's CRC)
// combines the blocks it has and reads back only the rest.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BlockCrcs {
public:
    static constexpr int64_t kBlockBytes = 64 * 1024;

    // `size` bytes written at `offset`, each call where the last one ended
    // (another offset starts afresh: blocks the file held before stay known).
    void Add(int64_t offset, const char* data, size_t size);

    // The CRC-32 of `length` bytes of `file` from `offset`. False when the
    // file cannot be read there, or when `stop`, asked between pieces, says so.
    bool Crc(HANDLE file, int64_t offset, int64_t length, uint32_t& crc,
             const std::function<bool()>& stop = {}) const;

private:
    std::vector<uint32_t> crcs_;   // per block; valid where known_
    std::vector<bool> known_;
    int64_t next_ = -1;            // where the last write ended
    uint32_t running_ = 0;         // the CRC of the current block's bytes so far
    bool runningValid_ = false;    // the current block was seen from its start
};
