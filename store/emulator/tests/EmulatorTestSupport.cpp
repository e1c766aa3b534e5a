/*
 * Gives each test its own folder holding a copy of the plug-in double, and points the emulator
 * code at that copy and at a per-test registry key. Tests write a script before a launch. They
 * then poll the files the double writes: Calls and WaitForCall read its call log, and
 * WaitForPlayed reads the codes it has played.
 */
#include "EmulatorTestSupport.h"

#include <sstream>

#include "EmuLaunch.h"
#include "EmulatorPlugin.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "TextConvert.h"
#include "UiProbe.h"

namespace {

// dir must end with a backslash, since names are appended to it directly. Failures to delete are
// ignored, so a file still in use is left behind.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((dir + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(dir + name + L"\\");
            else ::DeleteFileW((dir + name).c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(dir.c_str());
}

} // namespace

std::wstring ReadText(const std::wstring& path) { return Utf8ToWide(ReadFileBytes(path)); }

PluginDoubleFolder::PluginDoubleFolder(const std::wstring& name) {
    // The process id keeps test processes that run at once from sharing a folder or a key under
    // the same name.
    std::wstring id = name + L"-" + std::to_wstring(::GetCurrentProcessId());
    dir = GetModuleDir() + L"emu-" + id + L"\\";
    // Clears whatever an earlier run with the same id left before the fresh copy is made.
    RemoveTree(dir);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ::CopyFileW((GetModuleDir() + L"oxbrin_double.dll").c_str(), (dir + L"oxbrin_double.dll").c_str(), FALSE);
    keyPath = L"Software\\korvessa-tests\\emulator-" + id;
    SetEmulatorPluginPathForTests(dir + L"oxbrin_double.dll");
    SetEmulatorKeyForTests(HKEY_CURRENT_USER, keyPath);
    ::SetEnvironmentVariableW(L"OXBRIN_DOUBLE_KEY", (L"HKCU\\" + keyPath).c_str());
}

PluginDoubleFolder::~PluginDoubleFolder() {
    DeleteKey();
    RemoveTree(dir);   // a copy still loaded by a launch stays until the process ends
}

void PluginDoubleFolder::Script(const std::string& lines) {
    WriteFileBytes(dir + L"oxbrin_double.script", lines);
}

std::vector<std::wstring> PluginDoubleFolder::Calls() {
    std::vector<std::wstring> calls;
    std::wstringstream lines(ReadText(dir + L"oxbrin_double.log"));
    std::wstring line;
    while (std::getline(lines, line)) calls.push_back(line);
    return calls;
}

bool PluginDoubleFolder::WaitForCall(const std::wstring& item) {
    return uiprobe::WaitUntil([&] {
        for (const std::wstring& call : Calls())
            if (call.find(L"|" + item + L"|") != std::wstring::npos) return true;
        return false;
    }, 30000);
}

bool PluginDoubleFolder::WaitForPlayed(int code) {
    return uiprobe::WaitUntil([&] {
        std::istringstream lines(ReadFileBytes(dir + L"oxbrin_double.played"));
        std::string line;
        while (std::getline(lines, line))
            if (line == std::to_string(code)) return true;
        return false;
    }, 20000);
}

void PluginDoubleFolder::CreateKey() {
    HKEY key;
    // The key is closed at once; only its existence is made here.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        ::RegCloseKey(key);
}

void PluginDoubleFolder::DeleteKey() { ::RegDeleteKeyW(HKEY_CURRENT_USER, keyPath.c_str()); }
