#pragma once
// config.ini beside the program, section "system". Every reader names its
// own default; nothing is cached.
#include <string>

std::wstring ConfigPath();
std::wstring ConfigRead(const wchar_t* key, const wchar_t* defaultValue);
bool ConfigWrite(const wchar_t* key, const wchar_t* value);

// The close settings as the close button acts on them; the settings dialog
// shows the same, so opening it and pressing OK changes nothing.
// Ask on every close only when notRemind is "0" (missing: do not ask).
bool RemindOnClose();
// Hide to the tray only when closeType is "0" (missing: exit).
bool CloseToTray();
