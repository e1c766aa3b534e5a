#include "FileFollower.h"

#include "DetachedWork.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

constexpr DWORD kReadBytes = 1024 * 1024;
// A sleeping follower is woken once this much waits for it: a trickle's
// few bytes wait, since each wake-up costs a round trip to the Wine server.
constexpr int64_t kWakeBytes = 64 * 1024;
constexpr DWORD kStopPollMs = 100;

} // namespace

// What the thread and its owner share; the thread keeps it alive until it
// has ended.
struct FileFollower::Shared {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> end{-1};   // the file's length once the writer is done
    std::atomic<bool> sleeping{false};   // the thread waits for the file to grow
    std::atomic<int64_t> taken{0};       // where it reads next
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);   // either of those changed, or the file
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);    // the thread touches nothing more
    bool waited = false;

    ~Shared() {
        if (wake) CloseHandle(wake);
        if (done) CloseHandle(done);
    }

    void Follow(const Take& take, HANDLE file, int64_t offset) {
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
                // Looks once more after saying so: a write from then on wakes it.
                if (sleeping.exchange(true)) {
                    WaitForSingleObject(wake, INFINITE);
                    sleeping = false;
                }
                continue;
            }
            sleeping = false;
            auto want = static_cast<DWORD>(std::min<int64_t>(size.QuadPart - offset, kReadBytes));
            DWORD got = 0;
            if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) break;
            take(offset, buffer.data(), got, stop);
            offset += got;
            taken = offset;
        }
        CloseHandle(file);
        SetEvent(done);
    }
};

FileFollower::FileFollower(const std::wstring& path, int64_t offset, Take take) {
    auto shared = std::make_shared<Shared>();
    if (!shared->wake || !shared->done) return;
    shared->taken = offset;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (!RunDetached([shared, take = std::move(take), file, offset] { shared->Follow(take, file, offset); })) {
        CloseHandle(file);
        return;
    }
    shared_ = std::move(shared);
}

FileFollower::~FileFollower() {
    if (!shared_) return;
    shared_->stop = true;
    Wait();
}

void FileFollower::Wrote(int64_t length) {
    if (shared_ && shared_->sleeping && length - shared_->taken >= kWakeBytes) SetEvent(shared_->wake);
}

void FileFollower::ReadTo(int64_t length, const std::function<bool()>& stop) {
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

void FileFollower::Wait() {
    if (shared_->waited) return;
    SetEvent(shared_->wake);
    WaitForSingleObject(shared_->done, INFINITE);
    shared_->waited = true;
}
