#include "AutoUpdater.h"

#include <shellapi.h>
#include <atomic>
#include <vector>
#include "FileUtil.h"
#include "FileVersion.h"
#include "MainMessages.h"
#include "PinnedThread.h"
#include "ProductName.h"
#include "Settings.h"
#include "TextConvert.h"
#include "TrustCheck.h"
#include "WebRequest.h"
#include "WorkerBoxes.h"

namespace {

const wchar_t kDefaultUpdateFolder[] = L"https://soft.tesselar.cn/soft/box/";
const wchar_t kDefaultUpdateSigner[] = L"Tesselar Network Technology Co., Ltd.";
constexpr DWORD kChunk = 4096;
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
static_assert(kOpenFlags == 0x80000C10);

// The owner window's thread asks, once no dialog is open over it (the
// question waits for it); a box of the worker's own only without an owner.
bool AskThroughOwner(HWND owner, const std::wstring& text) {
    const UINT type = MB_YESNO | MB_ICONQUESTION;
    if (owner) return WorkerBoxes::Ask(owner, text, type) == IDYES;
    return ::MessageBoxW(nullptr, text.c_str(), kProductName, type) == IDYES;
}

// The question names the running program's own file (the part of its path
// after the last "\\").
std::wstring UpdateQuestion(const std::wstring& ownPath) {
    std::wstring file = ownPath.substr(ownPath.find_last_of(L'\\') + 1);
    return L"升级包" + file + L"可更新.现在更新？";
}

WebOptions UpdateRequestOptions() {
    WebOptions options;
    options.agent = L"AutoUpdateAgent";
    options.flags = kOpenFlags;
    return options;
}

// The address in the form a browser would send it.
std::wstring Canonical(const std::wstring& url) {
    wchar_t canonical[1024] = {};
    DWORD length = ARRAYSIZE(canonical);
    if (!::InternetCanonicalizeUrlW(url.c_str(), canonical, &length, ICU_BROWSER_MODE)) return {};
    return canonical;
}

// A folder of this check's own under the temporary folder.
std::wstring MakePrivateFolder() {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = GetTempDir();
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        folder += L"korvessa-update-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++counter) + L"-" + std::to_wstring(::GetTickCount()) + L"\\";
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

} // namespace

CAutoUpdater::CAutoUpdater()
    : ask(AskThroughOwner), ownPath(GetOwnPath()), signer(UpdateSigner()) {}

CAutoUpdater::~CAutoUpdater() = default;

std::wstring CAutoUpdater::GetFileVersion(const std::wstring& path) { return FileVersionText(path); }
std::wstring CAutoUpdater::GetOwnPath() { return ProgramFilePath(); }
bool CAutoUpdater::IsNumeric(const std::wstring& text) { return IsNumericString(text); }

int CAutoUpdater::Finish(int code, UpdateCheckResult result) {
    m_result = result;
    return code;
}

int CAutoUpdater::CheckAndUpdate(const std::wstring& base, HWND owner) {
    DWORD state = 0;
    if (!::InternetGetConnectedState(&state, 0)) return Finish(kNoInternet, UpdateCheckResult::Failed);
    std::wstring versionUrl = Canonical(base + L"update.txt");
    WebReply version = versionUrl.empty() ? WebReply{} : FetchUrl(versionUrl, kChunk, UpdateRequestOptions());
    // An error page is not the file asked for.
    if (!version.answered || version.status != 200) return Finish(kOpenFailed, UpdateCheckResult::Failed);
    if (version.body.empty()) return Finish(kEmptyVersion, UpdateCheckResult::Failed);
    std::wstring own = GetFileVersion(ownPath);
    if (own.empty()) return Finish(kNoOwnVersion, UpdateCheckResult::Failed);
    std::wstring server = AnsiToWide(std::string(version.body.c_str()));   // up to the first NUL
    int comparison = CompareVersions(server, own);
    if (comparison != 1)
        return Finish(kNotNewer, comparison == 0 || comparison == -1 ? UpdateCheckResult::Newest
                                                                     : UpdateCheckResult::Failed);

    if (!ask(owner, UpdateQuestion(ownPath))) return Finish(kNotStarted, UpdateCheckResult::Declined);
    return DownloadVerifyAndStart(Canonical(base + L"update.exe"), server);
}

// Each check has a folder of its own, so two checks at once never share a
// file, and the file is held against writes from its check to its start.
int CAutoUpdater::DownloadVerifyAndStart(const std::wstring& url, const std::wstring& announced) {
    m_folder = MakePrivateFolder();
    if (m_folder.empty()) return Finish(kSaveFailed, UpdateCheckResult::Failed);
    std::wstring path = m_folder + L"update.exe";
    auto discard = [&] {
        ::DeleteFileW(path.c_str());
        ::RemoveDirectoryW(m_folder.c_str());
    };
    // Nobody else may write the file while it arrives.
    if (url.empty() || !FetchToFile(url, path, kChunk, FILE_SHARE_READ, UpdateRequestOptions())) {
        discard();
        return Finish(kSaveFailed, UpdateCheckResult::Failed);
    }
    VerifiedFile verified;
    // A signed updater older than the version announced would take the program back.
    if (!verified.Open(path, signer) || CompareVersions(GetFileVersion(path), announced) < 0) {
        verified.Close();
        discard();
        return Finish(kNotStarted, UpdateCheckResult::Refused);
    }
    auto shown = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    verified.Close();
    if (shown <= 32) {
        discard();
        return Finish(kNotStarted, UpdateCheckResult::Failed);
    }
    return Finish(kStarted, UpdateCheckResult::UpdateStarted);
}

std::wstring UpdateFolderUrl() {
    std::wstring url = ConfigRead(L"updateurl", kDefaultUpdateFolder, kAddressChars);
    if (url.empty() || url.back() != L'/') url += L'/';
    return url;
}

std::wstring UpdateSigner() { return ConfigRead(L"updatesigner", kDefaultUpdateSigner, kAddressChars); }

void StartUpdateCheckThread(HWND mainWindow) {
    HANDLE thread = StartPinnedThread([mainWindow] {
        CAutoUpdater updater;
        updater.CheckAndUpdate(UpdateFolderUrl(), mainWindow);
        if (updater.Result() == UpdateCheckResult::UpdateStarted) ::PostMessageW(mainWindow, WM_UPDATE_FOUND, 0, 0);
        if (updater.Result() == UpdateCheckResult::Refused) ::PostMessageW(mainWindow, WM_UPDATE_REFUSED, 0, 0);
    });
    if (thread) ::CloseHandle(thread);
}

UpdateCheckResult CheckVersionNow(HWND mainWindow) {
    CAutoUpdater updater;
    updater.CheckAndUpdate(UpdateFolderUrl(), mainWindow);
    return updater.Result();
}
