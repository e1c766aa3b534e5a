/*
 * Sets up a throwaway program folder for each test process, whose adb.exe and aapt.exe are copies
 * of the scripted fake. Tests write the fake's script and fixtures under dir + "adb\", run the
 * code under test, then read back the fake's log and events files. Helpers also read and write
 * whole files and build zip archives through minizip.
 */
#include "FakeTools.h"
#include <minizip/zip.h>
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

// Splits on '\n' only: a final newline adds no empty line, blank inner lines are kept, and any
// '\r' stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// dir must end with a backslash, since names are appended to it directly. Contents go first so
// that RemoveDirectoryW can remove the emptied folder; failures are ignored.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(dir + name + L"\\");
            else DeleteFileW((dir + name).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

} // namespace

std::string ReadFileBytes(const std::wstring& path) {
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A missing or unopenable file reads as empty. The shared-write flag lets the test read a file
    // that a fake still has open.
    if (file == INVALID_HANDLE_VALUE) return data;
    char buffer[4096];
    DWORD n;
    while (ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) data.append(buffer, n);
    CloseHandle(file);
    return data;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

FakeTools::FakeTools(const std::wstring& name) {
    // The process id in the name keeps concurrent test processes apart. The tree is cleared first
    // in case an earlier run left it behind.
    dir = GetModuleDir() + L"prog-" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    RemoveTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"adb").c_str(), nullptr);
    adbPath = dir + L"adb\\adb.exe";
    aaptPath = dir + L"adb\\aapt.exe";
    std::wstring fake = GetModuleDir() + L"fakeadb.exe";
    CopyFileW(fake.c_str(), adbPath.c_str(), FALSE);
    CopyFileW(fake.c_str(), aaptPath.c_str(), FALSE);
}

FakeTools::~FakeTools() {
    // A fake left lingering by a test may still hold its file for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        RemoveTree(dir);
        // Up to 50 tries 100 ms apart, about five seconds, stopping as soon as the folder is gone.
        if (GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(100);
    }
}

void FakeTools::Script(const std::string& text) { WriteFileBytes(dir + L"adb\\fake-script.txt", text); }

void FakeTools::File(const std::wstring& name, const std::string& bytes) {
    WriteFileBytes(dir + L"adb\\" + name, bytes);
}

std::vector<std::wstring> FakeTools::Log() {
    std::vector<std::wstring> out;
    for (const std::string& line : Lines(ReadFileBytes(dir + L"adb\\fake-log.txt"))) out.push_back(Utf8ToWide(line));
    return out;
}

std::vector<std::string> FakeTools::Events() { return Lines(ReadFileBytes(dir + L"adb\\fake-events.txt")); }

void MakeZip(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(WideToAnsi(path).c_str(), APPEND_STATUS_CREATE);
    if (!zip) return;
    for (const auto& [name, data] : entries) {
        zip_fileinfo info = {};
        // An entry that cannot be opened is skipped; the rest are deflated at level 6.
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) != ZIP_OK) continue;
        zipWriteInFileInZip(zip, data.data(), unsigned(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}
