/*
 * Thin wrappers over Windows file calls: existence by a directory search, a case-folded key for
 * names, identity by volume serial and file index, size from attributes, and the temporary folder
 * with a fixed fallback.
 */
#include "FileUtil.h"
#include "ModulePath.h"

std::wstring GetModuleDir(HMODULE module) { return ModuleFolder(module); }

bool FileExists(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

std::wstring FileNameKey(const std::wstring& name) {
    std::wstring key = name;
    if (key.empty()) return key;
    int length = static_cast<int>(key.size());
    // The invariant locale: no language's own casing rules (XP has both calls).
    if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), length, key.data(), length) != length) {
        key = name;
        ::CharUpperBuffW(key.data(), static_cast<DWORD>(length));
    }
    return key;
}

namespace {
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 reads only attributes; backup semantics lets a folder open too.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL got = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return got != FALSE;
}
} // namespace

bool IsSameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return FileIdentity(a, first) && FileIdentity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

int64_t GetFileLength(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // A high part of 1 and a low part of 5 give 4294967301.
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring GetTempDir() {
    wchar_t buffer[256] = {};
    DWORD n = GetTempPathW(255, buffer);
    // Above 255, n is the size a longer path would need, which the buffer cannot hold.
    if (n == 0 || n > 255) return L"C:\\Windows";
    return std::wstring(buffer, n);
}
