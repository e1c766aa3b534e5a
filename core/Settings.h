#pragma once
// config.ini beside the program, section "system". Every reader names its
// own default; nothing is cached.
#include <string>

std::wstring ConfigPath();
// Values are read up to maxChars characters (20 for the flags and numbers;
// addresses ask for more).
std::wstring ConfigRead(const wchar_t* key, const wchar_t* defaultValue, unsigned long maxChars = 20);
bool ConfigWrite(const wchar_t* key, const wchar_t* value);

// What the close button does: ask with the close reminder ("notRemind" "0"),
// or else hide to the tray ("closeType" "0") or exit. The close button and
// the settings dialog both go through these, so they share one default.
constexpr bool kRemindOnCloseDefault = false;
constexpr bool kCloseToTrayDefault = false;
bool RemindOnClose();
bool SetRemindOnClose(bool remind);
bool CloseToTray();
bool SetCloseToTray(bool toTray);
