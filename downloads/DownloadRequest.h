#pragma once
// One download of one package over HTTP(S), run on the worker pool: creates
// or reloads the task's record, fills "<final path>.df!" (resuming from what
// it already holds, only while the server's file is still the same one),
// writes each step to the task model, stops at a pause request in every
// state, and gives the file its final name once it is complete and is a
// package.
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <functional>
#include <string>

#include "BlockCrcs.h"
#include "DownloadProgress.h"
#include "InflatedEntries.h"
#include "InternetHandle.h"
#include "ThreadPool.h"
#include "WatchedReader.h"
#include "ZipArchive.h"

// A download that receives nothing for this long (30 s unless a test
// shortens it; 0 restores it) resumes as after a broken connection.
void SetDownloadStallLimitForTests(DWORD limitMs);

// The failure a write of the package's bytes ended with: a full disk says
// so (the user can make room and go on), any other error is a file error.
DownloadProgressCode WriteFailure(DWORD error);

// The six fields of a store link, as the page handed them over.
struct DownloadTaskInfo {
    std::wstring iconUrl;
    std::wstring downloadUrl;
    std::wstring apkFileName;
    std::wstring appName;
    std::wstring versionName;
    std::wstring packageName;
};

class CRWDownFile : public TP::AbstractRequest {
public:
    // A new task (info given) inserts its record; a resumed one reads it.
    CRWDownFile(const DownloadTaskInfo* info, uint16_t taskId, bool newTask);
    ~CRWDownFile() override;

    // Posted (message, 0, this) when Execute has finished with the request;
    // the receiver owns it from then on.
    void SetEndTarget(HWND window, UINT message);

    // The record this new task replaced (same package): its file, the
    // partial file the new task continues (whose size the new record keeps
    // meanwhile) or a package. The new task takes that package's name when
    // it lies in the download folder, and replaces it once whole.
    void SetReplacedRecord(const std::wstring& localFile, int64_t fileSize);

    int Execute() override;   // 0 when the file was completed

    uint16_t TaskId() const { return taskId_; }
    bool Completed() const { return completed_; }
    const std::wstring& FinalPath() const { return finalPath_; }

    // The package file name of a page's or link's name: a safe name that
    // ends in ".apk" (the package name's when the name gives none).
    static std::wstring PackageFileName(const std::wstring& apkFileName, const std::wstring& packageName);

private:
    enum class Step { Done, Retry, Stop };

    void Notify(DownloadProgressCode code, int64_t value = 0, const std::wstring& path = {});
    void CloseFile();
    void DropEmptyPartialFile();
    void Fail(DownloadProgressCode code);
    bool RecordPaused();   // false when the record could not be written
    bool GiveBackRoom();
    Step Pause();
    bool PrepareNewTask();
    bool PrepareResumedTask();
    bool Run();
    bool Attempts(HINTERNET session);
    ZipCheck CheckPackage();
    void TellChecking();   // once per body checked
    bool OpenPartialFile();
    bool WaitBeforeRetry(int fruitless);
    Step Transfer(HINTERNET session, bool& progressed);
    Step Open(WatchedReader& reader, HINTERNET session, const std::wstring& headers, InternetHandle& response);
    void RecordDownloading();
    void RecordSize(int64_t size);
    WatchedReader::Result Receive(WatchedReader& reader, InternetHandle& response, HANDLE file,
                                  const std::wstring& path, int64_t start, int64_t total, int64_t& copied,
                                  BlockCrcs& seen, InflatedEntries& inflated, const std::function<void()>& meanwhile,
                                  bool fresh);
    Step AfterBody(WatchedReader::Result result, int64_t have, int64_t total);
    Step ReceiveFresh(WatchedReader& reader, InternetHandle& response, int64_t total, bool& progressed,
                      const std::function<void()>& meanwhile);
    bool Finish();
    int64_t PartialLength() const;

    uint16_t taskId_;
    bool newTask_;
    DownloadTaskInfo info_;
    HWND endWindow_ = nullptr;
    UINT endMessage_ = 0;
    std::wstring url_;
    std::wstring tempPath_;
    std::wstring finalPath_;
    std::wstring replacedFile_;
    std::wstring replacedPackage_;   // what replacedFile_ is or becomes
    int64_t replacedSize_ = 0;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    int lastPercent_ = -1;
    int attempts_ = 0;          // responses asked for so far
    bool wholeAgain_ = false;   // the next response is asked for whole (no Range)
    bool completed_ = false;
    bool recordDownloading_ = false;   // this request has set the record downloading
    bool checkingTold_ = false;        // the lists were told the body is checked
    // Of the partial file, as this request wrote it: the check reads only the rest.
    BlockCrcs seen_;
    InflatedEntries inflated_;
};
