#pragma once
// The interface the engine expects of the outside download library
// download_interface.dll. The real library's interface is its maker's and
// is not available here; this is our own, and the test suite's double
// implements it. All functions are found by name and use the C calling
// convention; strings are UTF-16.
//
//   int  init(void)                          1 when ready
//   void uninit(void)                        stops every task
//   int  create_new_task(const wchar_t* url, const wchar_t* folder,
//                        const wchar_t* fileName, int* taskId)      1 on success
//   int  create_continued_task(same)         as above, continuing the partial file
//   int  is_tempfile_exist(const wchar_t* folder, const wchar_t* fileName)
//                                            1 when a partial file is kept
//   int  start_task(int taskId)              1 on success
//   int  stop_task(int taskId)               stops; the partial file stays
//   int  delete_task(int taskId)             forgets the task; the partial file stays
//   int  query_task_info(int taskId, DownloadTaskInfo* info)        1 on success
//   int  get_failure_detail(int taskId, wchar_t* text, int chars)   1 on success
//   int  set_speed_limit(int kib), int cancel_speed_limit(void),
//   int  set_upload_speed_limit(int kib, int kibAgain)
#include <cstdint>

enum DownloadTaskState {
    kLibTaskWaiting = 0,
    kLibTaskRunning = 1,
    kLibTaskFinished = 11,
    kLibTaskFailed = 12,
};

struct DownloadTaskInfo {
    int32_t state;
    int64_t total;          // 0 while unknown
    int64_t done;
    wchar_t fileName[260];  // the finished file's name
};

extern "C" {
using DlInitFn = int(__cdecl*)();
using DlUninitFn = void(__cdecl*)();
using DlCreateTaskFn = int(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, int*);
using DlTaskFn = int(__cdecl*)(int);
using DlQueryFn = int(__cdecl*)(int, DownloadTaskInfo*);
using DlFailureFn = int(__cdecl*)(int, wchar_t*, int);
using DlSpeedFn = int(__cdecl*)(int);
using DlTempFileFn = int(__cdecl*)(const wchar_t*, const wchar_t*);
using DlCancelSpeedFn = int(__cdecl*)();
using DlUploadSpeedFn = int(__cdecl*)(int, int);
}
