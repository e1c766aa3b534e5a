#pragma once
// The download records a list shows. A long list reads them on a thread of
// its own (with a connection of its own), so that its window never waits
// for thousands of rows: each read is asked for with a number, read in the
// order asked, and handed over once the window, told by a posted message,
// takes it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CppSQLite3.h"

// Where a record stands in its list: newest insert time first, then the
// newest row.
struct ListPlace {
    int64_t time = 0;
    int64_t rowid = 0;
    bool Before(const ListPlace& other) const {
        return time != other.time ? time > other.time : rowid > other.rowid;
    }
};

// One record of the list queries (DownloadRecordStore), in their column order.
struct TaskRecord {
    std::wstring appName, version, downloadUrl, apkFileName, localFile, package, iconPath, otherInfo;
    int64_t fileSize = 0, downSize = 0;
    int state = 0;
    uint16_t id = 0;
    ListPlace place;
    explicit TaskRecord(CppSQLite3Query& rows);
};

class ListRecordReader {
public:
    struct Result {
        uint32_t number = 0;     // of the read asked for
        bool whole = false;      // the whole list, or one task's record
        bool first = false;      // the first rows of the whole list, the rest still to come
        uint16_t taskId = 0;
        std::vector<std::unique_ptr<TaskRecord>> records;   // newest first; a task's: none when not listed
    };

    // Reads the list of a kind (DownloadRecordStore::kActive or kFinished);
    // each result posts `message` to `window`. A whole list's first
    // `firstRows` come on their own first (the rest takes longer).
    ListRecordReader(int kind, HWND window, UINT message, size_t firstRows);
    // What is still being read is dropped.
    ~ListRecordReader();
    ListRecordReader(const ListRecordReader&) = delete;
    ListRecordReader& operator=(const ListRecordReader&) = delete;

    // Asks for the whole list, or for one task's record; returns the read's number.
    uint32_t ReadWhole();
    uint32_t ReadTask(uint16_t taskId);
    // The number the next read will get.
    uint32_t NextNumber() const { return m_next; }
    // The reads done so far, in the order asked.
    std::vector<Result> Take();

private:
    struct Queue;
    uint32_t Ask(bool whole, uint16_t taskId);
    int m_kind;
    size_t m_firstRows;
    HWND m_window;
    UINT m_message;
    uint32_t m_next = 1;
    std::shared_ptr<Queue> m_queue;
    std::vector<Result> m_fallback;   // read here when no thread could start   // shared with the thread, which starts with the first read
};
