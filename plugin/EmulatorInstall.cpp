/*
 * Finds the installed emulator. It reads the program path from the machine registry, checks that
 * the path exists, and cuts the path down to its folder.
 */
#include "EmulatorInstall.h"

#include <windows.h>

std::wstring ReadLastProPath() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nimbrel\\Pavanel", 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    wchar_t value[260] = {};
    DWORD type = 0;
    // The buffer holds 260 characters, but only 259 are offered, so the last character stays zero.
    DWORD bytes = sizeof value - sizeof(wchar_t);  // room for the terminator a stored value may lack
    LONG status = RegQueryValueExW(key, L"LastProPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return L"";
    // The byte count may include a stored terminator. For "C:\e.exe" plus its terminator, the
    // count is 18 bytes, or 9 characters; the find on the next line cuts at index 8.
    std::wstring path(value, bytes / sizeof(wchar_t));
    return path.substr(0, path.find(L'\0'));
}

bool EmulatorProgramExists(const std::wstring& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder also has attributes, so an existing folder passes as well as a file.
    return attributes != INVALID_FILE_ATTRIBUTES;
}

std::wstring ParentFolder(const std::wstring& path) {
    // Only a backslash counts as a separator. For example, "C:\e\p.exe" gives "C:\e".
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
