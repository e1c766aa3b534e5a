// What the user does on the download lists: the buttons of each row, its
// check box, the toolbar, deleting a task and adding a local package.
#include <algorithm>
#include <unordered_set>

#include "DownloadCUG.h"
#include "DownloadListHost.h"
#include "DownloadRecords.h"
#include "DownloadRequest.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "HtmlCtrl.h"
#include "InstallAfterDownload.h"
#include "InstallGate.h"
#include "ListBoxes.h"
#include "PageAddresses.h"
#include "ProductName.h"
#include "ResumeTag.h"
#include "TextConvert.h"

namespace {

int Ask(HWND owner, const std::wstring& text, UINT type) {
    return g_downloadMessageBox(owner, text.c_str(), kProductName, type);
}

int Ask(HWND owner, const ListBox& box) { return Ask(owner, box.text, box.type); }

std::wstring Quoted(const std::wstring& name) { return L"\"" + name + L"\""; }

template <typename F> auto Records(F&& f, decltype(f()) fallback) {
    try {
        return f();
    } catch (const CppSQLite3Exception& e) {
        OutputDebugStringA(e.errorMessage());
        return fallback;
    }
}

// The task's request unless it has been asked to pause (it is then ending).
CRWDownFile* LiveRequest(uint16_t id) {
    for (CRWDownFile* request : g_activeRequests)
        if (request->GetLookupId() == id && !request->IsPauseRequested()) return request;
    return nullptr;
}

std::wstring RecordText(CppSQLite3Query query) {
    return query.eof() ? std::wstring() : Utf8ToWide(query.getStringField(0));
}

} // namespace

void DownloadCUG::OnLClicked(int col, long row, int updn, RECT*, POINT*, int) {
    if (updn) {
        m_pressCol = col;
        m_pressRow = row;
        return;
    }
    bool samePlace = col == m_pressCol && row == m_pressRow;
    m_pressCol = -1;
    m_pressRow = -1;
    uint16_t id = TaskOfRow(row);
    if (!samePlace || !id) return;
    LockGuard guard(DownloadListLock);
    row -= row % 2;
    if (col == kColCheck) {
        auto& ticked = Ticked();
        ticked.erase(std::remove(ticked.begin(), ticked.end(), id), ticked.end());
        if (IsTicked(row)) ticked.push_back(id);
        else PaintRowPair(row, kHighlight);
        TicksChanged();
    } else if (col == kColAction) {
        OnActionClicked(row);
    } else if ((m_kind == kActive && col == kColButton11) || (m_kind == kFinished && col == kColState)) {
        DeleteTask(id, 0);
    } else if ((m_kind == kActive && col == kColOpenFolder) || (m_kind == kFinished && col == kColProgress)) {
        OpenFolderOfRow(row);
    } else if (m_kind == kFinished && col == kColButton11) {
        TryRowInEmulator(row);
    }
    RedrawAll();
}

void DownloadCUG::OnActionClicked(long row) {
    int state = StateOfRow(row);
    if (IsBusy(row)) {
        if (state == DL_DOWNLOADED || state == DL_INSTALLED)
            Ask(Owner(), L"当前有应用正在安装中！", MB_OK);
        return;
    }
    switch (state) {
    case DL_DOWNLOADING: PauseRow(row); break;
    case DL_PAUSED: ResumeRow(row); break;
    case DL_DOWNLOADED:
    case DL_INSTALLED:
    case DL_INSTALL_FAILED: InstallRow(row); break;
    default: break;   // installing: its note comes on its own
    }
}

void DownloadCUG::PauseRow(long row) {
    uint16_t id = TaskOfRow(row);
    CRWDownFile* request = LiveRequest(id);
    if (!request) {
        // Nothing runs for this row: it is paused already, or shows a state
        // nothing will end; either way no note will come. The start's check
        // of a package ends on its own, and writes the record then.
        SetBusy(row, false);
        if (IsCheckingLeftPackage(id)) return;
        if (StateOfRow(row) == DL_DOWNLOADING) {
            Records([&] { return g_downloadTasks.MarkPaused(id); }, false);
            ShowState(row, DL_PAUSED, DownloadStateOf(DL_PAUSED).status);
        }
        return;
    }
    SetBusy(row, true);
    request->RequestPause();   // the request stays listed until its worker has let it go
}

