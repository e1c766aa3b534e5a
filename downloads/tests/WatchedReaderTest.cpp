#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ArrivalProbe.h"
#include "DownloadRequest.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"
#include "InternetHandle.h"
#include "WatchedReader.h"

namespace {

constexpr DWORD kFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_NO_UI;

class WatchedReaderTest : public DownloadTest {
protected:
    // The body of `path` copied into `file`; `copied` counts what was
    // written, `error_` keeps the copy's error.
    WatchedReader::Result Copy(const std::string& path, HANDLE file, int64_t& copied, DWORD stallLimitMs = 30000,
                               const std::function<void(int64_t)>& progress = nullptr) {
        InternetHandle session(InternetOpenW(L"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        WatchedReader reader(stallLimitMs, nullptr);
        InternetHandle response;
        EXPECT_EQ(reader.Open(session.Get(), server_.Url(path), L"", kFlags, response), WatchedReader::Result::Ok);
        WatchedReader::Result result = reader.CopyBody(response, file, nullptr, progress, copied);
        error_ = GetLastError();
        return result;
    }
    // The body of `path` copied into a new file: its result, the bytes
    // written and the seconds the copy took; `lastHalf` the seconds its last
    // half took, from when the first half was written.
    WatchedReader::Result CopyToFile(const std::string& path, int64_t size, int64_t& copied, double& seconds,
                                     DWORD stallLimitMs = 30000, double* lastHalf = nullptr) {
        HANDLE file = CreateFileW(Target().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD start = GetTickCount(), half = 0;
        auto progress = [&](int64_t written) {
            if (!half && written >= size / 2) half = GetTickCount();
        };
        WatchedReader::Result result = Copy(path, file, copied, stallLimitMs, progress);
        DWORD end = GetTickCount();
        seconds = (end - start) / 1000.0;
        if (lastHalf) *lastHalf = (end - half) / 1000.0;
        CloseHandle(file);
        return result;
    }
    std::wstring Target() const { return folder_ + L"copy.bin"; }
    DWORD error_ = 0;
};

} // namespace

// The body is read into one buffer while the other is written: every byte
// lands once and in order however the pieces fall, and a file that takes no
// write ends the copy with that error and nothing written.
TEST_F(WatchedReaderTest, TheBodyLandsWholeAndInOrderAndAFailedWriteEndsTheCopy) {
    const std::string body = TestContent(5 * 1024 * 1024 + 4321, 7);
    server_.AddFile("/body", body);
    std::wstring path = folder_ + L"body.bin";

    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    int64_t copied = 0;
    EXPECT_EQ(Copy("/body", file, copied), WatchedReader::Result::Ok);
    CloseHandle(file);
    EXPECT_EQ(copied, static_cast<int64_t>(body.size()));
    EXPECT_TRUE(ReadWholeFile(path) == body);

    file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    copied = -1;
    EXPECT_EQ(Copy("/body", file, copied), WatchedReader::Result::WriteFailed);
    EXPECT_EQ(error_, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(file);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(GetFileLength(path), 0);
}

// A write that takes nothing more and says no error (a full disk under Wine;
// here a pipe that nobody reads, whose buffer is full) is a full disk, never
// a stale error code.
TEST_F(WatchedReaderTest, AWriteThatTakesNothingMoreIsAFullDisk) {
    server_.AddFile("/body", TestContent(300 * 1024, 8));
    std::wstring name = L"\\\\.\\pipe\\korvessa-full-" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0,
                                   nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    HANDLE unread = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(unread, INVALID_HANDLE_VALUE);
    int64_t copied = -1;
    EXPECT_EQ(Copy("/body", pipe, copied), WatchedReader::Result::WriteFailed);
    EXPECT_EQ(error_, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(WriteFailure(error_), Code::DL_ERR_DISK_FULL);
    EXPECT_LE(copied, 4096);
    CloseHandle(unread);
    CloseHandle(pipe);
}

// The read size follows the link up again: a link that sent a little and
// then paused is read at full speed once it goes on (it was held at one
// gathered read a quarter second, 32 KB/s, for the rest of the copy: 5 MB
// took 160 s).
TEST_F(WatchedReaderTest, ALinkThatGoesOnAfterAPauseIsReadAtFullSpeed) {
    const std::string body = TestContent(5 * 1024 * 1024, 9);
    server_.AddFile("/paused", body, {.pauseAfter = 8 * 1024, .pauseMs = 1000});
    int64_t copied = 0;
    double seconds = 0;
    EXPECT_EQ(CopyToFile("/paused", body.size(), copied, seconds), WatchedReader::Result::Ok);
    EXPECT_EQ(copied, static_cast<int64_t>(body.size()));
    EXPECT_LT(seconds, 20.0);   // a fault bound: the held pace took 150 s
    EXPECT_TRUE(ReadWholeFile(Target()) == body);
}

// A slow link is read at its own rate, steady from the start or after a
// pause (which held it at a gathered read a quarter second, 32 KB/s): here
// the second half of each body, once the reads have settled to the link.
TEST_F(WatchedReaderTest, ASlowLinkIsReadAtItsRate) {
    constexpr int64_t kLink = 50 * 1024;
    const std::string body = TestContent(600 * 1024, 10);
    const struct { const char* path; HttpBehavior link; } cases[] = {
        {"/steady", {.bytesPerSecond = kLink}},
        {"/paused", {.bytesPerSecond = kLink, .pauseAfter = 8 * 1024, .pauseMs = 1000}},
    };
    for (const auto& c : cases) {
        server_.AddFile(c.path, body, c.link);
        int64_t copied = 0;
        double seconds = 0, lastHalf = 0;
        EXPECT_EQ(CopyToFile(c.path, body.size(), copied, seconds, 30000, &lastHalf), WatchedReader::Result::Ok);
        EXPECT_TRUE(ReadWholeFile(Target()) == body) << c.path;
        double linkSeconds = double(body.size() - body.size() / 2) / kLink;
        EXPECT_GE(linkSeconds / lastHalf, 0.8) << c.path << ": " << lastHalf << " s for " << linkSeconds << " s of the link";
    }
}

// A fast first megabyte, then a trickle into the read that waits for the
// rest (a few bytes every 50 ms, slower than a kilobyte a stall limit): the
// copy goes on to the end, never given up.
TEST_F(WatchedReaderTest, BytesTricklingIntoAWaitingReadKeepTheCopyAlive) {
    const std::string body = TestContent(1024 * 1024 + 600, 11);
    server_.AddFile("/trickle", body, {.bytesPerSecond = 100, .burstBytes = 1024 * 1024});
    int64_t copied = 0;
    double seconds = 0;
    EXPECT_EQ(CopyToFile("/trickle", body.size(), copied, seconds, 2000), WatchedReader::Result::Ok);
    EXPECT_EQ(copied, static_cast<int64_t>(body.size()));
    EXPECT_TRUE(ReadWholeFile(Target()) == body);
    EXPECT_EQ(server_.RequestsFor("/trickle").size(), 1u);
}

// A link that goes silent in the middle of a large read: the copy is given
// up, and every byte that read held is written (the next attempt asks for
// the rest only).
TEST_F(WatchedReaderTest, AGiveUpKeepsTheBytesTheWaitingReadHeld) {
    const std::string body = TestContent(3 * 1024 * 1024, 12);
    const int64_t silentAt = 2 * 1024 * 1024 + 12345;
    server_.AddFile("/silent", body, {.stallAfter = silentAt});
    int64_t copied = 0;
    double seconds = 0;
    EXPECT_EQ(CopyToFile("/silent", body.size(), copied, seconds, 1500), WatchedReader::Result::Stalled);
    EXPECT_EQ(copied, silentAt);
    EXPECT_TRUE(ReadWholeFile(Target()) == body.substr(0, static_cast<size_t>(silentAt)));
}

// Each byte that lands in a waiting read shows, whatever its value: here
// bytes equal to what the buffer held before the read, one at a time.
TEST(ArrivalProbeTest, EveryByteArrivingIsSeen) {
    for (char value : {'\0', '\xff', 'P'}) {
        std::vector<char> buffer(256 * 1024, value);
        ArrivalProbe probe;
        probe.Arm(buffer.data(), static_cast<DWORD>(buffer.size()));
        uint64_t seen = probe.Activity();
        int unseen = 0, longestUnseen = 0;
        for (size_t at = 0; at < 8192; ++at) {
            buffer[at] = value;
            uint64_t now = probe.Activity();
            unseen = now == seen ? unseen + 1 : 0;
            longestUnseen = std::max(longestUnseen, unseen);
            seen = now;
        }
        EXPECT_LT(longestUnseen, 8) << int(value);
        probe.Disarm();
    }
}
