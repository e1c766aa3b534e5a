#include "AssistantInstaller.h"
#include <wininet.h>
#include <atomic>
#include <cwctype>
#include "AdbTool.h"
#include "InstallGate.h"
#include "InternetHandle.h"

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

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

DWORD QueryNumber(HINTERNET request, DWORD what, bool& present) {
    DWORD value = 0, size = sizeof value, index = 0;
    present = HttpQueryInfoW(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, &index) != FALSE;
    return value;
}

// The 64-bit Content-Length; -1 when the answer has none.
int64_t ContentLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof text, index = 0;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, &index)) return -1;
    int64_t value = 0;
    int digits = 0;
    for (const wchar_t* p = text; *p; ++p, ++digits) {
        if (*p < L'0' || *p > L'9' || digits >= 18) return -1;
        value = value * 10 + (*p - L'0');
    }
    return digits ? value : -1;
}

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
    std::wstring lower = Lower(host);
    size_t start = lower.rfind(L"https://", 0) == 0 ? 8 : lower.rfind(L"http://", 0) == 0 ? 7 : 0;
    if (start == 0 || host.size() == start) return {};
    std::wstring authority = host.substr(start);
    while (!authority.empty() && authority.back() == L'/') authority.pop_back();
    if (authority.empty() || authority.find_first_of(L"/?#@\\ \t\r\n") != std::wstring::npos) return {};
    return host.substr(0, start) + authority + kAssistantPackagePath;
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
    InternetHandle session(InternetOpenW(L"CheckMarketAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return Failed("open");
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK |
                        INTERNET_FLAG_NEED_FILE;
    InternetHandle request(InternetOpenUrlW(session.Get(), url.c_str(), nullptr, 0, flags, 0));
    if (!request) {
        OutputDebugStringW(url.c_str());
        return Failed("request");
    }
    bool present = false;
    if (QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, present) != HTTP_STATUS_OK || !present)
        return Failed("status");
    const int64_t length = ContentLength(request.Get());
    if (length <= 0) return Failed("length");   // without the length a cut-off body cannot be told apart

    // Written under a name of its own and renamed once complete: a broken
    // download never passes for the package.
    std::wstring partial = file + L".part";
    HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return Failed("file");
    char buffer[kPiece];
    int64_t written = 0;
    int shown = -1;
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request.Get(), buffer, kPiece, &got)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (written + got > length || !WriteFile(out, buffer, got, &put, nullptr) || put != got) {
            ok = false;
            break;
        }
        written += got;
        int percent = DownloadPercent(written, length);
        if (percent != shown && progress) progress(shown = percent);
    }
    CloseHandle(out);
    ok = ok && written == length &&
         MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    if (!ok) DeleteFileW(partial.c_str());
    return ok;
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
