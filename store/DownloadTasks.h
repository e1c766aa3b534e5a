#pragma once
// The program's download tasks: the queued and running requests (at most
// ten), task ids, the folders packages and icons go to, the repair of the
// records at start and exit, and the hook that runs when a package is there.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DownloadProgress.h"

class CRWDownFile;

constexpr size_t kMaxActiveDownloads = 10;

extern std::wstring DownloadFolderPath;   // program folder + "download\"
std::wstring IconFolderPath();            // program folder + "tools\icon\"
bool EnsureDownloadFolders();
// The download folder exists (made when missing) and takes a new file.
bool DownloadFolderWritable();

// Start-up and exit: folders, and records left downloading come back paused,
// those left installing come back as install failed.
void StartDownloadManager();
void StopDownloadManager();

// Queued and running requests, oldest first. User-interface thread only.
extern std::vector<CRWDownFile*> g_activeRequests;
extern HWND g_activeListWnd;
extern HWND g_finishedListWnd;
// Page type of the store page being shown; the page host keeps it current.
extern int g_currentStorePageType;

// A task id that is neither 0, nor a record's, nor an active request's;
// 0 when every id is taken. User-interface thread.
uint16_t NewTaskId();

// Sets the request's notes to the active list, posts it to the pool and
// lists it; the manager frees it once it has run. False when the pool
// refuses it (the request is then not listed).
bool QueueDownloadRequest(CRWDownFile* request);
// Continues a paused task from its record. False at the limit of ten, when
// the task already runs, or when the pool refuses.
bool ResumeDownloadTask(uint16_t taskId);
CRWDownFile* FindActiveRequest(uint16_t taskId);

// Runs on the user-interface thread after a package has been completed,
// renamed to its final path and recorded as downloaded (state 2).
using DownloadFinishedHandler = std::function<void(uint16_t taskId, const std::wstring& finalPath)>;
void SetDownloadFinishedHandler(DownloadFinishedHandler handler);

// Why a task stopped, when a failure stopped it: kept for the life of the
// program (the records have no place for it) so that the lists show the
// reason after a reload too. A task that runs again forgets it. Any thread.
void RememberTaskFailure(uint16_t taskId, DownloadProgressCode code);
void ForgetTaskFailure(uint16_t taskId);
std::optional<DownloadProgressCode> TaskFailure(uint16_t taskId);
