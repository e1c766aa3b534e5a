#include <windows.h>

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
    WatchedReader::Result Copy(const std::string& path, HANDLE file, int64_t& copied) {
        InternetHandle session(InternetOpenW(L"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        WatchedReader reader(30000, nullptr);
        InternetHandle response;
        EXPECT_EQ(reader.Open(session.Get(), server_.Url(path), L"", kFlags, response), WatchedReader::Result::Ok);
        WatchedReader::Result result = reader.CopyBody(response, file, nullptr, nullptr, copied);
        error_ = GetLastError();
        return result;
    }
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
