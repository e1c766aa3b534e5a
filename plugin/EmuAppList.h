#pragma once
// The games installed in the emulator, read from its app folders: every
// folder D below "<root>\AppData" holding "D\<last name of D>.ini" whose
// section "AppInfo" has a "game_id" (or, failing that, a "key").
#include <functional>
#include <string>
#include <vector>

#include "OxbrinExports.h"

struct EmuApp {
    std::wstring id;
    std::wstring name;
    std::wstring iconPath;  // D, a backslash and the "icon" value
};

// The app list folder of an emulator program path: two components up, then
// "\AppData".
std::wstring EmuAppDataFolder(const std::wstring& lastProPath);

std::vector<EmuApp> ReadEmuApps(const std::wstring& appDataFolder);

// A new array with its own strings, sized to fit each value; never freed:
// callers keep it for the rest of the process.
EmuAppItem* NewEmuAppItems(const std::vector<EmuApp>& apps);

// Calls back (path, 2) for every folder and (path, 1) for every file below
// folder, depth first in the order the file system lists them. Links are
// reported but never entered. False when the folder cannot be listed.
class CFileMgr {
public:
    virtual ~CFileMgr() = default;
    static bool EnumFiles(const std::wstring& folder, const std::function<void(const std::wstring&, int)>& callback);
};
