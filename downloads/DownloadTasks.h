#pragma once
// The program's download tasks: the one call that starts a download, the
// queued and running requests (at most ten), task ids, the repair of the
// records at start and exit, and the hook that runs when a package is there.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DownloadFolders.h"
#include "DownloadProgress.h"
#include "DownloadRequest.h"
#include "DownloadTaskModel.h"

constexpr size_t kMaxActiveDownloads = 10;

// Starts a download task from the six fields of a store link: at most ten
// run at once, the download folder must take files, an older task of the
// same package gives way, and the task remembers the store page it came
// from. Refusals are told in a box owned by `owner` (may be null); false
// then, or when the task could not be queued. User-interface thread.
bool StartDownload(const DownloadTaskInfo& info, HWND owner);

// How the download boxes are shown (MessageBoxW unless the program or a test
// sets another).
extern int (WINAPI* g_downloadMessageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Start-up and exit: folders, and records left downloading come back paused,
// those left installing come back as install failed. At start only what an
// earlier run left, whenever it runs: a task this run has taken up (a link
// handed over before) keeps its record and files. A package that a killed
// download had already moved to its final name is checked on a worker (its
// row says so, IsCheckingLeftPackage) and then recorded as downloaded, or
// removed and its task paused. User-interface thread.
void StartDownloadManager();
void StopDownloadManager();
bool IsCheckingLeftPackage(uint16_t taskId);

// Queued and running requests, oldest first. User-interface thread only.
extern std::vector<CRWDownFile*> g_activeRequests;
// Page type of the store page being shown; the page host keeps it current.
extern int g_currentStorePageType;

// A task id that is neither 0, nor a record's, nor an active request's;
// 0 when every id is taken. User-interface thread.
uint16_t NewTaskId();

// Posts the request to the pool and lists it; the manager frees it once it
// has run. False when the pool refuses it (the request is then not listed).
bool QueueDownloadRequest(CRWDownFile* request);
// Continues a paused task from its record. False at the limit of ten, when
// the task already runs, or when the pool refuses.
bool ResumeDownloadTask(uint16_t taskId);
CRWDownFile* FindActiveRequest(uint16_t taskId);

// Runs on the user-interface thread after a package has been completed,
// renamed to its final path and recorded as downloaded (state 2), once the
// note that told the lists has been handled. The program sets it at start
// (InstallEachFinishedDownload); tests may set their own.
using DownloadFinishedHandler = std::function<void(uint16_t taskId, const std::wstring& finalPath)>;
void SetDownloadFinishedHandler(DownloadFinishedHandler handler);
// A package recorded as downloaded by other means (a local package added to
// the lists) finishes the same way: the handler runs for it later, with the
// recorded path. User-interface thread.
void PostDownloadFinished(uint16_t taskId);
