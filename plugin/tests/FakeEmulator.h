#pragma once
// Test fixture: a private folder, a private HKEY_LOCAL_MACHINE for this
// process (the plug-in reads the emulator's key there), a private message
// centre scope and temporary folder for the programs it starts, and an
// emulator installation made of the suite's doubles.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "TextConvert.h"

namespace fake_emulator {

inline std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        fclose(f);
    }
    return bytes;
}

inline std::wstring ReadText(const std::wstring& path) { return Utf8ToWide(ReadBytes(path)); }

inline void WriteText(const std::wstring& path, const std::string& bytes) {
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

inline std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Waits (polling) until pred() holds, at most ms; qemu-run Wine is slow.
template <typename Pred>
bool WaitUntil(Pred pred, DWORD ms = 90000) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (pred()) return true;
        Sleep(50);
    }
    return pred();
}

class FakeEmulator {
public:
    FakeEmulator() {
        std::wstring id = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        root_ = GetTempDir() + L"oxbrin-test-" + id;
        SHCreateDirectoryExW(nullptr, root_.c_str(), nullptr);
        SHCreateDirectoryExW(nullptr, (root_ + L"\\temp").c_str(), nullptr);
        // What the plug-in and the programs it starts share is this test's own.
        SetEnvironmentVariableW(L"KORVESSA_TEST_SCOPE", (L"oxbrin-" + id).c_str());
        SetEnvironmentVariableW(L"TMP", (root_ + L"\\temp").c_str());
        SetEnvironmentVariableW(L"TEMP", (root_ + L"\\temp").c_str());
        registryKey_ = L"Software\\KorvessaTests\\oxbrin-" + id;
        RegCreateKeyExW(HKEY_CURRENT_USER, registryKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine_,
                        nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_);
    }
    ~FakeEmulator() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(machine_);
        SHDeleteKeyW(HKEY_CURRENT_USER, registryKey_.c_str());
    }

    const std::wstring& Root() const { return root_; }
    // The folder named prefix.<random> that a program made in this test's
    // temporary folder (the installer shell's work folder "caskador", the
    // emulator installer's "emu_setup"); "" before there is one.
    std::wstring FreshTempFolder(const std::wstring& prefix) const {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((root_ + L"\\temp\\" + prefix + L".*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return L"";
        std::wstring found;
        do {
            bool made = wcslen(entry.cFileName) == prefix.size() + 17;   // prefix.<16 digits>
            if (made && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found = root_ + L"\\temp\\" + entry.cFileName;
        } while (found.empty() && FindNextFileW(find, &entry));
        FindClose(find);
        return found;
    }
    std::wstring ShellWorkFolder() const { return FreshTempFolder(L"caskador"); }
    std::wstring ProgramFolder() const { return root_ + L"\\emu\\Program"; }
    std::wstring ProgramPath() const { return ProgramFolder() + L"\\nimbreler.exe"; }
    std::wstring AppData() const { return root_ + L"\\emu\\AppData"; }
    std::wstring HubLog() const { return ProgramFolder() + L"\\hub-calls.txt"; }

    // The emulator's files (hub library and updater doubles) and its key.
    void Install() {
        SHCreateDirectoryExW(nullptr, ProgramFolder().c_str(), nullptr);
        SHCreateDirectoryExW(nullptr, AppData().c_str(), nullptr);
        WriteText(ProgramPath(), "emulator");
        std::wstring tests = GetModuleDir();
        for (const wchar_t* name : {L"kestrune.dll", L"kestrune_helper.dll"})
            CopyFileW((tests + L"fakehub\\" + name).c_str(), (ProgramFolder() + L"\\" + name).c_str(), FALSE);
        CopyFileW((tests + L"fakeupdater\\brisoul.exe").c_str(), (ProgramFolder() + L"\\brisoul.exe").c_str(), FALSE);
        SetLastProPath(ProgramPath());
    }

    void SetLastProPath(const std::wstring& path) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nimbrel\\Pavanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        RegSetValueExW(key, L"LastProPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    // An app folder below AppData (relative path) with its INI text.
    void AddApp(const std::wstring& relative, const std::string& ini) {
        std::wstring folder = AppData() + L"\\" + relative;
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
        std::wstring last = folder.substr(folder.find_last_of(L'\\') + 1);
        WriteText(folder + L"\\" + last + L".ini", ini);
    }

private:
    std::wstring root_;
    std::wstring registryKey_;
    HKEY machine_ = nullptr;
};

}  // namespace fake_emulator
