#include "TaskFileName.h"

#include <windows.h>

#include "DownloadFolders.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "SafeFileName.h"

CriticalSection g_fileNameLock;

namespace {

constexpr const wchar_t* kPartialSuffix = L".df!";
// The longest a task adds to its package's name: ".df!.tag", ".df!.new".
constexpr size_t kLongestSuffix = 8;
constexpr size_t kExtensionLength = 4;   // ".apk"
// Longest path the file calls take without a "\\?\" prefix.
constexpr size_t kMaxPathUnits = MAX_PATH - 1;

bool SameName(const std::wstring& a, const std::wstring& b) { return FileNameKey(a) == FileNameKey(b); }

bool IsClaimed(const std::wstring& path, const std::wstring& replaceable) {
    bool ownFile = !replaceable.empty() && SameName(path, replaceable);
    return (!ownFile && FileExists(path)) || DlCountByLocalFile(path) != 0 ||
           DlCountByLocalFile(path + kPartialSuffix) != 0;
}

// "game.apk" for the first try, "game(n).apk" after, cut as the files made
// from it need: their names within the file system's limits, their paths
// within the file calls'. The name itself when no cut can make it fit (the
// file calls then refuse it, and the task says so).
std::wstring Candidate(const std::wstring& folder, const std::wstring& name, int n) {
    std::wstring label = n > 1 ? L"(" + std::to_wstring(n) + L")" : L"";
    size_t added = label.size() + kLongestSuffix;
    size_t beyondPath = folder.size() + kMaxFileNameUnits > kMaxPathUnits ? folder.size() + kMaxFileNameUnits - kMaxPathUnits : 0;
    std::wstring fitted = SafeFileName(name, {added + beyondPath, added});
    if (fitted.size() <= kExtensionLength) return name;
    return fitted.insert(fitted.size() - kExtensionLength, label);
}

std::wstring UnclaimedName(const std::wstring& folder, const std::wstring& name, const std::wstring& replaceable) {
    std::wstring candidate = Candidate(folder, name, 1);
    for (int n = 2; IsClaimed(folder + candidate, replaceable); ++n) candidate = Candidate(folder, name, n);
    return candidate;
}

bool MoveWithoutReplacing(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

} // namespace

std::wstring UnclaimedFileName(const std::wstring& name, const std::wstring& replaceable) {
    return UnclaimedName(DownloadFolderPath, name, replaceable);
}

bool MovePackageToFreeName(const std::wstring& partialPath, std::wstring& finalPath, const std::wstring& replaceable) {
    LockGuard guard(g_fileNameLock);
    if (!replaceable.empty() && SameName(finalPath, replaceable) &&
        ::MoveFileExW(partialPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (MoveWithoutReplacing(partialPath, finalPath)) return true;
    if (!NameTaken(::GetLastError())) return false;
    size_t slash = finalPath.find_last_of(L'\\') + 1;
    std::wstring other = finalPath.substr(0, slash) + UnclaimedName(finalPath.substr(0, slash), finalPath.substr(slash), {});
    if (!MoveWithoutReplacing(partialPath, other)) return false;
    finalPath = other;
    return true;
}
