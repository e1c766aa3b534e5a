// Stand-in downloader host. Writes "host-record.txt" beside itself: its full
// command line on the first line, then the names of the files in its folder
// when it started. With KORVESSA_STANDIN_PLAY ("0|0;0|40;1|100;2|..."),
// sends each text to the plug-in "oxbrin" as message 12289, as the downloader
// and the emulator's installer do; the text "wait" instead waits (at most
// 60 s) for the order event that KORVESSA_STANDIN_WAIT names. Like the
// host, it holds the downloader host's mutex while it runs: from its start,
// or KORVESSA_STANDIN_LATE milliseconds after it (a host slow to start).
#include <windows.h>

#include <cstdio>
#include <string>

#include "DownloaderHost.h"
#include "FileUtil.h"
#include "MsgCenter.h"
#include "MsgCenterScope.h"
#include "TextConvert.h"

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t value[4096] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 4096);
    return n > 0 && n < 4096 ? std::wstring(value, n) : std::wstring();
}

void Record(const std::wstring& folder) {
    std::wstring text = std::wstring(GetCommandLineW()) + L"\n";
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) text += std::wstring(entry.cFileName) + L"\n";
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    std::string utf8 = WideToUtf8(text);
    if (FILE* f = _wfopen((folder + L"host-record.txt").c_str(), L"wb")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
}

void Play(const std::wstring& script) {
    CMsgCenter center(L"standin", MsgCenterScopeFromEnvironment());
    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find(L';', start);
        if (end == std::wstring::npos) end = script.size();
        std::wstring text = script.substr(start, end - start);
        if (text == L"wait")
            WaitOrderEvent(_wtoi(Env(L"KORVESSA_STANDIN_WAIT").c_str()), 60000);
        else
            center.SendText(text, L"oxbrin", IPC_SETUP_PROGRESS);
        start = end + 1;
    }
    center.Stop(2000);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (DWORD late = static_cast<DWORD>(_wtoi(Env(L"KORVESSA_STANDIN_LATE").c_str()))) Sleep(late);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kDownloaderHostMutex);
    Record(GetModuleDir());
    std::wstring script = Env(L"KORVESSA_STANDIN_PLAY");
    if (!script.empty()) Play(script);
    if (mutex) CloseHandle(mutex);
    return 0;
}
