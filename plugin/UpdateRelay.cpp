/*
 * Turns the updater's messages into one running UpdateState. After each recognised message it
 * reports the whole state to the callback, if one is set.
 */
#include "UpdateRelay.h"

#include "EmulatorInstall.h"

#include <cwchar>
#include <vector>

namespace {

// Always yields at least one field. "" gives [""], and "a|b|" gives "a", "b", "".
std::vector<std::wstring> SplitBars(const std::wstring& text) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(L'|', start);
        fields.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) return fields;
        start = bar + 1;
    }
}

}  // namespace

void CUpdateRelay::OnMessage(int id, const std::wstring& text) {
    UpdateState& s = state_;
    switch (id) {
        case IPC_UPDATE_START:
            s.state = 1;
            break;
        case IPC_UPDATE_PROGRESS:
            s.state = 2;
            s.value = _wtoi(text.c_str());
            break;
        case IPC_UPDATE_FILE: {
            // All three fields or none: a short message changes nothing.
            std::vector<std::wstring> fields = SplitBars(text);
            if (fields.size() >= 3) {
                s.a = _wtoi(fields[0].c_str());
                // "7|3|9" gives a=7, b=3, c=9. The callback then receives them in the order 7, 9,
                // 3.
                s.b = _wtoi(fields[1].c_str());
                s.c = _wtoi(fields[2].c_str());
            }
            break;
        }
        case IPC_UPDATE_FILE_DONE:
            s.count += 1;
            // Each finished file adds one to the count and marks the current file at 100.
            s.a = 100;
            break;
        case IPC_UPDATE_STAGE3:
            s.state = 3;
            break;
        case IPC_UPDATE_STAGE4:
            s.state = 4;
            break;
        case IPC_UPDATE_EXIT: {
            int code = _wtoi(text.c_str());
            // Exit code 5 becomes state 5 and code 4 becomes state 0. Any other code becomes -1
            // and is written as a debug line.
            if (code == 5) {
                s.state = 5;
            } else if (code == 4) {
                s.state = 0;
            } else {
                s.state = -1;
                wchar_t line[64];
                swprintf(line, 64, L"oxbrin Update 退出码%d\n", code);
                OutputDebugStringW(line);
            }
            break;
        }
        default:
            // Unknown ids return before the callback, so they report nothing.
            return;
    }
    // The callback is read once into a local, so a SetCallback in between cannot change what is
    // tested and what is called.
    if (UpdateCallback callback = callback_) callback(s.state, s.value, s.count, s.a, s.c, s.b);
}

// "C:\e\p.exe" gives "C:\e\brisoul.exe". A path without a backslash gives "\brisoul.exe".
std::wstring UpdaterPath(const std::wstring& lastProPath) { return ParentFolder(lastProPath) + L"\\brisoul.exe"; }
