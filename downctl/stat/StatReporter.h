#pragma once
// Usage reports of the emulator downloader: each report is one HTTP request
// "mg_stat.fcg?..." to the statistics host. Reports are queued and fetched
// by a worker thread, so callers never wait.
#include <windows.h>
#include <memory>
#include <string>

class CStatReporter {
public:
    // The program-wide reporter, with the settings beside this module and the program.
    static CStatReporter& Instance();

    // Settings from the two "QelConfig.ini" files given.
    CStatReporter(const std::wstring& libraryConfig, const std::wstring& programConfig);
    ~CStatReporter();
    CStatReporter(const CStatReporter&) = delete;
    CStatReporter& operator=(const CStatReporter&) = delete;

    // Queues one report when "stat" is 1; returns at once.
    void Report(const std::wstring& code, const std::wstring& extra);
    // The address Report fetches.
    std::wstring ReportAddress(const std::wstring& code, const std::wstring& extra) const;
    // Drops reports not yet fetched and lets the worker end. Never waits, so
    // it is safe while the library unloads.
    void Shutdown();

    const std::wstring& GetProVersion() const { return proVersion_; }
    const std::wstring& StatHost() const { return statHost_; }
    const std::wstring& Channel() const { return channel_; }
    bool Enabled() const { return enabled_; }

    struct Queue;

private:
    std::shared_ptr<Queue> queue_;
    std::wstring proVersion_, oriVersion_, adapter_, channel_, customize_, statHost_;
    bool enabled_ = false;
};
