/*
 * Reads the task records of one download list off the window's thread and hands the results back
 * by posted message. Each ReadWhole or ReadTask gets a number and joins a queue that a pinned
 * thread, started on the first request, drains with its own record-store connection. Finished
 * results collect under the queue's lock and the window picks them up with Take after the message.
 * A whole list also sends an early copy of its first rows, and when no thread can start the read
 * runs on the caller's thread instead.
 */
#include "ListRecordReader.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "DownloadRecordStore.h"
#include "PinnedThread.h"
#include "TextConvert.h"

// The column positions are fixed, so they must match the order in which the store's list and find
// queries select their fields.
TaskRecord::TaskRecord(CppSQLite3Query& rows)
    : appName(Utf8ToWide(rows.getStringField(0))), version(Utf8ToWide(rows.getStringField(1))),
      downloadUrl(Utf8ToWide(rows.getStringField(5))), apkFileName(Utf8ToWide(rows.getStringField(6))),
      localFile(Utf8ToWide(rows.getStringField(8))), package(Utf8ToWide(rows.getStringField(9))),
      iconPath(Utf8ToWide(rows.getStringField(10))), otherInfo(Utf8ToWide(rows.getStringField(11))),
      fileSize(rows.getInt64Field(2)), downSize(rows.getInt64Field(7)), state(rows.getIntField(3)),
      id(static_cast<uint16_t>(rows.getIntField(4))), place{rows.getInt64Field(12), rows.getInt64Field(13)} {}

// Shared by the reader and its thread; the thread holds its own reference, so the queue outlives a
// destroyed reader until that thread ends.
struct ListRecordReader::Queue {
    std::mutex lock;
    std::condition_variable asked;
    std::deque<Result> waiting;   // asked for, not read yet
    std::vector<Result> done;
    // Set by the destructor: the thread stops at its next wake-up and results not yet handed are
    // dropped.
    bool abandoned = false;
};

namespace {

// `first` is handed the first rows of a whole list as soon as they are read.
void Read(DownloadRecordStore& store, int kind, ListRecordReader::Result& result, size_t firstRows,
          const std::function<void(ListRecordReader::Result)>& first) {
    try {
        CppSQLite3Query rows;
        if (result.whole) {
            int count = 0;
            store.List(kind, count, rows);
            // A negative count reserves nothing.
            result.records.reserve(static_cast<size_t>(count > 0 ? count : 0));
        } else if (!store.FindTask(result.taskId, kind, rows)) {
            // A task that is not found leaves the result empty; it is still handed back under its
            // number.
            return;
        }
        for (; !rows.eof(); rows.nextRow()) {
            result.records.push_back(std::make_unique<TaskRecord>(rows));
            // Fires once, exactly when the row count reaches firstRows, with a copy of those rows
            // under the same number; a firstRows of 0 never matches because the first push makes
            // the size 1.
            if (result.whole && result.records.size() == firstRows && first) {
                ListRecordReader::Result part{result.number, true, true, 0, {}};
                for (const auto& record : result.records) part.records.push_back(std::make_unique<TaskRecord>(*record));
                first(std::move(part));
            }
        }
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());   // unreadable records read as none
    }
}

} // namespace

ListRecordReader::ListRecordReader(int kind, HWND window, UINT message, size_t firstRows)
    : m_kind(kind), m_firstRows(firstRows), m_window(window), m_message(message) {}

ListRecordReader::~ListRecordReader() {
    if (!m_queue) return;
    // There is no join: the flag and the wake-up are enough for the thread to return on its own.
    std::lock_guard<std::mutex> hold(m_queue->lock);
    m_queue->abandoned = true;
    m_queue->asked.notify_all();
}

uint32_t ListRecordReader::ReadWhole() { return Ask(true, 0); }
uint32_t ListRecordReader::ReadTask(uint16_t taskId) { return Ask(false, taskId); }

uint32_t ListRecordReader::Ask(bool whole, uint16_t taskId) {
    Result result;
    // Numbers rise by one per request, so the caller can match a result to its request.
    result.number = m_next++;
    result.whole = whole;
    result.taskId = taskId;
    if (!m_queue) {
        auto queue = std::make_shared<Queue>();
        HANDLE thread = StartPinnedThread([queue, kind = m_kind, first = m_firstRows, window = m_window,
                                           message = m_message] {
            DownloadRecordStore store;   // a connection of its own: the window's is never kept waiting
            auto hand = [&](Result result) {
                std::lock_guard<std::mutex> hold(queue->lock);
                // Under the lock, so once the destructor has set the flag no further result or
                // message reaches the window.
                if (queue->abandoned) return;
                queue->done.push_back(std::move(result));
                ::PostMessageW(window, message, 0, 0);
            };
            for (;;) {
                Result next;
                {
                    std::unique_lock<std::mutex> hold(queue->lock);
                    queue->asked.wait(hold, [&] { return queue->abandoned || !queue->waiting.empty(); });
                    // Abandonment wins over requests still waiting.
                    if (queue->abandoned) return;
                    next = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                }
                Read(store, kind, next, first, hand);
                hand(std::move(next));
            }
        });
        // Without a thread the read is done at once with the window's connection and without early
        // rows; the result still arrives by a posted message, as it would from the thread.
        if (!thread) {   // no thread: read here
            Read(g_downloadRecordStore, m_kind, result, 0, nullptr);
            m_fallback.push_back(std::move(result));
            ::PostMessageW(m_window, m_message, 0, 0);
            return m_next - 1;
        }
        ::CloseHandle(thread);
        m_queue = std::move(queue);
    }
    std::lock_guard<std::mutex> hold(m_queue->lock);
    m_queue->waiting.push_back(std::move(result));
    m_queue->asked.notify_one();
    return m_next - 1;
}

std::vector<ListRecordReader::Result> ListRecordReader::Take() {
    // Fallback results come first, then those of the thread, in the order they finished.
    std::vector<Result> done = std::move(m_fallback);
    // A moved-from vector is not guaranteed empty, so it is cleared explicitly.
    m_fallback.clear();
    if (m_queue) {
        std::lock_guard<std::mutex> hold(m_queue->lock);
        for (Result& result : m_queue->done) done.push_back(std::move(result));
        m_queue->done.clear();
    }
    return done;
}
