/*
 * Reads and writes keys of the "system" section of config.ini in the module's folder through the
 * Windows profile API. The flag helpers map stored strings to booleans, and an absent or empty key
 * gives the caller's default.
 */
#include "Settings.h"
#include <algorithm>
#include <windows.h>
#include <cwchar>
#include "FileUtil.h"

std::wstring ConfigPath() { return GetModuleDir() + L"config.ini"; }

std::wstring ConfigRead(const wchar_t* key, const wchar_t* defaultValue, unsigned maxChars) {
    std::wstring value(maxChars + 1, L'\0');
    // GetPrivateProfileStringW copies at most maxChars - 1 characters plus a null and returns the
    // count without the null. For maxChars 20 and a stored "1", n is 1 and value becomes "1".
    DWORD n = GetPrivateProfileStringW(L"system", key, defaultValue, value.data(), maxChars, ConfigPath().c_str());
    value.resize(std::min<DWORD>(n, maxChars));
    return value;
}

bool ConfigWrite(const wchar_t* key, const wchar_t* value) {
    return WritePrivateProfileStringW(L"system", key, value, ConfigPath().c_str()) != FALSE;
}

namespace {

bool ReadFlag(const wchar_t* key, const wchar_t* onValue, bool defaultValue) {
    std::wstring value = ConfigRead(key, L"");
    // Any stored text other than onValue, such as "1" or "yes", reads as false.
    return value.empty() ? defaultValue : value == onValue;
}

} // namespace

// "notRemind" is stored the other way round: "0" means remind.
bool RemindOnClose() { return ReadFlag(L"notRemind", L"0", kRemindOnCloseDefault); }
bool SetRemindOnClose(bool remind) { return ConfigWrite(L"notRemind", remind ? L"0" : L"1"); }
bool CloseToTray() { return ReadFlag(L"closeType", L"0", kCloseToTrayDefault); }
bool SetCloseToTray(bool toTray) { return ConfigWrite(L"closeType", toTray ? L"0" : L"1"); }
