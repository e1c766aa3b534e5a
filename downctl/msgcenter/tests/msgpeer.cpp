// msgpeer [--scope S] recv NAME OUTFILE COUNT MAXMS READY [SLOWMS]
//   Registers NAME, sets order event READY, appends one UTF-8 line per
//   message ("id|kind|sender|hasData|value|a,b,c|text") to OUTFILE; ends
//   after COUNT messages or MAXMS. Each handler takes SLOWMS first.
// msgpeer [--scope S] send NAME TARGET ID TEXT
//   Sends TEXT as kind 3, as the downloader and the emulator's installer do.
// msgpeer [--scope S] raw NAME TARGET ID KIND A B C TEXT
//   Writes a kind 1 or 2 slot and posts it, as the emulator's updater does.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MsgCenter.h"
#include "TextConvert.h"

namespace {

int Recv(const std::wstring& scope, wchar_t** a, int n) {
    if (n < 5) return 2;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LONG left = _wtoi(a[2]);
    DWORD slow = n > 5 ? _wtoi(a[5]) : 0;
    std::wstring out = a[1];
    CMsgCenter center(a[0], scope);
    if (!center.IsRegistered()) return 3;
    auto handler = [&](const MsgCenterMessage& m) {
        if (slow) Sleep(slow);
        std::wstring line = std::to_wstring(m.id) + L"|" + std::to_wstring(m.kind) + L"|" + m.sender + L"|" +
                            std::to_wstring(m.hasData) + L"|" + std::to_wstring(m.value) + L"|" +
                            std::to_wstring(m.a) + L"," + std::to_wstring(m.b) + L"," + std::to_wstring(m.c) + L"|" +
                            m.text + L"\n";
        std::string utf8 = WideToUtf8(line);
        if (FILE* f = _wfopen(out.c_str(), L"ab")) {
            fwrite(utf8.data(), 1, utf8.size(), f);
            fclose(f);
        }
        if (InterlockedDecrement(&left) <= 0) SetEvent(done);
    };
    for (int id : {IPC_SETUP_PROGRESS, 8192, 8193}) center.RegisterHandler(id, handler);
    SetOrderEvent(_wtoi(a[4]));
    WaitForSingleObject(done, _wtoi(a[3]));
    center.Stop(2000);
    return 0;
}

int Send(const std::wstring& scope, wchar_t** a, int n) {
    if (n < 4) return 2;
    CMsgCenter center(a[0], scope);
    if (!center.IsRegistered()) return 3;
    center.SendText(a[3], a[1], _wtoi(a[2]));
    return 0;
}

int Raw(const std::wstring& scope, wchar_t** a, int n) {
    if (n < 8) return 2;
    CMsgCenter center(a[0], scope);
    if (!center.IsRegistered()) return 3;
    int kind = _wtoi(a[3]);
    std::vector<char> slot(kMsgCenterSlotSize, 0);
    int32_t ints[3] = {_wtoi(a[4]), _wtoi(a[5]), _wtoi(a[6])};
    std::wstring text = a[7];
    std::memcpy(slot.data(), ints, sizeof ints);
    std::memcpy(slot.data() + 12, text.c_str(), text.size() * sizeof(wchar_t));
    center.WriteSlot(slot.data(), slot.size());
    return center.PostToMember(a[1], kind, _wtoi(a[2])) ? 0 : 4;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int i = 1;
    std::wstring scope;
    if (argc > 2 && wcscmp(argv[1], L"--scope") == 0) {
        scope = argv[2];
        i = 3;
    }
    if (i >= argc) return 2;
    std::wstring mode = argv[i];
    wchar_t** rest = argv + i + 1;
    int n = argc - i - 1;
    if (mode == L"recv") return Recv(scope, rest, n);
    if (mode == L"send") return Send(scope, rest, n);
    if (mode == L"raw") return Raw(scope, rest, n);
    return 2;
}
