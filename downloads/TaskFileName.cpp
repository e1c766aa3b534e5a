#include "TaskFileName.h"

#include <windows.h>

#include "DownloadFolders.h"
#include "DownloadRecords.h"
#include "FileUtil.h"

CriticalSection g_fileNameLock;

namespace {

constexpr const wchar_t* kPartialSuffix = L".df!";
constexpr size_t kExtensionLength = 4;   // ".apk"

bool IsClaimed(const std::wstring& path) {
    return FileExists(path) || DlCountByLocalFile(path) != 0 || DlCountByLocalFile(path + kPartialSuffix) != 0;
}

std::wstring UnclaimedName(const std::wstring& folder, const std::wstring& name) {
    std::wstring stem = name.substr(0, name.size() - kExtensionLength), extension = name.substr(stem.size());
    std::wstring candidate = name;
    for (int n = 2; IsClaimed(folder + candidate); ++n) candidate = stem + L"(" + std::to_wstring(n) + L")" + extension;
    return candidate;
}

bool MoveWithoutReplacing(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

} // namespace

std::wstring UnclaimedFileName(const std::wstring& name) { return UnclaimedName(DownloadFolderPath, name); }

bool MovePackageToFreeName(const std::wstring& partialPath, std::wstring& finalPath) {
    LockGuard guard(g_fileNameLock);
    if (MoveWithoutReplacing(partialPath, finalPath)) return true;
    if (!NameTaken(::GetLastError())) return false;
    size_t slash = finalPath.find_last_of(L'\\') + 1;
    std::wstring other = finalPath.substr(0, slash) + UnclaimedName(finalPath.substr(0, slash), finalPath.substr(slash));
    if (!MoveWithoutReplacing(partialPath, other)) return false;
    finalPath = other;
    return true;
}
