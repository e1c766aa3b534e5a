#pragma once
// Settings tests write the tests folder's config.ini (under the CTest lock
// "config.ini") and keep every registry place below a key of their own run.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include "Registry.h"
#include "Settings.h"

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
        : base{HKEY_CURRENT_USER, L"Software\\korvessa-tests\\settings-" + std::to_wstring(::GetCurrentProcessId())},
          places(RegistryPlaces::Below(base)) {}

    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    void Clean() {
        ::DeleteFileW(ConfigPath().c_str());
        ::SHDeleteKeyW(base.root, base.path.c_str());
    }
    static std::wstring Ini(const wchar_t* key) { return ConfigRead(key, L"<missing>"); }
    static std::wstring Text(const RegistryPlace& key, const wchar_t* name = nullptr) {
        return RegReadText(key, name).value_or(L"<missing>");
    }
    bool NothingWritten() const {
        HKEY key = nullptr;
        bool registryEmpty = ::RegOpenKeyExW(base.root, base.path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS;
        if (key) ::RegCloseKey(key);
        return registryEmpty && ::GetFileAttributesW(ConfigPath().c_str()) == INVALID_FILE_ATTRIBUTES;
    }

    RegistryPlace base;
    RegistryPlaces places;
};
