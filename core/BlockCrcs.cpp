#include "BlockCrcs.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr DWORD kReadBytes = 1024 * 1024;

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
        runningValid_ = offset % kBlockBytes == 0;
    }
    next_ = offset + static_cast<int64_t>(size);
    while (size > 0) {
        int64_t inBlock = offset % kBlockBytes;
        size_t piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), kBlockBytes - inBlock));
        if (runningValid_) running_ = CrcOf(running_, data, piece);
        offset += static_cast<int64_t>(piece);
        data += piece;
        size -= piece;
        if (offset % kBlockBytes != 0) break;
        auto block = static_cast<size_t>(offset / kBlockBytes - 1);
        if (block >= crcs_.size()) {
            crcs_.resize(block + 1);
            known_.resize(block + 1);
        }
        crcs_[block] = running_;
        known_[block] = runningValid_;
        running_ = 0;
        runningValid_ = true;
    }
}

bool BlockCrcs::Crc(HANDLE file, int64_t offset, int64_t length, uint32_t& crc,
                    const std::function<bool()>& stop) const {
    static const uLong wholeBlock = crc32_combine_gen(static_cast<z_off_t>(kBlockBytes));
    std::vector<char> buffer;
    uint32_t result = 0;
    int64_t end = offset + length;
    while (offset < end) {
        if (stop && stop()) return false;
        auto block = static_cast<size_t>(offset / kBlockBytes);
        if (offset % kBlockBytes == 0 && end - offset >= kBlockBytes && block < known_.size() && known_[block]) {
            result = static_cast<uint32_t>(crc32_combine_op(result, crcs_[block], wholeBlock));
            offset += kBlockBytes;
            continue;
        }
        // Read up to the next block that is known, or in large pieces.
        int64_t until = std::min<int64_t>(end, offset + kReadBytes);
        for (int64_t at = (offset / kBlockBytes + 1) * kBlockBytes; at < until; at += kBlockBytes) {
            auto b = static_cast<size_t>(at / kBlockBytes);
            if (b < known_.size() && known_[b] && end - at >= kBlockBytes) {
                until = at;
                break;
            }
        }
        auto want = static_cast<DWORD>(until - offset);
        if (buffer.size() < want) buffer.resize(kReadBytes);
        LARGE_INTEGER at;
        at.QuadPart = offset;
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, buffer.data(), want, &got, nullptr) ||
            got != want)
            return false;
        result = CrcOf(result, buffer.data(), got);
        offset = until;
    }
    crc = result;
    return true;
}

BlockCrcFollower::BlockCrcFollower(BlockCrcs& crcs, const std::wstring& path, int64_t offset) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) thread_ = std::thread([this, &crcs, file, offset] { Follow(crcs, file, offset); });
}

BlockCrcFollower::~BlockCrcFollower() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void BlockCrcFollower::Follow(BlockCrcs& crcs, HANDLE file, int64_t offset) {
    constexpr DWORD kIdleMs = 2;
    std::vector<char> buffer(kReadBytes);
    LARGE_INTEGER at;
    at.QuadPart = offset;
    bool placed = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
    while (placed && !stop_) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) break;
        if (size.QuadPart <= offset) {
            Sleep(kIdleMs);
            continue;
        }
        auto want = static_cast<DWORD>(std::min<int64_t>(size.QuadPart - offset, kReadBytes));
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) break;
        crcs.Add(offset, buffer.data(), got);
        offset += got;
    }
    CloseHandle(file);
}
