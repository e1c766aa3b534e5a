#include "AssistantInstaller.h"
#include <wininet.h>
#include <atomic>
#include <memory>
#include "AdbTool.h"
#include "InstallGate.h"
#include "WebAddress.h"
#include "WebRequest.h"

const wchar_t kAssistantHostKey[] = L"assistanthost";
const wchar_t kAssistantHostDefault[] = L"http://down.tesselar.com";
const wchar_t kAssistantPackagePath[] = L"/soft/rorevod/android/rorevod_korvessawifi.apk";
const wchar_t kAssistantFileName[] = L"tesselarphoneassist_korvessa.apk";

namespace {

std::atomic<bool> g_installerRunning{false};
constexpr DWORD kPiece = 4096;
// How long the installer waits for the install slot (the download manager
// may be installing a game).
constexpr DWORD kSlotWaitMs = 10 * 60 * 1000;

// Holds the install slot, waiting while the download manager installs.
class WaitedInstallSlot {
public:
    WaitedInstallSlot() {
        for (DWORD waited = 0; !(held_ = TryBeginInstall()) && waited < kSlotWaitMs; waited += 250) Sleep(250);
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

int DownloadPercent(int64_t written, int64_t length) {
    if (length <= 0 || written <= 0) return 0;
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

bool DownloadWholeFile(const std::wstring& url, const std::wstring& file, const std::function<void(int)>& progress) {
    WebOptions options;
    options.agent = L"CheckMarketAgent";
    options.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
    options.redirects = WebRedirects::anyHost;
    options.needLength = true;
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
    if (MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return true;
    DeleteFileW(partial.c_str());
    return Failed("rename");
}

bool AssistantInstaller::Running() { return g_installerRunning.load(); }

AssistantResult AssistantInstaller::Run(const std::wstring& url, const std::wstring& file, const Report& report) {
    bool idle = false;
    if (!g_installerRunning.compare_exchange_strong(idle, true)) return AssistantResult::Busy;
    struct Release {
        ~Release() { g_installerRunning = false; }
    } release;
    if (url.empty()) return AssistantResult::BadAddress;

    if (report.stage) report.stage(Stage::Downloading);
    DeleteFileW(file.c_str());   // an older copy must not pass for this download
    if (!DownloadWholeFile(url, file, report.progress)) return AssistantResult::DownloadFailed;
    std::optional<ApkFacts> facts = adb_.ReadBadging(file);
    if (!facts || facts->dumpFailed || facts->packageName != kAssistantPackage) {
        DeleteFileW(file.c_str());
        return AssistantResult::NotAssistant;
    }

    if (report.stage) report.stage(Stage::Installing);
    if (adb_.deviceConnected) {
        WaitedInstallSlot slot;
        if (!slot.held() || adb_.InstallApk(file) != 0) return AssistantResult::InstallFailed;
    }
    if (report.stage) report.stage(Stage::Starting);
    adb_.StartAssistant();
    return AssistantResult::Started;
}
