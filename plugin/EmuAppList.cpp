/*
 * Lists the emulator's installed games. ReadEmuApps walks every folder below the AppData folder
 * through EnumFiles, and ReadAppFolder turns each folder that holds a matching ini file into an
 * EmuApp. NewEmuAppItems then copies the list into a heap array of EmuAppItem with its own
 * null-terminated strings.
 */
#include "EmuAppList.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "EmulatorInstall.h"

namespace {

// Values of at most 259 characters, as the emulator writes them.
std::wstring IniValue(const std::wstring& ini, const wchar_t* key) {
    wchar_t value[260] = {};
    // Returns the count of characters copied, without the terminator, so the string takes exactly
    // that many. A missing key gives the empty default.
    DWORD n = GetPrivateProfileStringW(L"AppInfo", key, L"", value, 260, ini.c_str());
    return std::wstring(value, n);
}

std::optional<EmuApp> ReadAppFolder(const std::wstring& folder) {
    size_t slash = folder.find_last_of(L'\\');
    // The ini is named after the folder's last component: for "C:\Emu\AppData\game1" it is
    // "C:\Emu\AppData\game1\game1.ini".
    std::wstring ini = folder + L"\\" + folder.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".ini";
    DWORD attributes = GetFileAttributesW(ini.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    EmuApp app;
    app.id = IniValue(ini, L"game_id");
    // An empty game_id falls back to key; with neither, the folder is skipped.
    if (app.id.empty()) app.id = IniValue(ini, L"key");
    if (app.id.empty()) return std::nullopt;
    app.name = IniValue(ini, L"game_name");
    // The path is built even when icon is missing, and then it is the folder followed by a
    // backslash.
    app.iconPath = folder + L"\\" + IniValue(ini, L"icon");
    return app;
}

wchar_t* NewString(const std::wstring& text) {
    auto* copy = new wchar_t[text.size() + 1];
    // size + 1 so the terminating null is copied as well.
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

}  // namespace

std::wstring EmuAppDataFolder(const std::wstring& lastProPath) {
    return ParentFolder(ParentFolder(lastProPath)) + L"\\AppData";
}

std::vector<EmuApp> ReadEmuApps(const std::wstring& appDataFolder) {
    std::vector<EmuApp> apps;
    CFileMgr::EnumFiles(appDataFolder, [&](const std::wstring& path, int type) {
        // Only folders are tried. Because EnumFiles recurses, folders at any depth below AppData
        // are tried, not just direct children.
        if (type != 2) return;
        if (auto app = ReadAppFolder(path)) apps.push_back(std::move(*app));
    });
    return apps;
}

EmuAppItem* NewEmuAppItems(const std::vector<EmuApp>& apps) {
    // With no apps the array still holds one zeroed element, so the pointer is never null while
    // the count reports 0.
    auto* items = new EmuAppItem[apps.size() ? apps.size() : 1]();
    for (size_t i = 0; i < apps.size(); ++i)
        items[i] = {NewString(apps[i].id), NewString(apps[i].name), NewString(apps[i].iconPath)};
    return items;
}

bool CFileMgr::EnumFiles(const std::wstring& folder, const std::function<void(const std::wstring&, int)>& callback) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::wstring base = folder;
    // The backslash is added only if missing, so "C:\A" and "C:\A\" give the same child paths.
    if (base.back() != L'\\') base += L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        std::wstring name = entry.cFileName;
        // These entries name the folder itself and its parent; following them would never end.
        if (name == L"." || name == L"..") continue;
        std::wstring path = base + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (callback) callback(path, 2);
            // A link could lead back up and never end.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) EnumFiles(path, callback);
        } else if (callback) {
            callback(path, 1);
        }
    } while (FindNextFileW(find, &entry));
    // True means only that this folder was listed; failures in nested folders are not reported.
    FindClose(find);
    return true;
}
