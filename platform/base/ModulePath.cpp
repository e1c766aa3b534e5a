#include "ModulePath.h"
#include <mutex>

std::wstring ModuleFilePath(HMODULE module) {
    // The longest path Windows knows is 32767 characters.
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        std::wstring path(size, L'\0');
        DWORD n = GetModuleFileNameW(module, path.data(), size);
        if (n == 0) return {};
        if (n < size) {   // a full buffer means the path was cut (XP adds no zero then)
            path.resize(n);
            return path;
        }
    }
    return {};
}

std::wstring ModuleFolder(HMODULE module) {
    std::wstring path = ModuleFilePath(module);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ModuleBaseName(HMODULE module) {
    std::wstring name = ModuleFilePath(module);
    name.erase(0, name.find_last_of(L"\\/") + 1);   // npos + 1 == 0: no folder, nothing erased
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

namespace {

std::mutex g_folderLock;
std::wstring g_programFolder;   // empty: the program's own

} // namespace

std::wstring ProgramPath(const std::wstring& path) {
    bool full = (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
    if (full) return path;
    static const std::wstring own = ModuleFolder();   // the program's file does not move while it runs
    std::lock_guard<std::mutex> hold(g_folderLock);
    return (g_programFolder.empty() ? own : g_programFolder) + path;
}

void SetProgramFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_programFolder = folder;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') g_programFolder += L'\\';
}
