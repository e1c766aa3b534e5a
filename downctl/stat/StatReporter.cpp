#include "StatReporter.h"

#include <urlmon.h>

#include <atomic>
#include <vector>

#include "Lock.h"
#include "StatValues.h"

struct CStatReporter::Queue {
    CriticalSection lock;
    std::vector<std::wstring> addresses;
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stopping{false};
    HMODULE module = nullptr;  // keeps this code mapped while the worker runs
    ~Queue() { CloseHandle(wake); }
};

namespace {

DWORD WINAPI ReportWorker(void* param) {
    auto* holder = static_cast<std::shared_ptr<CStatReporter::Queue>*>(param);
    HMODULE module = (*holder)->module;
    {
        std::shared_ptr<CStatReporter::Queue> queue = std::move(*holder);
        delete holder;
        while (WaitForSingleObject(queue->wake, INFINITE) == WAIT_OBJECT_0 && !queue->stopping) {
            std::vector<std::wstring> batch;
            {
                LockGuard guard(queue->lock);
                batch.swap(queue->addresses);
            }
            for (const auto& address : batch) {
                if (queue->stopping) break;
                wchar_t file[MAX_PATH] = {};
                // A failed report is not retried; the server's answer is not used.
                URLDownloadToCacheFileW(nullptr, address.c_str(), file, MAX_PATH, 0, nullptr);
            }
        }
    }
    FreeLibraryAndExitThread(module, 0);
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
    proVersion_ = ReadConfigText(libraryConfig, L"ProVersion", L"1.0.0.0", 63);
    oriVersion_ = ReadConfigText(libraryConfig, L"OriVersion", L"1.0.0.0", 63);
    adapter_ = GetAdapterAddress();
    channel_ = GetChannel(programConfig);
    customize_ = ReadConfigText(libraryConfig, L"Customize", L"ZE_ZUDA", 259);
    enabled_ = GetPrivateProfileIntW(L"Setting", L"stat", 1, libraryConfig.c_str()) == 1;
    statHost_ = GetStatHost(libraryConfig);

    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReportWorker),
                           &queue_->module)) {
        auto* holder = new std::shared_ptr<Queue>(queue_);
        HANDLE thread = CreateThread(nullptr, 0, ReportWorker, holder, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            delete holder;
            FreeLibrary(queue_->module);
            enabled_ = false;
        }
    }
}

CStatReporter::~CStatReporter() { Shutdown(); }

void CStatReporter::Shutdown() {
    queue_->stopping = true;
    {
        LockGuard guard(queue_->lock);
        queue_->addresses.clear();
    }
    SetEvent(queue_->wake);
}

std::wstring CStatReporter::ReportAddress(const std::wstring& code, const std::wstring& extra) const {
    std::string encoded = UrlEncode(Utf16ToUtf8(extra));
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
