#pragma once
// The download engine vossaline.dll: queues downloads by address, runs them
// through the outside download library or directly over HTTP, and reports
// progress and end to a FileDownloadEvent.
//
// All work and every callback runs on the thread that first called the
// engine; that thread must run a message loop. Callbacks must not throw:
// an exception cannot cross from the caller's module into the engine's.
#include <string>
#include <deque>

#ifdef VOSSALINE_EXPORTS
#define VOSSALINE_API __declspec(dllexport)
#else
#define VOSSALINE_API __declspec(dllimport)
#endif

enum FileDownloadRoute { kRouteLibrary = 0, kRouteDirect = 2 };

struct FileDownloadSetting {
    std::string url;          // ANSI code page
    std::string path;         // target file, ANSI code page; empty: the per-user folder (library)
                              // or kept in memory (direct route)
    int route = 0;            // 2: direct HTTP; anything else: the outside library
    int flagA = 0;
    int flagB = 0;
    int queueKey = 0;         // tasks are grouped in queues by this value
    int flagC = 1;
    int flagD = 0;
    int value = 0;            // handed back with every report
};

enum FileDownloadEventType { kEventProgress = 1, kEventFinished = 2, kEventFailed = 6 };

struct FileDownloadEventData {
    int queueKey = 0;
    unsigned char flag = 0;
    std::string url;
    std::string path;
    int total = 0;            // bytes; capped at INT_MAX
    int done = 0;
    float speed = 0;          // bytes per millisecond since the task started
    int type = 0;             // FileDownloadEventType
    std::string status;       // finished: the final file path, or the data of an in-memory
                              // direct task; failed: why
    int value = 0;
};

class FileDownloadEvent {
public:
    virtual void OnEvent(FileDownloadEventData* data) = 0;

protected:
    ~FileDownloadEvent() = default;
};

class VOSSALINE_API CFileDownloadManager {
public:
    static int DownloadFile(FileDownloadEvent* event, FileDownloadSetting* setting);
    static void DownloadFileEz(FileDownloadEvent* event, std::deque<std::string>* urls);
    static int CancelDownloadFile(const std::string& url);
    static int PauseDownloadFile(const std::string& url);
    static int ContinueDownloadFile(const std::string& url);
    static int Uninit();
    static const std::string& GetDownloadTempPath();
    static void PrepareDownloadLib(FileDownloadEvent* event);
    static bool HasDownloadLib();
    static void SetDownloadSpeedLimit(unsigned long kib);
    static void SetUploadSpeedLimit(unsigned long kib);
    static void SetMaxTaskLimit(unsigned long count);
};

// False until the first DownloadFile; the other operations do nothing before it.
extern "C" VOSSALINE_API bool bLoaded;
