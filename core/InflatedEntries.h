#pragma once
// The deflated entries of a zip archive, inflated while the archive is
// written from its start: each entry's local header is read as it passes,
// its data inflated to the end of its stream, and its place, sizes and the
// CRC-32 of what it inflated to are kept. A later check of the archive takes
// an entry whose directory record says the same without inflating it again.
// Entries whose sizes follow their data, and everything after them, are left
// to the check.
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InflatedEntries {
public:
    // `size` bytes of the archive at `offset`: the reading starts at offset
    // 0 (afresh) and goes on only where the last call ended. Once `stop`
    // turns true (a few bytes may inflate to gigabytes), the reading ends
    // where it is, and the entry under way is left to the check.
    void Add(int64_t offset, const char* data, size_t size, const std::atomic<bool>* stop = nullptr);

    // Whether bytes from `offset` on would be read: the archive's start, or
    // where the last call ended while the reading goes on.
    bool Continues(int64_t offset) const { return offset == 0 || (offset == next_ && state_ != State::Done); }

    // Whether the deflated data at `dataOffset`, `packedSize` bytes long,
    // was inflated to the end of its stream, which ends exactly there, into
    // `size` bytes whose CRC-32 is `crc`.
    bool Inflated(int64_t dataOffset, uint64_t packedSize, uint64_t size, uint32_t crc) const;

private:
    struct Entry {
        int64_t dataOffset;
        uint64_t packedSize, size;
        uint32_t crc;
    };
    enum class State { Header, Inflate, Skip, Done };

    size_t TakeHeader(const char* data, size_t size);
    void StartEntry();
    size_t TakeInflated(const char* data, size_t size, const std::atomic<bool>* stop);
    void EndInflating();

    struct StreamEnd {
        void operator()(z_stream* stream) const;
    };

    State state_ = State::Done;
    int64_t next_ = -1;        // where the last call ended
    int64_t at_ = 0;           // of the next byte taken
    int64_t headerOffset_ = 0; // of the local header read
    std::string header_;       // the local header read so far
    int64_t dataOffset_ = 0;   // of the current entry
    uint64_t packedSize_ = 0;
    uint64_t left_ = 0;        // of the current entry's data
    uint64_t listedSize_ = 0;  // what the current entry's header says it inflates to
    bool streamEnded_ = false;
    bool broken_ = false;      // the current entry's stream failed
    uint64_t inflatedSize_ = 0;
    uint32_t crc_ = 0;
    std::unique_ptr<z_stream, StreamEnd> stream_;   // while an entry is inflated
    std::vector<char> out_;
    std::vector<Entry> entries_;
};
