#pragma once
// Trace lines of the worker pool: the program's only log, written to the
// debugger output.
#include <cstdint>
#include <string>

namespace TP {

class Logger {
public:
    virtual ~Logger() = default;
    virtual void LogError(const std::wstring& line);
    virtual void LogInfo(const std::wstring& line);

    // Build the trace line for the pool's active count and hand it on.
    void LogError(uint16_t activeCount, const std::wstring& message);
    void LogInfo(uint16_t activeCount, const std::wstring& message);

    // "##TP## [TID=<8 digits>] [ACTIVE REQUEST=<4>] [LAST ERROR=<4>] <message>]"
    static void FormatLine(uint16_t activeCount, std::wstring& message);

private:
    void Log(void (Logger::*write)(const std::wstring&), uint16_t activeCount,
             const std::wstring& message);
};

} // namespace TP

class OutputLogger : public TP::Logger {
public:
    void LogError(const std::wstring& line) override;
    void LogInfo(const std::wstring& line) override;
    using TP::Logger::LogError;
    using TP::Logger::LogInfo;
};