bool DownloadCUG::ResumeRow(long row) {
    uint16_t id = TaskOfRow(row);
    if (LiveRequest(id) || IsCheckingLeftPackage(id)) return true;
    if (g_activeRequests.size() >= kMaxActiveDownloads) {
        Ask(Owner(), kTenDownloadsText, MB_ICONEXCLAMATION | MB_OK);
        SetBusy(row, false);
        return false;
    }
    SetBusy(row, true);
    // A paused request of the task may still be ending: the new one waits for its file.
    auto* request = new CRWDownFile(nullptr, id, false);
    request->SetLookupId(id);
    if (!QueueDownloadRequest(request)) SetBusy(row, false);
    return true;
}

void DownloadCUG::InstallRow(long row) {
    int state = StateOfRow(row);
    uint16_t id = TaskOfRow(row);
    const wchar_t* verb = state == DL_DOWNLOADED ? L"您要安装" : state == DL_INSTALLED ? L"您要重新安装" : L"您要再次安装";
    SetBusy(row, true);
    if (Ask(Owner(), verb + Quoted(QuickGetText(kColName, row)) + L"吗？\n", MB_OKCANCEL) != IDOK) {
        SetBusy(row, false);
        return;
    }
    if (g_installRunning) {
        Ask(Owner(), kInstallRunningText, MB_OK);
        SetBusy(row, false);
        return;
    }
    bool started = state == DL_DOWNLOADED ? StartInstall(id) : StartInstallFile(id, QuickGetText(kColLocalFile, row));
    if (!started) {
        SetBusy(row, false);
        return;
    }
    if (state != DL_INSTALL_FAILED) QuickSetNumber(kColState, row, DL_INSTALLING);
}

