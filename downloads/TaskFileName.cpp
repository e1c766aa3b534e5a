#include "TaskFileName.h"

#include <windows.h>

#include <cwchar>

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
           DlCountByLocalFile(PartialPathOf(path)) != 0;
}

// Names a task falls back to when its own cannot take a number.
constexpr const wchar_t* kLastResortName = L"package.apk";

// "game.apk" for the first try, "game(n).apk" after, cut as the files made
// from it need: their names within the file system's limits, their paths
// within the file calls'. Empty when no cut leaves a stem to number (".apk",
// or a folder so deep that the number takes all the room).
std::wstring Candidate(const std::wstring& folder, const std::wstring& name, int n) {
    std::wstring label = n > 1 ? L"(" + std::to_wstring(n) + L")" : L"";
    size_t added = label.size() + kLongestSuffix;
    size_t beyondPath = folder.size() + kMaxFileNameUnits > kMaxPathUnits ? folder.size() + kMaxFileNameUnits - kMaxPathUnits : 0;
    std::wstring fitted = SafeFileName(name, {added + beyondPath, added});
    if (fitted.size() <= kExtensionLength) return {};
    return fitted.insert(fitted.size() - kExtensionLength, label);
}

// The first free candidate of the name, else of the fallback, else of
// "package.apk": the search ends at the first name whose numbers no longer
// fit, as only so many names are taken. The name itself when none fits at
// all (the file calls then refuse it, and the task says so).
std::wstring UnclaimedName(const std::wstring& folder, const std::wstring& name, const std::wstring& fallback,
                           const std::wstring& replaceable) {
    for (const std::wstring& base : {name, fallback, std::wstring(kLastResortName)}) {
        for (int n = 1;; ++n) {
            std::wstring candidate = Candidate(folder, base, n);
            if (candidate.empty()) break;
            if (!IsClaimed(folder + candidate, replaceable)) return candidate;
        }
    }
    return name;
}

bool MoveWithoutReplacing(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

} // namespace

std::wstring PackagePathOf(const std::wstring& localFile) {
    size_t suffix = wcslen(kPartialSuffix);
    bool partial = localFile.size() > suffix && localFile.compare(localFile.size() - suffix, suffix, kPartialSuffix) == 0;
    return partial ? localFile.substr(0, localFile.size() - suffix) : localFile;
}

std::wstring PartialPathOf(const std::wstring& packagePath) { return packagePath + kPartialSuffix; }

std::wstring UnclaimedFileName(const std::wstring& name, const std::wstring& fallback, const std::wstring& replaceable) {
    return UnclaimedName(DownloadFolderPath, name, fallback, replaceable);
}

bool MovePackageToFreeName(const std::wstring& partialPath, std::wstring& finalPath, const std::wstring& replaceable) {
    LockGuard guard(g_fileNameLock);
    if (!replaceable.empty() && SameName(finalPath, replaceable) &&
        ::MoveFileExW(partialPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (MoveWithoutReplacing(partialPath, finalPath)) return true;
    if (!NameTaken(::GetLastError())) return false;
    size_t slash = finalPath.find_last_of(L'\\') + 1;
    std::wstring other = finalPath.substr(0, slash) + UnclaimedName(finalPath.substr(0, slash), finalPath.substr(slash), {}, {});
    if (!MoveWithoutReplacing(partialPath, other)) return false;
    finalPath = other;
    return true;
}
