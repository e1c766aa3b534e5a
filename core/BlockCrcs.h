#pragma once
// The CRC-32 of each whole block of a file, taken while the file is written
// from front to back: a later check of the file's bytes (a zip entry's CRC)
// combines the blocks it has and reads back only the rest.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "InflatedEntries.h"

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

// Takes the block CRCs of a file that is being appended to, from `offset`
// on, on a thread of its own that reads back what the writer has put there
// (from the system's cache): the writer never waits for it, and the bytes
// summed are the file's own. The same bytes go to `inflated` when given (a
// zip archive's deflated entries inflated as they pass). Once the writer is
// done, ReadTo lets it take the rest up to the file's end; stopping it
// earlier leaves the blocks it had no time for unknown. Either way the file
// is not read after that, and the thread, which touches nothing more, ends
// on its own.
class BlockCrcFollower {
public:
    BlockCrcFollower(BlockCrcs& crcs, const std::wstring& path, int64_t offset, InflatedEntries* inflated = nullptr);
    ~BlockCrcFollower();
    BlockCrcFollower(const BlockCrcFollower&) = delete;
    BlockCrcFollower& operator=(const BlockCrcFollower&) = delete;

    // Waits until the bytes before `length` are taken (or cannot be read),
    // or until `stop`, asked a few times a second, says so.
    void ReadTo(int64_t length, const std::function<bool()>& stop = {});

private:
    struct Shared;
    void Wait();

    std::shared_ptr<Shared> shared_;   // null when the file could not be opened
};
