#include "Logger.h"
#include <windows.h>
#include <cwchar>

namespace TP {

void Logger::LogError(const std::wstring& line) { OutputDebugStringW(line.c_str()); }
void Logger::LogInfo(const std::wstring& line) { OutputDebugStringW(line.c_str()); }

void Logger::FormatLine(uint16_t activeCount, std::wstring& message) {
    DWORD lastError = GetLastError();   // first: anything below may change it
    wchar_t head[96];
    swprintf(head, 96, L"##TP## [TID=%08lu] [ACTIVE REQUEST=%04u] [LAST ERROR=%04lu] ",
             (unsigned long)GetCurrentThreadId(), (unsigned)activeCount, (unsigned long)lastError);
    message = head + message + L"]";
    SetLastError(lastError);
}

// Logging leaves the thread's last error as it found it, so a caller's next
// line still reports the error that mattered.
void Logger::Log(void (Logger::*write)(const std::wstring&), uint16_t activeCount,
                 const std::wstring& message) {
    DWORD lastError = GetLastError();
    std::wstring line = message;
    FormatLine(activeCount, line);
    (this->*write)(line);
    SetLastError(lastError);
}

void Logger::LogError(uint16_t activeCount, const std::wstring& message) {
    Log(&Logger::LogError, activeCount, message);
}

void Logger::LogInfo(uint16_t activeCount, const std::wstring& message) {
    Log(&Logger::LogInfo, activeCount, message);
}

} // namespace TP

void OutputLogger::LogError(const std::wstring& line) { OutputDebugStringW(line.c_str()); }
void OutputLogger::LogInfo(const std::wstring& line) { OutputDebugStringW(line.c_str()); }
