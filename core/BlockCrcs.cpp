#include "BlockCrcs.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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
        // Sized to what is read: a large allocation costs milliseconds under Wine.
        if (buffer.size() < want) buffer.resize(want);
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

// What the follower's thread and its owner share; the thread keeps it
// alive until it has ended.
struct BlockCrcFollower::Shared {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> end{-1};   // the file's length once the writer is done
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // either of those changed
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);    // the thread touches nothing more
    bool waited = false;

    ~Shared() {
        if (wake) CloseHandle(wake);
        if (done) CloseHandle(done);
    }

    void Follow(BlockCrcs& crcs, InflatedEntries* inflated, HANDLE file, int64_t offset) {
        constexpr DWORD kIdleMs = 2;
        std::vector<char> buffer(kReadBytes);
        LARGE_INTEGER at;
        at.QuadPart = offset;
        bool placed = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
        while (placed && !stop) {
            int64_t last = end;
            LARGE_INTEGER size;
            if (!GetFileSizeEx(file, &size)) break;
            if (last >= 0) size.QuadPart = std::min<int64_t>(size.QuadPart, last);
            if (size.QuadPart <= offset) {
                if (last >= 0) break;   // the writer is done: nothing more comes
                WaitForSingleObject(wake, kIdleMs);
                continue;
            }
            auto want = static_cast<DWORD>(std::min<int64_t>(size.QuadPart - offset, kReadBytes));
            DWORD got = 0;
            if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) break;
            crcs.Add(offset, buffer.data(), got);
            if (inflated) inflated->Add(offset, buffer.data(), got);
            offset += got;
        }
        CloseHandle(file);
        SetEvent(done);
    }
};

BlockCrcFollower::BlockCrcFollower(BlockCrcs& crcs, const std::wstring& path, int64_t offset,
                                   InflatedEntries* inflated) {
    auto shared = std::make_shared<Shared>();
    if (!shared->wake || !shared->done) return;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // Ending a thread takes a few milliseconds under Wine: nobody waits for that.
    std::thread([shared, &crcs, inflated, file, offset] { shared->Follow(crcs, inflated, file, offset); }).detach();
    shared_ = std::move(shared);
}

BlockCrcFollower::~BlockCrcFollower() {
    if (!shared_) return;
    shared_->stop = true;
    Wait();
}

void BlockCrcFollower::ReadTo(int64_t length, const std::function<bool()>& stop) {
    constexpr DWORD kStopPollMs = 100;
    if (!shared_) return;
    shared_->end = length;
    SetEvent(shared_->wake);
    while (WaitForSingleObject(shared_->done, kStopPollMs) == WAIT_TIMEOUT) {
        if (stop && stop()) {
            shared_->stop = true;
            break;
        }
    }
    Wait();
}

void BlockCrcFollower::Wait() {
    if (shared_->waited) return;
    SetEvent(shared_->wake);
    WaitForSingleObject(shared_->done, INFINITE);
    shared_->waited = true;
}
