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

int64_t GetFileLength(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring GetTempDir() {
    wchar_t buffer[256] = {};
    DWORD n = GetTempPathW(255, buffer);
    if (n == 0 || n > 255) return L"C:\\Windows";
    return std::wstring(buffer, n);
}
