// dbgrun <program> [arguments...]
// Runs the program under the debug API and prints every debug string it
// writes (OutputDebugString A or W) as one UTF-8 line on stdout. Exits with
// the program's exit code. Under Wine this is the way to read the program's
// log lines.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The command line after our own program name, unchanged.
const wchar_t* ChildCommandLine() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {}
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

void PrintLine(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), utf8.data(), n, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reads the child's text up to its terminating zero, at most `limit` units.
// The event's length field holds only 16 bits of the length, so the text
// itself tells where it ends; it is read a page at a time, because one read
// that runs past the child's last readable page returns nothing.
template <typename Char>
std::basic_string<Char> ReadUntilZero(HANDLE process, const void* address, size_t limit) {
    constexpr size_t kPage = 4096;
    std::basic_string<Char> text;
    auto at = reinterpret_cast<uintptr_t>(address);
    while (text.size() < limit) {
        size_t bytes = kPage - at % kPage;   // up to the end of this page
        if (bytes < sizeof(Char)) bytes = sizeof(Char);
        std::vector<Char> piece(bytes / sizeof(Char));
        SIZE_T got = 0;
        if (!ReadProcessMemory(process, reinterpret_cast<const void*>(at), piece.data(),
                               piece.size() * sizeof(Char), &got) || got == 0)
            break;
        size_t units = got / sizeof(Char);
        for (size_t i = 0; i < units; ++i) {
            if (piece[i] == Char(0)) return text;
            text += piece[i];
        }
        at += units * sizeof(Char);
    }
    return text;
}

std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    constexpr size_t kLimit = 16 * 1024 * 1024;
    if (info.fUnicode) return ReadUntilZero<wchar_t>(process, info.lpDebugStringData, kLimit);
    std::string narrow = ReadUntilZero<char>(process, info.lpDebugStringData, kLimit);
    int n = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), (int)narrow.size(), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), (int)narrow.size(), text.data(), n);
    return text;
}

} // namespace

int main() {
    std::wstring commandLine = ChildCommandLine();
    if (commandLine.empty()) {
        std::fprintf(stderr, "usage: dbgrun <program> [arguments...]\n");
        return 2;
    }
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "dbgrun: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    HANDLE process = pi.hProcess;
    DWORD exitCode = 1;
    for (bool running = true; running;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, INFINITE)) break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            PrintLine(ReadDebugString(process, event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            running = false;
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(pi.hThread);
    CloseHandle(process);
    return (int)exitCode;
}
