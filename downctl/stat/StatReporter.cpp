/*
 * Queues report addresses built from settings that are read once at construction; a worker thread
 * fetches them through the URL cache. The Queue is held by a shared_ptr that both the reporter and
 * the worker's lambda own, so it stays valid for as long as the worker holds its copy. Report
 * appends an address under the lock and signals the auto-reset event. The worker swaps the whole
 * list out under the lock and fetches the addresses outside it. Shutdown sets stopping, clears the
 * list and signals, so the worker wakes and ends without being waited for.
 */
#include "StatReporter.h"

#include <urlmon.h>

#include <atomic>
#include <vector>

#include "Lock.h"
#include "PinnedThread.h"
#include "StatValues.h"
#include "TextConvert.h"

struct CStatReporter::Queue {
    CriticalSection lock;
    std::vector<std::wstring> addresses;
    // Auto-reset: several Reports before the worker wakes give one wake-up, and the swap then
    // takes all their addresses at once.
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stopping{false};
    ~Queue() { CloseHandle(wake); }
};

namespace {

void ReportWorker(CStatReporter::Queue& queue) {
    // stopping is checked after every wake, so the SetEvent in Shutdown ends the loop.
    while (WaitForSingleObject(queue.wake, INFINITE) == WAIT_OBJECT_0 && !queue.stopping) {
        std::vector<std::wstring> batch;
        {
            LockGuard guard(queue.lock);
            // Swapping under the lock keeps Report from blocking while fetches run.
            batch.swap(queue.addresses);
        }
        for (const auto& address : batch) {
            // Lets Shutdown cut a batch short between two fetches.
            if (queue.stopping) break;
            wchar_t file[MAX_PATH] = {};
            // A failed report is not retried; the server's answer is not used.
            URLDownloadToCacheFileW(nullptr, address.c_str(), file, MAX_PATH, 0, nullptr);
        }
    }
}

}  // namespace

CStatReporter& CStatReporter::Instance() {
    // Never destroyed: a static destructor would run while the library
    // unloads, where the worker must not be waited for.
    static CStatReporter* reporter = new CStatReporter(LibraryConfigPath(), ProgramConfigPath());
    return *reporter;
}

CStatReporter::CStatReporter(const std::wstring& libraryConfig, const std::wstring& programConfig)
    : queue_(std::make_shared<Queue>()) {
    // Versions are capped at 63 characters and the customisation at 259.
    proVersion_ = ReadConfigText(libraryConfig, L"ProVersion", L"1.0.0.0", 63);
    oriVersion_ = ReadConfigText(libraryConfig, L"OriVersion", L"1.0.0.0", 63);
    adapter_ = GetAdapterAddress();
    channel_ = GetChannel(programConfig);
    customize_ = ReadConfigText(libraryConfig, L"Customize", L"ZE_ZUDA", 259);
    // Only the exact value 1 enables reporting; 0 or 2 both disable it.
    enabled_ = GetPrivateProfileIntW(L"Setting", L"stat", 1, libraryConfig.c_str()) == 1;
    statHost_ = GetStatHost(libraryConfig);

    // The lambda owns its own copy of the shared_ptr. The thread handle is closed at once and
    // never joined; if the thread cannot start, reporting is disabled so nothing is queued that no
    // one would fetch.
    HANDLE thread = StartPinnedThread([queue = queue_] { ReportWorker(*queue); });
    if (thread)
        CloseHandle(thread);
    else
        enabled_ = false;
}

CStatReporter::~CStatReporter() { Shutdown(); }

void CStatReporter::Shutdown() {
    // Set first, so later Report calls return at once and the woken worker leaves its loop.
    queue_->stopping = true;
    {
        LockGuard guard(queue_->lock);
        queue_->addresses.clear();
    }
    SetEvent(queue_->wake);
}

std::wstring CStatReporter::ReportAddress(const std::wstring& code, const std::wstring& extra) const {
    // extra is appended with no separator of its own, so it must bring its own "&key=". UrlEncode
    // keeps "&" and "=", so "&u4=75" arrives unchanged. The encoded text is plain ASCII, so
    // widening it char by char is exact.
    std::string encoded = UrlEncode(WideToUtf8(extra));
    return L"http://" + statHost_ + L"/mg_stat.fcg?u=" + code + L"&u1=" + proVersion_ + L"&u2=" + adapter_ +
           L"&u3=" + channel_ + L"&uv=" + oriVersion_ + L"&uc=" + customize_ +
           std::wstring(encoded.begin(), encoded.end());
}

void CStatReporter::Report(const std::wstring& code, const std::wstring& extra) {
    if (!enabled_ || queue_->stopping) return;
    LockGuard guard(queue_->lock);
    queue_->addresses.push_back(ReportAddress(code, extra));
    SetEvent(queue_->wake);
}
