#pragma once
// A test copy of the program folder whose adb\adb.exe and adb\aapt.exe are
// the scripted fake (tests/fakeadb), one folder per test process.
#include <windows.h>
#include <string>
#include <vector>

class FakeTools {
public:
    explicit FakeTools(const std::wstring& name);
    ~FakeTools();

    std::wstring dir;        // the program folder, ending in "\"
    std::wstring adbPath;    // dir + "adb\adb.exe"
    std::wstring aaptPath;   // dir + "adb\aapt.exe"

    // Replaces the fake's script (see fakeadb.cpp for its lines).
    void Script(const std::string& text);
    // Writes a file beside the fakes (outputs and fixtures of the script).
    void File(const std::wstring& name, const std::string& bytes);
    // The command lines the fakes ran, oldest first (UTF-16).
    std::vector<std::wstring> Log();
    // The "begin"/"end" events with the arguments, oldest first.
    std::vector<std::string> Events();
};

std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// A zip (an .apk to aapt and the icon reader) with the given entries: name, bytes.
void MakeZip(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& entries);
