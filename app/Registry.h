#pragma once
// Small registry helpers over text (REG_SZ) values, and the places where the
// program keeps its registry settings. Results are Win32 error codes.
#include <windows.h>
#include <optional>
#include <string>

// A key: a root and a path below it (empty for the root itself).
struct RegistryPlace {
    HKEY root;
    std::wstring path;
    RegistryPlace operator/(const std::wstring& subkey) const {
        return {root, path.empty() ? subkey : path + L"\\" + subkey};
    }
};

// Where the program writes. Tests move every place below a key of their own.
struct RegistryPlaces {
    // File types for every user; needs administrator rights on Windows. Wine
    // looks file types up here only.
    RegistryPlace machineClasses{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes"};
    // File types of the current user; Windows lays them over the machine's.
    RegistryPlace userClasses{HKEY_CURRENT_USER, L"Software\\Classes"};
    // The file types the shell sees.
    RegistryPlace shellClasses{HKEY_CLASSES_ROOT, L""};
    RegistryPlace userSoftware{HKEY_CURRENT_USER, L"SOFTWARE"};

    static RegistryPlaces Below(const RegistryPlace& base) {
        RegistryPlaces places;
        places.machineClasses = base / L"machine";
        places.userClasses = base / L"user\\Classes";
        places.shellClasses = places.machineClasses;
        places.userSoftware = base / L"user";
        return places;
    }
};

// The text of a value (the key's unnamed value for null or ""), up to its
// first NUL; nothing when the key or the value is missing or holds no text.
std::optional<std::wstring> RegReadText(const RegistryPlace& key, const wchar_t* name);
// True when the key exists and can be read.
bool RegKeyExists(const RegistryPlace& key);
// Creates the key when needed and sets the value.
LSTATUS RegWriteText(const RegistryPlace& key, const wchar_t* name, const std::wstring& text);
// Sets the value only when the key exists already.
LSTATUS RegWriteTextIfKeyExists(const RegistryPlace& key, const wchar_t* name, const std::wstring& text);
// Deletes the value; a missing key or value counts as deleted.
LSTATUS RegDeleteValueAt(const RegistryPlace& key, const wchar_t* name);
// Deletes the key with its subkeys; a missing key counts as deleted.
LSTATUS RegDeleteTreeAt(const RegistryPlace& key);
// Deletes the key when it holds neither values nor subkeys.
LSTATUS RegDeleteKeyIfEmpty(const RegistryPlace& key);
