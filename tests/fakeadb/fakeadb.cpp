// A stand-in for adb.exe and aapt.exe. It appends its exact command line to
// "fake-log.txt" beside itself (and "begin"/"end" events with the arguments
// to "fake-events.txt"), then answers from "fake-script.txt" beside itself:
//
//   when <text>      a rule for command lines whose arguments contain <text>
//                    ("*" matches all); the first matching rule answers
//   output <file>    prints the bytes of <file> (beside the fake) unchanged
//   exit <n>         exit code (0 by default)
//   delay <ms>       waits after printing, before exiting
//   copy <file>      copies <file> to the path of the last argument (pull)
//   probe <handle>   prints "open" when the handle value (decimal) is an
//                    inherited handle in the fake, else "closed"
//   daemon <ms>      leaves a process holding standard output for <ms>
//                    (or until a file "fake-stop" appears beside the fake),
//                    as adb does when it starts its server
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "SysCompat.h"

namespace {

std::wstring Dir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

std::string ToUtf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string ReadAll(const std::wstring& path) {
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char buffer[4096];
    DWORD n;
    while (ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) data.append(buffer, n);
    CloseHandle(file);
    return data;
}

// Several fakes may run at once: the file is opened exclusively, in turns.
void Append(const std::wstring& path, const std::string& line) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written;
            WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
            CloseHandle(file);
            return;
        }
        Sleep(10);
    }
}

// The arguments: the command line after the program's own token.
std::wstring Arguments(const std::wstring& line) {
    size_t i = 0;
    if (!line.empty() && line[0] == L'"') {
        i = line.find(L'"', 1);
        i = i == std::wstring::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    return line.substr(i);
}

struct Rule {
    std::wstring when, output, copy;
    int exitCode = 0;
    DWORD delay = 0, daemon = 0;
    unsigned long long probe = 0;
};

std::vector<Rule> ReadScript(const std::wstring& path) {
    std::vector<Rule> rules;
    std::wstring text = FromUtf8(ReadAll(path));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        size_t space = line.find(L' ');
        if (space == std::wstring::npos) continue;
        std::wstring key = line.substr(0, space), value = line.substr(space + 1);
        if (key == L"when") {
            rules.push_back({value});
            continue;
        }
        if (rules.empty()) continue;
        Rule& rule = rules.back();
        if (key == L"output") rule.output = value;
        else if (key == L"copy") rule.copy = value;
        else if (key == L"exit") rule.exitCode = _wtoi(value.c_str());
        else if (key == L"delay") rule.delay = DWORD(_wtoi(value.c_str()));
        else if (key == L"daemon") rule.daemon = DWORD(_wtoi(value.c_str()));
        else if (key == L"probe") rule.probe = _wcstoui64(value.c_str(), nullptr, 10);
    }
    return rules;
}

void StartDaemon(DWORD ms) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --linger " + std::to_wstring(ms);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

} // namespace

int wmain() {
    std::wstring commandLine = GetCommandLineW();
    std::wstring args = Arguments(commandLine);
    std::wstring dir = Dir();
    if (args.rfind(L"--linger ", 0) == 0) {
        ULONGLONG end = TickCount64() + DWORD(_wtoi(args.c_str() + 9));
        while (TickCount64() < end && GetFileAttributesW((dir + L"fake-stop").c_str()) == INVALID_FILE_ATTRIBUTES)
            Sleep(100);
        return 0;
    }
    Append(dir + L"fake-log.txt", ToUtf8(commandLine) + "\n");
    Append(dir + L"fake-events.txt", "begin " + ToUtf8(args) + "\n");

    Rule answer;
    for (const Rule& rule : ReadScript(dir + L"fake-script.txt"))
        if (rule.when == L"*" || args.find(rule.when) != std::wstring::npos) {
            answer = rule;
            break;
        }
    if (!answer.copy.empty()) {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &argc);
        if (argv && argc > 1 && !CopyFileW((dir + answer.copy).c_str(), argv[argc - 1], FALSE))
            answer.exitCode = 1;
        LocalFree(argv);
    }
    if (!answer.output.empty()) {
        std::string bytes = ReadAll(dir + answer.output);
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &written, nullptr);
    }
    if (answer.probe) {
        // An inherited handle keeps its inheritable flag; the fake's own
        // handles, one of which may have the same value, do not have it.
        DWORD flags = 0;
        bool inherited = GetHandleInformation(HANDLE(uintptr_t(answer.probe)), &flags) && (flags & HANDLE_FLAG_INHERIT);
        const char* text = inherited ? "open" : "closed";
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(strlen(text)), &written, nullptr);
    }
    if (answer.daemon) StartDaemon(answer.daemon);
    Sleep(answer.delay);
    Append(dir + L"fake-events.txt", "end " + ToUtf8(args) + "\n");
    return answer.exitCode;
}
