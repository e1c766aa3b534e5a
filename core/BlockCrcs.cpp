/*
 * Add records the CRC-32 of each whole 64 KiB block as sequential writes pass through it, carrying
 * a running CRC from call to call. Crc later builds the CRC of any byte range by combining the
 * stored block CRCs and reading back from the file only the stretches whose blocks are not known.
 * The two share crcs_ and known_. A block is marked known only when Add saw every one of its bytes
 * in order, starting from the block's first byte.
 */
#include "BlockCrcs.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr DWORD kReadBytes = 1024 * 1024;

// zlib's crc32 takes a uInt length, so the data goes in pieces of at most 1 GiB, each piece
// continuing from the last crc. A 3 GiB buffer takes three calls.
uint32_t CrcOf(uint32_t crc, const char* data, size_t size) {
    while (size > 0) {
        uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data), piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

} // namespace

void BlockCrcs::Add(int64_t offset, const char* data, size_t size) {
    if (offset != next_) {
        // A block entered in its middle was not seen whole.
        running_ = 0;
        // The running CRC survives a jump only when the new offset starts a block. For example,
        // 131072 starts block 2 and is kept; 131000 is not.
        runningValid_ = offset % kBlockBytes == 0;
    }
    next_ = offset + static_cast<int64_t>(size);
    while (size > 0) {
        int64_t inBlock = offset % kBlockBytes;
        // A piece never crosses a block end. At offset 65000 with 2000 bytes, the first piece is
        // 536 bytes and closes block 0; the remaining 1464 bytes start block 1.
        size_t piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), kBlockBytes - inBlock));
        if (runningValid_) running_ = CrcOf(running_, data, piece);
        offset += static_cast<int64_t>(piece);
        data += piece;
        size -= piece;
        // A partly filled block keeps running_ for the next call.
        if (offset % kBlockBytes != 0) break;
        // offset now ends the finished block, so 65536 closes block 0.
        auto block = static_cast<size_t>(offset / kBlockBytes - 1);
        if (block >= crcs_.size()) {
            crcs_.resize(block + 1);
            known_.resize(block + 1);
        }
        crcs_[block] = running_;
        // A block finished without its start being seen is overwritten as unknown, even if it was
        // known before.
        known_[block] = runningValid_;
        running_ = 0;
        runningValid_ = true;
    }
}

bool BlockCrcs::Crc(HANDLE file, int64_t offset, int64_t length, uint32_t& crc,
                    const std::function<bool()>& stop) const {
    // This is the combine operator for appending one 64 KiB block, computed once and reused for
    // every known block.
    static const uLong wholeBlock = crc32_combine_gen(static_cast<z_off_t>(kBlockBytes));
    std::vector<char> buffer;
    uint32_t result = 0;
    int64_t end = offset + length;
    while (offset < end) {
        if (stop && stop()) return false;
        auto block = static_cast<size_t>(offset / kBlockBytes);
        // The shortcut applies only at a block start, for a block lying wholly inside the range
        // and known.
        if (offset % kBlockBytes == 0 && end - offset >= kBlockBytes && block < known_.size() && known_[block]) {
            result = static_cast<uint32_t>(crc32_combine_op(result, crcs_[block], wholeBlock));
            offset += kBlockBytes;
            continue;
        }
        // Read up to the next block that is known, or in large pieces.
        int64_t until = std::min<int64_t>(end, offset + kReadBytes);
        // This finds the first later block that the shortcut will take, so the read stops there.
        // With offset 100, block 1 known and end 200000, until becomes 65536.
        for (int64_t at = (offset / kBlockBytes + 1) * kBlockBytes; at < until; at += kBlockBytes) {
            auto b = static_cast<size_t>(at / kBlockBytes);
            if (b < known_.size() && known_[b] && end - at >= kBlockBytes) {
                until = at;
                break;
            }
        }
        auto want = static_cast<DWORD>(until - offset);
        // Sized to what is read: a large allocation costs milliseconds under Wine.
        if (buffer.size() < want) buffer.resize(want);
        LARGE_INTEGER at;
        at.QuadPart = offset;
        DWORD got = 0;
        // A short read fails the whole call, as a read error does.
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, buffer.data(), want, &got, nullptr) ||
            got != want)
            return false;
        result = CrcOf(result, buffer.data(), got);
        offset = until;
    }
    crc = result;
    return true;
}