// The emulator gets only what a store page could hand it, or the package
// this task downloaded: never another address or a path elsewhere.
void DownloadCUG::TryRowInEmulator(long row) {
    std::wstring address = QuickGetText(kColUrl, row), local = QuickGetText(kColLocalFile, row);
    std::wstring item;
    if (IsStoreItem(address)) item = address;
    else if (IsInDownloadFolder(local) && FileExists(local)) item = local;
    if (item.empty()) {
        Ask(Owner(), IsInDownloadFolder(local) ? L"本地文件已被删除，请重新下载。" : L"这不是商店的游戏，无法交给模拟器。",
            MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    if (g_downloadListHooks.tryInEmulator) g_downloadListHooks.tryInEmulator(item);
}

void DownloadCUG::OpenFolderOfRow(long row) {
    std::wstring path = QuickGetText(kColLocalFile, row);
    if (g_downloadListHooks.openFolder) g_downloadListHooks.openFolder(L"/select," + Quoted(path));
    SetBusy(row, false);
    if (m_kind == kFinished && !FileExists(path)) Ask(Owner(), L"本地文件已被删除，请重新下载。", MB_OK);
}

// A task being downloaded or installed keeps its record and file.
bool DownloadCUG::IsTaskBusy(uint16_t taskId) {
    int state = Records([&] {
        CppSQLite3Query query = DlQueryState(taskId);
        return query.eof() ? -1 : query.getIntField(0);
    }, -1);
    return state == DL_DOWNLOADING || state == DL_INSTALLING || LiveRequest(taskId) || IsCheckingLeftPackage(taskId);
}

std::wstring DownloadCUG::AppNameOfTask(uint16_t taskId) {
    return Records([&] { return RecordText(DlQueryAppName(taskId)); }, std::wstring());
}

// The refusal comes before the question: a running task is never offered for deletion.
bool DownloadCUG::DeleteTask(uint16_t taskId, int reload) {
    std::wstring name = AppNameOfTask(taskId);
    bool running = IsTaskBusy(taskId);
    if (Ask(Owner(), DeleteBox(1, running ? 1 : 0, name)) != IDOK || running) return false;
    return RemoveTask(taskId, name, reload);
}

bool DownloadCUG::RemoveTask(uint16_t taskId, const std::wstring& name, int reload) {
    if (IsTaskBusy(taskId)) return false;   // it started while the user was asked
    std::wstring file = Records([&] { return RecordText(DlQueryLocalFile(taskId)); }, std::wstring());
    if (!file.empty() && FileExists(file) && IsInDownloadFolder(file)) ForgetPartialFile(file);   // with its resume tag
    if (!Records([&] { return g_downloadTasks.Delete(taskId); }, false)) return false;
    for (auto* ticked : {&g_tickedActive, &g_tickedFinished})
        ticked->erase(std::remove(ticked->begin(), ticked->end(), taskId), ticked->end());
    g_taskPageType.Erase(taskId);
    if (reload != 2) RequestListReload(1);
    if (reload != 1) RequestListReload(0);
    ShowToast(0, name, L"已删除");
    return true;
}

void DownloadCUG::StartAllTicked() {
    LockGuard guard(DownloadListLock);
    for (long row = 0; row + 1 < GetNumberRows() && TaskOfRow(row); row += 2) {
        if (!IsTicked(row)) continue;
        if (!ResumeRow(row)) break;
    }
    RedrawAll();
}

void DownloadCUG::PauseAllTicked() {
    LockGuard guard(DownloadListLock);
    for (long row = 0; row + 1 < GetNumberRows() && TaskOfRow(row); row += 2)
        if (IsTicked(row)) PauseRow(row);
    RedrawAll();
}

// One question for every ticked row; rows being downloaded or installed are
// left out (and stay ticked), and Cancel deletes nothing.
void DownloadCUG::DeleteTicked() {
    LockGuard guard(DownloadListLock);
    std::vector<uint16_t> ticked, deletable;
    for (long row = 0; row + 1 < GetNumberRows() && TaskOfRow(row); row += 2) {
        if (!IsTicked(row)) continue;
        ticked.push_back(TaskOfRow(row));
        if (!IsTaskBusy(ticked.back())) deletable.push_back(ticked.back());
    }
    if (ticked.empty()) return;
    std::wstring name = ticked.size() == 1 ? AppNameOfTask(ticked[0]) : std::wstring();
    if (Ask(Owner(), DeleteBox(ticked.size(), ticked.size() - deletable.size(), name)) != IDOK || deletable.empty())
        return;
    for (uint16_t id : deletable) RemoveTask(id, AppNameOfTask(id), m_kind == kFinished ? 2 : 1);
    RedrawAll();
    TicksChanged();
}

void DownloadCUG::TickAll(bool tick) {
    LockGuard guard(DownloadListLock);
    auto& ticked = Ticked();
    if (!tick) ticked.clear();
    std::unordered_set<uint16_t> listed(ticked.begin(), ticked.end());
    for (long row = 0; row + 1 < GetNumberRows() && TaskOfRow(row); row += 2) {
        uint16_t id = TaskOfRow(row);
        if (tick && listed.insert(id).second) ticked.push_back(id);
        if (!IsRowFilled(row)) continue;   // filled later, it reads its tick from the ids
        QuickSetNumber(kColCheck, row, tick ? 1 : 0);
        if (!tick) PaintRowPair(row, row / 2 == GetCurrentRow() / 2 ? kHighlight : RGB(255, 255, 255));
    }
    RedrawAll();
    TicksChanged();
}

bool DownloadCUG::AddLocalApk(const std::string& iconPath, const std::string& apkFileName, const std::string& appName,
                              const std::string& version, const std::string& downloadUrl, const std::string& package,
                              const std::string& taskIdText, const std::string& localPath,
                              const std::string& sizeText) {
    std::wstring idText = Utf8ToWide(taskIdText);
    if (idText.empty() || idText.size() > 5 || !IsNumericString(idText)) return false;
    unsigned long id = wcstoul(idText.c_str(), nullptr, 10);
    if (id == 0 || id > 0xFFFF) return false;
    int64_t size = _strtoi64(sizeText.c_str(), nullptr, 10);
    if (size <= 0) size = GetFileLength(Utf8ToWide(localPath));
    auto taskId = static_cast<uint16_t>(id);
    // Recorded as downloaded at once: the package is complete, and a busy
    // installer must not leave it looking like a download with nothing to pause.
    bool recorded = Records([&] {
        return g_downloadTasks.AddLocalPackage(taskId, Utf8ToWide(iconPath), Utf8ToWide(apkFileName),
                                               Utf8ToWide(appName), Utf8ToWide(version), Utf8ToWide(downloadUrl),
                                               Utf8ToWide(package), Utf8ToWide(localPath), size);
    }, false);
    if (!recorded) return false;
    FinishDownloadedTask(taskId, Utf8ToWide(appName));
    PostDownloadFinished(taskId);   // installed as a download would be
    return true;
}
