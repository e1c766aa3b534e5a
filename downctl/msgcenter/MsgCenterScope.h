#pragma once
// The scope the emulator downloader's programs pass to CMsgCenter. Always
// empty in the product; the test suite sets KORVESSA_TEST_SCOPE in the
// processes it starts so that runs of several work trees on one machine keep
// their shared names apart.
#include <windows.h>
#include <string>

inline std::wstring MsgCenterScopeFromEnvironment() {
    wchar_t scope[64] = {};
    DWORD n = GetEnvironmentVariableW(L"KORVESSA_TEST_SCOPE", scope, 64);
    return n > 0 && n < 64 ? std::wstring(scope, n) : std::wstring();
}
