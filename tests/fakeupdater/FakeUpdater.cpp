// Double of the emulator's updater: sends each line "<id> <text>" of
// updater-script.txt (UTF-8, beside it) to the participant "oxbrin", in order.
#include <windows.h>

#include <cstdio>
#include <string>

#include "FileUtil.h"
#include "MsgCenter.h"
#include "MsgCenterScope.h"
#include "TextConvert.h"

// Returns 2 when the script beside the executable cannot be opened, 3 when the message center does
// not register, and 0 after every line has been sent.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::string script;
    FILE* f = _wfopen((GetModuleDir() + L"updater-script.txt").c_str(), L"rb");
    if (!f) return 2;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) script.append(chunk, n);
    fclose(f);
    CMsgCenter center(L"brisoul", MsgCenterScopeFromEnvironment());
    if (!center.IsRegistered()) return 3;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        // A trailing carriage return is dropped, so files with CRLF line ends work; blank lines
        // are skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t blank = line.find(' ');
        // A line without a space takes its whole text as the id and sends empty text; atoi gives 0
        // for an id that is not a number.
        int id = atoi(line.substr(0, blank).c_str());
        std::wstring text = blank == std::string::npos ? L"" : Utf8ToWide(line.substr(blank + 1));
        center.SendText(text, L"oxbrin", id);
    }
    center.Stop(2000);
    return 0;
}
