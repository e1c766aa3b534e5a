#pragma once
// Runs a console tool hidden and captures what it prints. Several threads may
// run tools at once: each child inherits only its own pipe, never another
// call's, and no wait is unbounded.
#include <windows.h>
#include <string>

struct ChildResult {
    bool started = false;    // the process could be created
    bool timedOut = false;   // ended by us after the time bound
    DWORD exitCode = 0;      // valid when started and not timed out
    std::string output;      // standard output and standard error, raw bytes
};

// Runs `commandLine` (first token the quoted program path) without a window,
// standard output and error on one pipe. Returns once the child has ended and
// its output is read; a child still running after timeoutMs is ended.
// A grandchild that inherited the pipe (adb starting its daemon) cannot keep
// the call waiting: reading stops shortly after the child itself has ended.
ChildResult RunCaptured(const std::wstring& commandLine, DWORD timeoutMs);

// Runs `commandLine` without a window and without redirection, waits at most
// timeoutMs. Returns false when it could not start or did not end in time.
bool RunHidden(const std::wstring& commandLine, DWORD timeoutMs);
