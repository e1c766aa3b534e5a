#include "Settings.h"
#include <windows.h>
#include "FileUtil.h"

std::wstring ConfigPath() { return GetModuleDir() + L"config.ini"; }

std::wstring ConfigRead(const wchar_t* key, const wchar_t* defaultValue) {
    wchar_t value[21] = {};   // every reader asks for at most 20 characters
    GetPrivateProfileStringW(L"system", key, defaultValue, value, 20, ConfigPath().c_str());
    return value;
}

bool ConfigWrite(const wchar_t* key, const wchar_t* value) {
    return WritePrivateProfileStringW(L"system", key, value, ConfigPath().c_str()) != FALSE;
}


bool RemindOnClose() { return ConfigRead(L"notRemind", L"error") == L"0"; }

bool CloseToTray() { return ConfigRead(L"closeType", L"error") == L"0"; }
