#include "AssistantInstaller.h"
#include <wininet.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include "AdbTool.h"
#include "FileVersion.h"
#include "InstallGate.h"
#include "WebAddress.h"
#include "WebRequest.h"

const wchar_t kAssistantHostKey[] = L"assistanthost";
const wchar_t kAssistantHostDefault[] = L"https://down.tesselar.com";
const wchar_t kAssistantPackagePath[] = L"/soft/rorevod/android/rorevod_korvessawifi.apk";
const wchar_t kAssistantFileName[] = L"tesselarphoneassist_korvessa.apk";
const wchar_t kAssistantVersion[] = L"5.0";

namespace {

std::atomic<bool> g_installerRunning{false};
constexpr DWORD kPiece = 4096;
// The size of the assistant's package the progress reckons with when the
// server does not tell it.
constexpr int64_t kAssumedPackageBytes = 2100000;
// How long the installer waits for the install slot (the download manager
// may be installing a game).
constexpr DWORD kSlotWaitMs = 10 * 60 * 1000;

bool IsCancelled(const AssistantInstaller::Report& report) { return report.cancelled && report.cancelled(); }

// Holds the install slot, waiting while the download manager installs (and
// giving up once the user cancelled).
class WaitedInstallSlot {
public:
    explicit WaitedInstallSlot(const AssistantInstaller::Report& report) {
        for (DWORD waited = 0; !(held_ = TryBeginInstall()) && waited < kSlotWaitMs && !IsCancelled(report);
             waited += 250)
            Sleep(250);
    }
    ~WaitedInstallSlot() { if (held_) EndInstall(); }
    WaitedInstallSlot(const WaitedInstallSlot&) = delete;
    WaitedInstallSlot& operator=(const WaitedInstallSlot&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace

std::wstring AssistantDownloadUrl(const std::wstring& host) {
    std::wstring authority = WebAuthority(host);
    size_t end = WebSchemeLength(host) + authority.size();
    // Only a host: nothing may follow it but slashes.
    if (authority.empty() || host.find_first_not_of(L'/', end) != std::wstring::npos) return {};
    return host.substr(0, end) + kAssistantPackagePath;
}

bool AssistantVersionFits(const std::wstring& versionName) {
    int comparison = CompareVersions(versionName, kAssistantVersion);
    return comparison == 0 || comparison == 1;
}

int DownloadPercent(int64_t written, int64_t length) {
    if (written <= 0) return 0;
    // A server that tells no length (a chunked reply): the share of an
    // assistant of usual size, short of 100 until the download has ended.
    if (length <= 0) return static_cast<int>(std::min<int64_t>(written / (kAssumedPackageBytes / 100), 99));
    if (written >= length) return 100;
    return static_cast<int>(written * 100 / length);
}

namespace {

bool Failed(const char* step) {
    char text[96];
    wsprintfA(text, "assistant download: %s failed (%lu)\n", step, GetLastError());
    OutputDebugStringA(text);
    return false;
}

} // namespace

bool DownloadWholeFile(const std::wstring& url, const std::wstring& file, const std::function<void(int)>& progress,
                       const std::function<bool()>& cancelled) {
    WebOptions options;
    options.agent = L"CheckMarketAgent";
    options.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
    options.redirects = WebRedirects::sameHost;   // the package comes from the host the program names
    options.cancelled = cancelled;
    if (progress) {
        auto shown = std::make_shared<int>(-1);
        options.progress = [progress, shown](int64_t written, int64_t length) {
            int percent = DownloadPercent(written, length);
            if (percent != *shown) progress(*shown = percent);
        };
    }
    // Written under a name of its own and renamed once complete: a broken
    // download never passes for the package.
    std::wstring partial = file + L".part";
    DWORD error = 0;
    if (!FetchToFile(url, partial, kPiece, FILE_SHARE_READ, options, &error)) {
        SetLastError(error);
        return Failed("download");
    }
    if (!MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        DeleteFileW(partial.c_str());
        return Failed("rename");
    }
    if (options.progress) options.progress(1, 1);   // whole, whether or not its length was told
    return true;
}

bool AssistantInstaller::Running() { return g_installerRunning.load(); }

AssistantResult AssistantInstaller::Fail(AssistantResult result, const std::wstring& reason) {
    reason_ = reason;
    return result;
}

AssistantResult AssistantInstaller::Run(const std::wstring& url, const std::wstring& file, const Report& report) {
    reason_.clear();
    bool idle = false;
    if (!g_installerRunning.compare_exchange_strong(idle, true)) return AssistantResult::Busy;
    struct Release {
        ~Release() { g_installerRunning = false; }
    } release;
    if (url.empty()) return Fail(AssistantResult::BadAddress, L"手机助手的下载地址有误");

    if (report.stage) report.stage(Stage::Downloading);
    DeleteFileW(file.c_str());   // an older copy must not pass for this download
    bool downloaded = DownloadWholeFile(url, file, report.progress, report.cancelled);
    if (IsCancelled(report)) {
        DeleteFileW(file.c_str());
        return AssistantResult::Cancelled;
    }
    if (!downloaded) return Fail(AssistantResult::DownloadFailed, L"手机助手下载失败，请检查网络后重试");
    // Only the assistant this program speaks to goes onto the phone.
    std::optional<ApkFacts> facts = adb_.ReadBadging(file);
    std::wstring refusal;
    if (!facts || facts->dumpFailed || facts->packageName != kAssistantPackage)
        refusal = L"下载的安装包不是手机助手，已拒绝安装";
    else if (!AssistantVersionFits(facts->versionName))
        refusal = L"下载的手机助手版本为" + facts->versionName + L"，不是所需的" + kAssistantVersion +
                  L"或更新的版本，已拒绝安装";
    if (!refusal.empty()) {
        DeleteFileW(file.c_str());
        return Fail(AssistantResult::NotAssistant, refusal);
    }

    if (IsCancelled(report)) return AssistantResult::Cancelled;
    if (report.stage) report.stage(Stage::Installing);
    if (adb_.deviceConnected) {
        WaitedInstallSlot slot(report);
        if (IsCancelled(report)) return AssistantResult::Cancelled;
        if (!slot.held()) return Fail(AssistantResult::InstallFailed, L"另一个应用正在安装，请稍后重试");
        CAdbTool::InstallResult installed = adb_.Install(file);
        if (!installed.installed) return Fail(AssistantResult::InstallFailed, installed.reason);
    }
    if (IsCancelled(report)) return AssistantResult::Cancelled;
    if (report.stage) report.stage(Stage::Starting);
    adb_.StartAssistant();
    return AssistantResult::Started;
}
