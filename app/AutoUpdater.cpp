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

namespace {

const wchar_t kDefaultUpdateFolder[] = L"https://soft.tesselar.cn/soft/box/";
const wchar_t kDefaultUpdateSigner[] = L"Tesselar Network Technology Co., Ltd.";
constexpr DWORD kChunk = 4096;
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
static_assert(kOpenFlags == 0x80000C10);

// Parts of a version, most significant first in slot 3; false when the text
// is not one to four decimal parts.
bool VersionSlots(const std::wstring& text, long long slots[4]) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find(L'.', start);
        std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        if (!part.empty()) parts.push_back(part);
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    if (parts.empty() || parts.size() > 4) return false;
    for (int i = 0; i < 4; ++i) slots[i] = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Long parts are not versions either: they would overflow the slot.
        if (!CAutoUpdater::IsNumeric(parts[i]) || parts[i].size() > 9) return false;
        slots[3 - i] = _wtoi(parts[i].c_str());
    }
    return true;
}

bool AskWithMessageBox(HWND owner, const std::wstring& text) {
    return ::MessageBoxW(owner, text.c_str(), kProductName, MB_YESNO | MB_ICONQUESTION) == IDYES;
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

int CompareVersions(const std::wstring& first, const std::wstring& second) {
    long long a[4], b[4];
    if (!VersionSlots(first, a)) return -21;
    if (!VersionSlots(second, b)) return -22;
    for (int slot = 3; slot >= 0; --slot)
        if (a[slot] != b[slot]) return a[slot] > b[slot] ? 1 : -1;
    return 0;
}

CAutoUpdater::CAutoUpdater()
    : ask(AskWithMessageBox), ownPath(GetOwnPath()), signer(UpdateSigner()),
      m_session(::InternetOpenW(L"AutoUpdateAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)) {}

CAutoUpdater::~CAutoUpdater() {
    if (m_session) ::InternetCloseHandle(m_session);
}

std::wstring CAutoUpdater::GetFileVersion(const std::wstring& path) { return FileVersionText(path); }
std::wstring CAutoUpdater::GetOwnPath() { return ProgramFilePath(); }
bool CAutoUpdater::IsNumeric(const std::wstring& text) { return IsNumericString(text); }

HINTERNET CAutoUpdater::OpenUrl(std::wstring& url) {
    wchar_t canonical[1024] = {};
    DWORD length = ARRAYSIZE(canonical);
    if (!::InternetCanonicalizeUrlW(url.c_str(), canonical, &length, ICU_BROWSER_MODE)) return nullptr;
    url = canonical;
    HINTERNET request = ::InternetOpenUrlW(m_session, url.c_str(), nullptr, 0, kOpenFlags, 0);
    // An error page is not the file asked for.
    DWORD status = 0, size = sizeof status;
    if (request && ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        status != 200) {
        ::InternetCloseHandle(request);
        return nullptr;
    }
    return request;
}

bool CAutoUpdater::DownloadToFile(HINTERNET request, const std::wstring& path) {
    // Nobody else may write the file while it arrives.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(kChunk);
    bool ok = false;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!::InternetReadFile(request, buffer.data(), kChunk, &got)) break;
        if (got == 0) {
            ok = true;
            break;
        }
        if (!::WriteFile(file, buffer.data(), got, &written, nullptr) || written != got) break;
    }
    return ::CloseHandle(file) && ok;
}

int CAutoUpdater::Finish(int code, UpdateCheckResult result) {
    m_result = result;
    return code;
}

int CAutoUpdater::CheckAndUpdate(const std::wstring& base, HWND owner) {
    DWORD state = 0;
    if (!m_session || !::InternetGetConnectedState(&state, 0)) return Finish(kNoInternet, UpdateCheckResult::Failed);
    std::wstring versionUrl = base + L"update.txt";
    HINTERNET versionRequest = OpenUrl(versionUrl);
    if (!versionRequest) return Finish(kOpenFailed, UpdateCheckResult::Failed);
    std::vector<char> bytes(kChunk + 1, '\0');
    DWORD got = 0;
    ::InternetReadFile(versionRequest, bytes.data(), kChunk, &got);
    ::InternetCloseHandle(versionRequest);
    if (got == 0) return Finish(kEmptyVersion, UpdateCheckResult::Failed);
    std::wstring own = GetFileVersion(ownPath);
    if (own.empty()) return Finish(kNoOwnVersion, UpdateCheckResult::Failed);
    std::wstring server = AnsiToWide(std::string(bytes.data()));
    int comparison = CompareVersions(server, own);
    if (comparison != 1)
        return Finish(kNotNewer, comparison == 0 || comparison == -1 ? UpdateCheckResult::Newest
                                                                     : UpdateCheckResult::Failed);

    std::wstring updaterUrl = base + L"update.exe";
    HINTERNET updater = OpenUrl(updaterUrl);
    if (!updater) return Finish(kOpenFailed, UpdateCheckResult::Failed);
    std::wstring ownName = ownPath.substr(ownPath.find_last_of(L'\\') + 1);
    wchar_t question[512];
    swprintf(question, ARRAYSIZE(question), L"升级包%ls可更新.现在更新？", ownName.c_str());
    if (!ask(owner, question)) {
        ::InternetCloseHandle(updater);
        return Finish(kNotStarted, UpdateCheckResult::Declined);
    }
    int code = DownloadVerifyAndStart(updater);
    ::InternetCloseHandle(updater);
    return Finish(code, code == kStarted ? UpdateCheckResult::UpdateStarted : UpdateCheckResult::Failed);
}

// Each check has a folder of its own, so two checks at once never share a
// file, and the file is held against writes from its check to its start.
int CAutoUpdater::DownloadVerifyAndStart(HINTERNET request) {
    m_folder = MakePrivateFolder();
    if (m_folder.empty()) return kSaveFailed;
    std::wstring path = m_folder + L"update.exe";
    auto discard = [&] {
        ::DeleteFileW(path.c_str());
        ::RemoveDirectoryW(m_folder.c_str());
    };
    if (!DownloadToFile(request, path)) {
        discard();
        return kSaveFailed;
    }
    VerifiedFile verified;
    if (!verified.Open(path, signer)) {
        discard();
        return kNotStarted;
    }
    auto shown = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    verified.Close();
    if (shown <= 32) {
        discard();
        return kNotStarted;
    }
    return kStarted;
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
        if (updater.CheckAndUpdate(UpdateFolderUrl(), mainWindow) == CAutoUpdater::kStarted)
            ::PostMessageW(mainWindow, WM_UPDATE_FOUND, 0, 0);
    });
    if (thread) ::CloseHandle(thread);
}

UpdateCheckResult CheckVersionNow(HWND mainWindow) {
    CAutoUpdater updater;
    updater.CheckAndUpdate(UpdateFolderUrl(), mainWindow);
    return updater.Result();
}
