/*
 * Walks a Toolhelp process snapshot to find processes by file name or by exact image path, and
 * ends them. EndProgramAdb asks adb to stop its own server before terminating whatever still runs
 * from that file.
 */
#include "ProcessTools.h"

#include <tlhelp32.h>
#include "ChildProcess.h"
#include "SysCompat.h"

namespace {

constexpr DWORD kKillServerWaitMs = 10000;

std::wstring FileNameOf(const std::wstring& path) {
    // Either separator counts, so "C:\x/adb.exe" gives "adb.exe"; a path with no separator is
    // returned whole.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The path with long folder names, so that two spellings of one file compare equal.
std::wstring LongPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD n = ::GetLongPathNameW(path.c_str(), buffer, ARRAYSIZE(buffer));
    // An n of 0 is a failure, and an n at or above the buffer size means the path did not fit;
    // both keep the path as given.
    return n > 0 && n < ARRAYSIZE(buffer) ? std::wstring(buffer, n) : path;
}

std::wstring ImagePath(DWORD id) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    // A process that cannot be opened with these rights yields an empty path.
    if (!process) return {};
    std::wstring path = ProcessImagePath(process);
    ::CloseHandle(process);
    return path;
}

// Calls visit(id, file name) for each process but the idle one; stops when it returns true.
template <class Visit>
void ForEachProcess(Visit visit) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // Id 0 is the idle process; it is skipped before visit sees it.
        if (entry.th32ProcessID != 0 && visit(entry.th32ProcessID, entry.szExeFile)) break;
    }
    ::CloseHandle(snapshot);
}

} // namespace

DWORD FindProcessIdByExeName(const std::wstring& name) {
    DWORD found = 0;
    ForEachProcess([&](DWORD id, const wchar_t* exe) {
        if (_wcsicmp(exe, name.c_str()) != 0) return false;
        found = id;
        return true;
    });
    return found;
}

std::vector<DWORD> FindProcessesByPath(const std::wstring& path) {
    std::vector<DWORD> ids;
    const std::wstring wanted = LongPath(path), fileName = FileNameOf(path);
    ForEachProcess([&](DWORD id, const wchar_t* exe) {
        // Only processes of that file name are opened and asked for their path.
        if (_wcsicmp(exe, fileName.c_str()) == 0 && _wcsicmp(LongPath(ImagePath(id)).c_str(), wanted.c_str()) == 0)
            ids.push_back(id);
        return false;
    });
    return ids;
}

bool EndProcess(DWORD id, UINT exitCode, DWORD waitMs) {
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    bool ended = ::TerminateProcess(process, exitCode) != FALSE;
    if (ended) ::WaitForSingleObject(process, waitMs);
    ::CloseHandle(process);
    return ended;
}

int EndProgramAdb(const std::wstring& adbPath) {
    // With no process running from that file, kill-server is not run and nothing is ended.
    if (FindProcessesByPath(adbPath).empty()) return 0;
    // kill-server gets up to 10 seconds to stop the server on its own; only processes still found
    // afterwards are terminated.
    RunHidden(L"\"" + adbPath + L"\" kill-server", kKillServerWaitMs);
    int ended = 0;
    for (DWORD id : FindProcessesByPath(adbPath))
        if (EndProcess(id, 0)) ++ended;
    return ended;
}
