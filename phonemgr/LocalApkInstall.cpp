/*
 * Takes an .apk picked on the PC into the download lists as a finished download. Start reads the
 * package with aapt on a WindowJob worker. OnRead runs on the owner's thread when the job's
 * message arrives, and passes the result to RecordLocalApk. That function refuses an unreadable,
 * already listed or badly timed package, makes a 40 by 40 icon, takes a task number and records
 * the package with DownloadCUG.
 */
#include "LocalApkInstall.h"
#include <cstdio>
#include "AdbTool.h"
#include "DownloadCUG.h"
#include "DownloadRecords.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "InstallGate.h"
#include "MobileServices.h"
#include "MyGamesPage.h"
#include "PictureHelpers.h"
#include "ProductName.h"
#include "SafeFileName.h"
#include "TextConvert.h"

namespace {

const wchar_t kAlreadyListedText[] = L"安装列表中已存在此应用，请勿重复安装。";
const wchar_t kInstallRunningText[] = L"当前有应用正在安装，请等待应用安装完成后再安装应用！";
const wchar_t kUnreadableText[] = L"无法读取此安装包。";
const wchar_t kNotRecordedText[] = L"无法添加到安装列表。";
const int kIconSide = 40;

// The package's icon, resampled to 40 by 40, as PNG at target. A working
// copy "iconTemp.png" beside it is replaced even when read-only.
bool MakeIcon(const std::wstring& apkPath, const std::wstring& iconEntry, const std::wstring& target) {
    // Without a backslash in target, npos + 1 wraps to 0, so the folder is empty and the working
    // copy goes in the current folder.
    std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
    std::wstring temp = folder + L"iconTemp.png";
    ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temp.c_str());
    // The package has no icon, or it could not be extracted.
    if (iconEntry.empty() || !ExtractZipEntry(apkPath, iconEntry, temp)) return false;
    bool saved = false;
    if (auto icon = LoadPicture(temp)) {
        Gdiplus::Bitmap small(kIconSide, kIconSide, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&small);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        saved = g.DrawImage(icon.get(), 0, 0, kIconSide, kIconSide) == Gdiplus::Ok && SavePng(&small, target);
    }
    return saved;
}

// The download list adds "png" again when it loads the icon.
std::wstring IconValue(std::wstring path) {
    std::wstring doubled;
    // Each backslash is doubled and the last three characters are cut: "x\y.png" becomes
    // "x\\y.png" and then "x\\y.".
    for (wchar_t c : path) doubled += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    return doubled.size() >= 3 ? doubled.substr(0, doubled.size() - 3) : doubled;
}

} // namespace

std::wstring LocalApkIconPath(const std::wstring& programDir, const std::wstring& label) {
    std::wstring name = SafeFileName(label + L".png");
    return name.empty() ? L"" : programDir + L"tools\\icon\\" + name;
}

std::wstring HandOverLocalApk(const std::wstring& apkPath, CAdbTool& adb, const std::wstring& programDir) {
    std::optional<ApkFacts> read;
    if (IsReadablePackage(apkPath)) read = adb.ReadBadging(apkPath);
    return RecordLocalApk(apkPath, read, programDir);
}

std::wstring RecordLocalApk(const std::wstring& apkPath, const std::optional<ApkFacts>& read,
                            const std::wstring& programDir) {
    // Refusals are checked in a fixed order: unreadable first, then already listed, then an
    // install in progress.
    if (!read || read->dumpFailed || read->packageName.empty()) return kUnreadableText;
    const ApkFacts& facts = *read;
    if (DlCountByPackage(facts.packageName) != 0) return kAlreadyListedText;
    if (g_installRunning.load() != 0) return kInstallRunningText;

    std::wstring icon = LocalApkIconPath(programDir, facts.label.empty() ? facts.packageName : facts.label);
    if (!icon.empty()) {
        ::CreateDirectoryW((programDir + L"tools").c_str(), nullptr);
        ::CreateDirectoryW((programDir + L"tools\\icon").c_str(), nullptr);
        // The folder creation results are ignored, so folders that already exist do no harm.
        MakeIcon(apkPath, facts.iconEntry, icon);   // without an icon the list shows its default one
    }
    uint16_t taskId = NewTaskId();
    if (taskId == 0) return kNotRecordedText;   // every task number is taken
    char size[32];
    std::snprintf(size, sizeof(size), "%lld", static_cast<long long>(GetFileLength(apkPath)));
    // The name after the last backslash; with no backslash the whole path.
    std::wstring fileName = apkPath.substr(apkPath.find_last_of(L'\\') + 1);
    bool added = DownloadCUG::AddLocalApk(WideToUtf8(IconValue(icon)), WideToUtf8(fileName), WideToUtf8(facts.label),
                                          WideToUtf8(facts.versionName), "", WideToUtf8(facts.packageName),
                                          std::to_string(taskId), WideToUtf8(apkPath), size);
    // An empty return means the package was recorded.
    return added ? L"" : kNotRecordedText;
}

void LocalApkHandOver::Start(HWND owner, UINT message) {
    // A second request while a package is being read is ignored.
    if (Reading()) return;
    std::wstring path = PickPackageFile(owner);
    CAdbTool* adb = PhoneManagerServices().adb;
    if (path.empty() || !FileExists(path) || !adb) return;
    auto read = [adb, path]() -> std::optional<ApkFacts> {
        if (!IsReadablePackage(path)) return std::nullopt;
        return adb->ReadBadging(path);
    };
    // The path is kept only when the job really started, so OnRead records the package the worker
    // read.
    if (m_read.Start(owner, message, read)) m_path = path;
}

void LocalApkHandOver::OnRead(HWND owner) {
    // The outer optional is empty when the job has no result to take; the inner one is what the
    // worker read.
    std::optional<std::optional<ApkFacts>> read = m_read.Take();
    if (!read) return;
    std::wstring refusal = RecordLocalApk(m_path, *read, GetModuleDir());
    if (refusal == kUnreadableText && PhoneManagerServices().adb)   // say so when aapt.exe is what is missing
        refusal = UnreadablePackageText(*PhoneManagerServices().adb, m_path);
    if (!refusal.empty()) ::MessageBoxW(owner, refusal.c_str(), kProductName, MB_OK);
}
