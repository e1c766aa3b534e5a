/*
 * Runs a state machine over archive bytes arriving in order: Header gathers each local header
 * across calls, StartEntry reads it and picks Skip or Inflate, and TakeInflated feeds the data to
 * a raw zlib stream while summing output size and CRC-32. When an entry's packed bytes are used
 * up, EndInflating records it only if its stream ended cleanly, then returns to Header. A gap, a
 * non-header signature, a stop or sizes that follow the data end the reading in Done.
 */
#include "InflatedEntries.h"

#include <algorithm>

namespace {

constexpr size_t kLocalHeaderBytes = 30;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint32_t kZip64Size = 0xFFFFFFFF;
constexpr uint16_t kEncrypted = 1, kSizesFollowData = 8;
constexpr uint16_t kDeflated = 8;
constexpr size_t kOutBytes = 256 * 1024;

// Little-endian: bytes 50 4b 03 04 read as 0x04034b50.
uint64_t Little(const std::string& bytes, size_t at, int length) {
    uint64_t value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

void InflatedEntries::StreamEnd::operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
}

void InflatedEntries::Add(int64_t offset, const char* data, size_t size, const std::atomic<bool>* stop) {
    // Offset 0 starts over, dropping the recorded entries too.
    if (offset == 0) {
        state_ = State::Header;
        header_.clear();
        stream_.reset();
        entries_.clear();
    } else if (offset != next_) {
        state_ = State::Done;   // a gap: the next header cannot be found
        stream_.reset();
    }
    next_ = offset + static_cast<int64_t>(size);
    // at_ follows each byte taken, so a header split across pieces keeps the offset of its first
    // byte.
    at_ = offset;
    while (size > 0 && state_ != State::Done) {
        size_t used = 0;
        switch (state_) {
        case State::Header: used = TakeHeader(data, size); break;
        case State::Inflate: used = TakeInflated(data, size, stop); break;
        case State::Skip:
            // Data not inflated: with 100 bytes given and 40 left, 40 are used and the rest go to
            // the next header.
            used = static_cast<size_t>(std::min<uint64_t>(size, left_));
            left_ -= used;
            if (left_ == 0) state_ = State::Header;
            break;
        case State::Done: break;
        }
        data += used;
        size -= used;
        at_ += static_cast<int64_t>(used);
    }
}

size_t InflatedEntries::TakeHeader(const char* data, size_t size) {
    if (header_.empty()) headerOffset_ = at_;
    size_t want = kLocalHeaderBytes;
    // Once 30 bytes are in, the name and extra lengths at 26 and 28 extend what is wanted: 10 and
    // 20 make 60.
    if (header_.size() >= kLocalHeaderBytes) want += Little(header_, 26, 2) + Little(header_, 28, 2);
    size_t take = std::min(size, want - header_.size());
    header_.append(data, take);
    if (header_.size() < kLocalHeaderBytes) return take;
    if (Little(header_, 0, 4) != kLocalHeaderSignature) {
        state_ = State::Done;   // the central directory, or no archive
        return take;
    }
    // If the fixed part completed in this call, want was 30; recomputed, an empty name and extra
    // complete the header now.
    if (header_.size() == kLocalHeaderBytes) want = kLocalHeaderBytes + Little(header_, 26, 2) + Little(header_, 28, 2);
    if (header_.size() == want) StartEntry();
    return take;
}

void InflatedEntries::StartEntry() {
    auto flags = static_cast<uint16_t>(Little(header_, 6, 2));
    auto method = static_cast<uint16_t>(Little(header_, 8, 2));
    // Flags at 6, method at 8, packed and inflated sizes at 18 and 22.
    uint64_t packed = Little(header_, 18, 4), size = Little(header_, 22, 4);
    // Sizes of 4 GiB and more are in the zip64 field of the extra data.
    size_t extra = kLocalHeaderBytes + Little(header_, 26, 2);
    // Extra fields are id, length and data; zip64 holds the inflated size, then the packed one,
    // each only if its header value is 0xFFFFFFFF.
    while (extra + 4 <= header_.size() && (packed == kZip64Size || size == kZip64Size)) {
        auto id = static_cast<uint16_t>(Little(header_, extra, 2));
        size_t length = Little(header_, extra + 2, 2), at = extra + 4;
        if (at + length > header_.size()) break;
        if (id == kZip64Extra) {
            size_t end = at + length;
            if (size == kZip64Size && at + 8 <= end) {
                size = Little(header_, at, 8);
                at += 8;
            }
            if (packed == kZip64Size && at + 8 <= end) packed = Little(header_, at, 8);
            break;
        }
        extra = at + length;
    }
    dataOffset_ = headerOffset_ + static_cast<int64_t>(header_.size());
    header_.clear();
    if (flags & kSizesFollowData) {
        state_ = State::Done;   // where its data ends is not known
        return;
    }
    left_ = packedSize_ = packed;
    listedSize_ = size;
    state_ = State::Skip;
    // Entries not deflated, or encrypted, are skipped unrecorded; with no data the next header
    // follows at once.
    if (method != kDeflated || (flags & kEncrypted)) {
        if (left_ == 0) state_ = State::Header;
        return;
    }
    stream_.reset(new z_stream{});
    // Negative window bits: raw deflate with no zlib header or trailer, as zip stores it.
    if (inflateInit2(stream_.get(), -MAX_WBITS) != Z_OK) {
        delete stream_.release();   // never opened: nothing to end
        if (left_ == 0) state_ = State::Header;
        return;
    }
    out_.resize(kOutBytes);
    inflatedSize_ = 0;
    crc_ = 0;
    streamEnded_ = broken_ = false;
    state_ = State::Inflate;
    // Empty packed data cannot end a stream, so nothing is recorded for this entry.
    if (left_ == 0) EndInflating();
}

size_t InflatedEntries::TakeInflated(const char* data, size_t size, const std::atomic<bool>* stop) {
    // avail_in is a uInt, hence the 1 GiB cap; the take never goes past the entry's data.
    auto take = static_cast<uInt>(std::min<uint64_t>({size, left_, 1u << 30}));
    // The stream ended in an earlier call, yet packed bytes of this entry remain.
    if (streamEnded_) broken_ = true;   // data after the end of its stream
    z_stream& z = *stream_;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = take;
    while (!broken_ && !streamEnded_) {
        if (stop && *stop) {
            state_ = State::Done;   // stopped: nothing after this is read
            stream_.reset();
            return size;
        }
        z.next_out = reinterpret_cast<Bytef*>(out_.data());
        z.avail_out = static_cast<uInt>(out_.size());
        int result = inflate(&z, Z_NO_FLUSH);
        uInt produced = static_cast<uInt>(out_.size()) - z.avail_out;
        crc_ = static_cast<uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(out_.data()), produced));
        inflatedSize_ += produced;
        // Inflating goes no further than the entry says: a stream that
        // grows beyond it is no match, however long it would go on.
        if (inflatedSize_ > listedSize_) {
            broken_ = true;
        } else if (result == Z_STREAM_END) {
            streamEnded_ = true;
            broken_ = z.avail_in > 0;   // the stream ends before its data
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            broken_ = true;
        } else if ((z.avail_in == 0 && z.avail_out > 0) || (result == Z_BUF_ERROR && produced == 0)) {
            broken_ = z.avail_in > 0;   // all taken and nothing held back, or stuck
            break;
        }
    }
    // A broken stream still uses up its bytes, so the entry is passed over to its end and the next
    // header is found.
    left_ -= take;
    if (left_ == 0) EndInflating();
    return take;
}

void InflatedEntries::EndInflating() {
    // Only a stream that ended with no trailing bytes and within its listed size is kept.
    if (streamEnded_ && !broken_) entries_.push_back({dataOffset_, packedSize_, inflatedSize_, crc_});
    stream_.reset();
    state_ = State::Header;
}

bool InflatedEntries::Inflated(int64_t dataOffset, uint64_t packedSize, uint64_t size, uint32_t crc) const {
    // lower_bound needs entries_ ascending by dataOffset, which the order of appending gives.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), dataOffset,
                                  [](const Entry& e, int64_t at) { return e.dataOffset < at; });
    return found != entries_.end() && found->dataOffset == dataOffset && found->packedSize == packedSize &&
           found->size == size && found->crc == crc;
}
