/*
 * Fetches a store icon for a task into the icon folder and converts it to a 40 by 40 PNG beside
 * it. FetchTaskIcon writes the downloaded body to "<name>." with no extension, picks the image
 * format from the text after the address's last dot, and converts. FetchTaskIconLater does this on
 * a detached worker, records the icon path in the task model and asks both download lists to
 * reload.
 */
#include "TaskIcon.h"

#include <string>

#include "CxImage.h"
#include "DetachedWork.h"
#include "DownloadFolders.h"
#include "DownloadProgress.h"
#include "DownloadRecords.h"
#include "DownloadTaskModel.h"
#include "SafeFileName.h"
#include "WebAddress.h"
#include "WebRequest.h"

namespace {

constexpr int kIconSide = 40;
// An icon server that never answers must not keep its thread for long.
constexpr DWORD kIconTimeoutMs = 10000;
constexpr size_t kMaxIconBytes = 1024 * 1024;

// Copies the icon's body into the file; false when it fails or is too large.
bool DownloadIcon(const std::wstring& url, const std::wstring& path) {
    WebOptions options;
    options.agent = L"Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
    options.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
    options.stallMs = kIconTimeoutMs;
    options.redirects = WebRedirects::anyHost;   // icons may come from any mirror
    // Asking for one byte over the cap lets a body of exactly the cap pass, while a larger one
    // shows up as too long and is refused.
    WebReply reply = FetchUrl(url, kMaxIconBytes + 1, options);
    if (reply.status != 200 || !reply.whole || reply.body.size() > kMaxIconBytes) return false;
    const std::string& body = reply.body;
    if (body.empty()) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr) && written == body.size();
    CloseHandle(file);
    // A short write would leave a cut image, so the file is removed.
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

} // namespace

bool ConvertIconToPng(const std::wstring& source, const std::wstring& target, const std::wstring& extension) {
    uint32_t format = extension == L"gif"   ? CXIMAGE_FORMAT_GIF
                      : extension == L"jpg" ? CXIMAGE_FORMAT_JPG
                      : extension == L"png" ? CXIMAGE_FORMAT_PNG
                                            : CXIMAGE_FORMAT_UNKNOWN;
    if (format == CXIMAGE_FORMAT_UNKNOWN) return false;
    CxImage picture;
    if (!picture.Load(source, format)) return false;
    if (format == CXIMAGE_FORMAT_GIF && picture.GetNumFrames() > 1) {
        picture.SetFrame(1);   // an animated icon shows its second frame
        if (!picture.Load(source, format)) return false;
    }
    return picture.Resample(kIconSide, kIconSide) && picture.Save(target, CXIMAGE_FORMAT_PNG);
}

std::wstring FetchTaskIcon(const std::wstring& iconUrl, const std::wstring& appName) {
    std::wstring name = SafeFileName(appName);
    if (name.empty() || !IsWebAddress(iconUrl)) return L"";
    EnsureDownloadFolders();
    std::wstring relative = L"tools\\icon\\" + name + L".";
    std::wstring local = IconFolderPath() + name + L".";
    if (!DownloadIcon(iconUrl, local)) return L"";

    size_t dot = iconUrl.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? iconUrl : iconUrl.substr(dot + 1);
    ConvertIconToPng(local, local + L"png", extension);
    return relative;
}

void FetchTaskIconLater(uint16_t taskId, const std::wstring& iconUrl, const std::wstring& appName) {
    if (!IsWebAddress(iconUrl)) return;
    RunDetached([=] {
        std::wstring icon = FetchTaskIcon(iconUrl, appName);
        // A failed fetch leaves the record and the lists untouched.
        if (icon.empty()) return;
        try {
            g_downloadTasks.SetIconPath(taskId, icon);
        } catch (const CppSQLite3Exception&) {
            // A record that cannot be written ends the work quietly, with no list reload.
            return;
        }
        // The lists as they are now: either may have been made meanwhile.
        if (HWND active = g_activeListWnd) PostMessageW(active, WM_RELOAD_ACTIVE_LIST, 0, 0);
        if (HWND finished = g_finishedListWnd) PostMessageW(finished, WM_RELOAD_FINISHED_LIST, 0, 0);
    });
}
