#include "HtmlCtrl.h"

#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"

CHtmlCtrl g_windowlessHtmlCtrl;
int (WINAPI* g_downloadMessageBox)(HWND, const wchar_t*, const wchar_t*, UINT) = MessageBoxW;

namespace {

// The older record of the same package gives way to the new task; its
// request, if one still runs, is asked to stop so that only the new task
// writes the package's partial file (which the new task then resumes).
void ReplaceOlderTask(const std::wstring& packageName) {
    if (DlCountByPackage(packageName) <= 0) return;
    CppSQLite3Query older = DlQueryIdByPackage(packageName);
    auto id = static_cast<uint16_t>(older.eof() ? 0 : older.getIntField(0));
    older.finalize();
    DlDeleteTask(id);
    if (CRWDownFile* running = FindActiveRequest(id)) running->RequestPause();
}

} // namespace

bool CHtmlCtrl::HttpDownloadFile(const std::wstring& iconUrl, const std::wstring& downloadUrl,
                                 const std::wstring& apkFileName, const std::wstring& appName,
                                 const std::wstring& versionName, const std::wstring& packageName) {
    if (g_activeRequests.size() >= kMaxActiveDownloads) {
        g_downloadMessageBox(window_,
                             L"当前已有10个应用APP正在下载，考虑到您的网速，请稍等片刻后再下载新的APP！",
                             L"tesselar安卓手游助手", MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    DownloadTaskInfo info{iconUrl, downloadUrl, apkFileName, appName, versionName, packageName};
    uint16_t id = 0;
    try {
        ReplaceOlderTask(packageName);
        id = NewTaskId();
    } catch (const CppSQLite3Exception&) {
        id = 0;
    }
    if (id == 0) {
        g_downloadMessageBox(window_, L"下载记录无法读写，请检查程序目录下的 dlrecords.db。",
                             L"tesselar安卓手游助手", MB_ICONEXCLAMATION | MB_OK);
        return false;
    }
    g_taskPageType.Set(id, g_currentStorePageType);

    auto* request = new CRWDownFile(&info, id, true);
    request->SetLookupId(id);
    return QueueDownloadRequest(request);
}

void CHtmlCtrl::keydemo(const std::wstring&) {}
