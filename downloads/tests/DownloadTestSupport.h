#pragma once
// Shared set-up of the download tests: a fresh record file and download
// folder per test, the loopback server, the steps of the task model as they are taken.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "DownloadRequest.h"
#include "TestHttpServer.h"

using Code = DownloadProgressCode;

struct CapturedNote {
    uint16_t taskId;
    Code code;
    LPARAM value;
    std::wstring text;   // the path of Code::DL_START and Code::DL_DONE
};

// Made-up package bytes: a whole zip archive of noise.
std::string TestContent(size_t size, unsigned seed = 1);
std::string ReadWholeFile(const std::wstring& path);
void WriteWholeFile(const std::wstring& path, const std::string& content);
// The names of the files (not folders) in a folder, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// A plain picture of the given size, as the bytes of a file of that type ("image/png").
std::string MakePicture(int width, int height, const wchar_t* mime);
// Runs the calling thread's messages until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A message-only window of the test thread; from the first call on, it
    // records each download step of the task model in notes_.
    HWND NoteWindow();
    std::vector<Code> NoteCodes() const;
    const CapturedNote* FindNote(Code code) const;
    // Runs a request on this thread, its steps recorded.
    int RunRequest(CRWDownFile& request);
    int RunNewTask(uint16_t id, const std::wstring& url, const std::wstring& apkName,
                   const std::wstring& package = L"com.example.game");

    int StateOf(uint16_t id);
    std::string LocalFileOf(uint16_t id);
    int64_t DownSizeOf(uint16_t id);

    std::wstring folder_;     // this test's own folder
    std::wstring download_;   // folder_ + "download\"
    TestHttpServer server_;
    std::vector<CapturedNote> notes_;
    // Runs at each step (for checks at that moment, when the request runs on
    // this thread).
    std::function<void(const CapturedNote&)> onNote_;

private:
    void TakeNote(const CapturedNote& note);
    std::mutex pendingLock_;
    std::vector<CapturedNote> pending_;
    static LRESULT CALLBACK NoteProc(HWND, UINT, WPARAM, LPARAM);
    HWND window_ = nullptr;
    int watcher_ = 0;
};
