#pragma once
// Reads back a file that is being appended to, from `offset` on, on a pooled
// thread (from the system's cache), handing each piece to `take` in
// order: the writer never waits for it, and what `take` gets are the file's
// own bytes. The writer tells it when bytes were written (Wrote); meanwhile
// it sleeps. Once the writer is done, ReadTo lets it take the rest up to
// the file's end; stopping it earlier leaves the rest untaken. Either way
// the file is not read after that, and the work on the pooled thread, which
// touches nothing more, ends on its own.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class FileFollower {
public:
    // `stopping` turns true when the owner stops the follower: a long piece
    // of work on one piece gives up when it sees that.
    using Take = std::function<void(int64_t offset, const char* data, size_t size, const std::atomic<bool>& stopping)>;

    FileFollower(const std::wstring& path, int64_t offset, Take take);
    ~FileFollower();
    FileFollower(const FileFollower&) = delete;
    FileFollower& operator=(const FileFollower&) = delete;

    // The writer's word that the file has grown to `length`: any thread,
    // any time. Until enough waits to be taken, the follower sleeps on.
    void Wrote(int64_t length);

    // Waits until the bytes before `length` are taken (or cannot be read),
    // or until `stop`, asked a few times a second, says so.
    void ReadTo(int64_t length, const std::function<bool()>& stop = {});

private:
    struct Shared;
    void Wait();

    std::shared_ptr<Shared> shared_;   // null when the file could not be opened
};
