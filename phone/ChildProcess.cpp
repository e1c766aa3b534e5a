#include "ChildProcess.h"
#include <atomic>
#include <memory>
#include "Lock.h"
#include "SysCompat.h"

namespace {

// How long output may still arrive after the child has ended. Covers a pipe
// drained late; a daemon holding the pipe gets no more than this.
constexpr DWORD kDrainAfterExitMs = 1000;
constexpr DWORD kPieceBytes = 10000;

// Handles are made inheritable only inside this lock and closed before it is
// left, so a child started by another thread can never pick them up.
CriticalSection g_spawnLock;
std::atomic<unsigned> g_pipeCounter{0};

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE value) : h(value == INVALID_HANDLE_VALUE ? nullptr : value) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void Close() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    explicit operator bool() const { return h != nullptr; }
};

// A pipe whose read end supports overlapped reads (so reading can time out)
// and whose write end is not inheritable yet.
bool CreateOutputPipe(Handle& readEnd, Handle& writeEnd) {
    wchar_t name[96];
    wsprintfW(name, L"\\\\.\\pipe\\korvessa-child-%lu-%u", GetCurrentProcessId(),
              g_pipeCounter.fetch_add(1));
    readEnd.h = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 64 * 1024, 0, nullptr);
    if (readEnd.h == INVALID_HANDLE_VALUE) {
        readEnd.h = nullptr;
        return false;
    }
    writeEnd.h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writeEnd.h == INVALID_HANDLE_VALUE) writeEnd.h = nullptr;
    return bool(writeEnd);
}

// Starts the child with `stdOut` as its standard output and error (or with no
// redirection when null). Where the system supports it, the child inherits
// that handle alone; the lock covers the rest.
bool Spawn(const std::wstring& commandLine, HANDLE stdOut, PROCESS_INFORMATION& pi) {
    std::wstring line = commandLine;   // CreateProcessW may write into it
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;

    LockGuard guard(g_spawnLock);
    if (!stdOut)
        return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                              &pi) != FALSE;
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdOutput = stdOut;
    si.hStdError = stdOut;
    SetHandleInformation(stdOut, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    BOOL ok = CreateProcessInheriting(stdOut, line.data(), CREATE_NO_WINDOW, si, pi);
    SetHandleInformation(stdOut, HANDLE_FLAG_INHERIT, 0);
    return ok != FALSE;
}

DWORD Remaining(ULONGLONG deadline) {
    ULONGLONG now = TickCount64();
    return now >= deadline ? 0 : DWORD(deadline - now);
}

} // namespace

ChildResult RunCaptured(const std::wstring& commandLine, DWORD timeoutMs) {
    ChildResult result;
    Handle readEnd, writeEnd;
    if (commandLine.empty() || !CreateOutputPipe(readEnd, writeEnd)) return result;
    PROCESS_INFORMATION pi = {};
    if (!Spawn(commandLine, writeEnd.h, pi)) return result;
    writeEnd.Close();   // only the child holds the write end now: its end is our EOF
    Handle process(pi.hProcess), thread(pi.hThread);
    result.started = true;

    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        TerminateProcess(process.h, 1);
        result.timedOut = true;
        return result;
    }
    ULONGLONG deadline = TickCount64() + timeoutMs;
    bool exited = false;
    std::unique_ptr<char[]> piece(new char[kPieceBytes]);
    for (;;) {
        OVERLAPPED ov = {};
        ov.hEvent = event.h;
        ResetEvent(event.h);
        DWORD n = 0;
        if (!ReadFile(readEnd.h, piece.get(), kPieceBytes, &n, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING) break;   // broken pipe: all writers gone
            bool done = false;
            for (;;) {
                HANDLE waits[2] = {event.h, process.h};
                DWORD w = WaitForMultipleObjects(exited ? 1 : 2, waits, FALSE, Remaining(deadline));
                if (w == WAIT_OBJECT_0) break;
                if (w == WAIT_OBJECT_0 + 1) {
                    exited = true;
                    deadline = TickCount64() + kDrainAfterExitMs;
                    continue;
                }
                if (!exited) {   // the bound is over and the child still runs
                    TerminateProcess(process.h, 1);
                    result.timedOut = true;
                }
                CancelIo(readEnd.h);
                GetOverlappedResult(readEnd.h, &ov, &n, TRUE);
                done = true;
                break;
            }
            if (done) break;
            if (!GetOverlappedResult(readEnd.h, &ov, &n, FALSE)) break;
        }
        if (n == 0 && exited) break;
        result.output.append(piece.get(), n);
    }
    if (!result.timedOut) {
        WaitForSingleObject(process.h, Remaining(deadline + kDrainAfterExitMs));
        if (!GetExitCodeProcess(process.h, &result.exitCode) || result.exitCode == STILL_ACTIVE) {
            TerminateProcess(process.h, 1);
            result.timedOut = true;
        }
    }
    return result;
}

bool RunHidden(const std::wstring& commandLine, DWORD timeoutMs) {
    PROCESS_INFORMATION pi = {};
    if (commandLine.empty() || !Spawn(commandLine, nullptr, pi)) return false;
    Handle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(process.h, timeoutMs) == WAIT_OBJECT_0) return true;
    TerminateProcess(process.h, 1);
    return false;
}
