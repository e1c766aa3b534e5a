/*
 * Disk helpers for tests. ScratchFolder makes a new folder under the temporary folder, named from
 * the process id and a per-process counter so separate test processes and successive tests get
 * different names. Its destructor deletes everything beneath it. WriteBytes replaces a file's
 * content with raw bytes.
 */
#pragma once
// A fresh folder per test under the temporary folder, removed afterwards.
#include <windows.h>
#include <string>
#include "FileUtil.h"

class ScratchFolder {
public:
    ScratchFolder() {
        // InterlockedIncrement keeps the numbers distinct even when folders are made from several
        // threads.
        static LONG counter = 0;
        path_ = GetTempDir() + L"korvessa-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
        // The result is not checked, and a leftover folder of the same name is simply reused.
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { Remove(path_); }
    // Copies are forbidden because two copies would each delete the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        // The folder ends in a backslash, so appending "*" lists its contents.
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                std::wstring full = folder + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(full + L"\\");
                } else {
                    // A read-only file refuses DeleteFileW, so its attributes are reset first.
                    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // This runs after the contents are gone, since a folder that is not empty is not removed.
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring path_;
};

// Writes bytes to a file, replacing it.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure, as does a failed call.
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}
