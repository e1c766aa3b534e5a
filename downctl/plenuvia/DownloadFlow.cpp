// What DownCore does behind its four methods: read the command line and the
// state of an earlier run, ask for the installer's address, download it,
// report progress, and start the installer once it is complete and signed.
#include <windows.h>
#include <shellapi.h>

#include <functional>

#include "AddressRequest.h"
#include "ControlWindow.h"
#include "CurrentModule.h"
#include "MsgCenterScope.h"
#include "DownCore.h"
#include "DownCoreShared.h"
#include "DownloadAddress.h"
#include "FileUtil.h"
#include "InstallerStart.h"
#include "PinnedThread.h"
#include "ProgressText.h"
#include "StatReporter.h"
#include "StatValues.h"
#include "TextConvert.h"
#include "Unzipper.h"
#include "VirtCheck.h"

namespace {

constexpr wchar_t kDefaultLabel[] = L"云栖鹿";
constexpr wchar_t kSavePath[] = L"SavePath";
constexpr wchar_t kDownloadUrl[] = L"DownloadUrl";
constexpr wchar_t kBeginTime[] = L"BeginTime";
constexpr wchar_t kRunTime[] = L"RunTime";
constexpr wchar_t kSetupProcess[] = L"SetupProcess";   // the installer started last (ProcessStamp)

bool FolderExists(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DefaultSaveFolder() { return FolderExists(L"D:\\") ? L"D:\\Download" : L"C:\\Download"; }

void StartThread(std::function<void()> work) {
    if (HANDLE thread = StartPinnedThread(std::move(work))) CloseHandle(thread);
}

}  // namespace

std::wstring TestScope() { return MsgCenterScopeFromEnvironment(); }

std::wstring CDownCore::Address() const { return shared_->Address(); }

std::wstring CDownCore::TargetPath() const {
    std::wstring name = DownloadFileName(Address());
    if (name.empty() || saveFolder_.empty()) return L"";
    return saveFolder_ + (saveFolder_.back() == L'\\' ? L"" : L"\\") + name;
}

HRESULT CDownCore::OnInit(const VARIANT&) {
    // A second INIT from the script starts nothing twice.
    if (initialised_) return S_FALSE;
    initialised_ = true;

    // Waits until the user has chosen a folder and the address is known.
    StartThread([shared = shared_] {
        if (AwaitOrderEvent(1, shared->stop, shared->scope) && AwaitOrderEvent(2, shared->stop, shared->scope))
            shared->Post(WM_DOWNCORE_START);
    });
    ParseCommandLine();
    Fire(L"ShowWnd", hidden_);
    SendModuleLabel();
    bool resume = LoadSavedState();
    if (resume) {
        shared_->addressKnown = true;
        SetOrderEvent(2, shared_->scope);
    } else {
        StartWorkers(true);
    }
    if (saveFolder_.empty()) saveFolder_ = DefaultSaveFolder();
    Fire(L"SetPath", saveFolder_);
    if (resume || (hidden_ && !saveFolder_.empty())) Fire(L"Download");
    // Not started at once: the window shows and waits for the user to
    // choose a folder and start.
    if (!folderChosen_ && window_) SetPropW(window_, kDownCoreWaitsForUser, reinterpret_cast<HANDLE>(1));
    WatchOwner();
    return S_OK;
}

// The downloader belongs to the program whose plug-in started it: when the
// plug-in's message thread ends (the plug-in unloaded, or its program ended,
// however it ended) the downloader quits as on the plug-in's quit message.
void CDownCore::WatchOwner() {
    std::optional<MsgCenterMember> owner = center_->FindMember(L"oxbrin");
    if (!owner) return;   // started by hand: nobody to follow
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, owner->threadId);
    DWORD code = 0;
    if (!thread || !GetExitCodeThread(thread, &code) || code != STILL_ACTIVE) {
        if (thread) CloseHandle(thread);
        return;   // a record its owner left behind
    }
    StartThread([shared = shared_, thread] {
        HANDLE waits[] = {thread, shared->stop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) shared->Post(WM_DOWNCORE_QUIT);
        CloseHandle(thread);
    });
}

void CDownCore::ParseCommandLine() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return;
    for (int i = 0; i < count; ++i) {
        if (wcscmp(args[i], L"-hd") == 0) hidden_ = 1;
        if (wcscmp(args[i], L"-pd") == 0) saveFolder_ = i + 1 < count ? args[i + 1] : L"";
    }
    LocalFree(args);
}

void CDownCore::SendModuleLabel() {
    moduleLabel_ = kDefaultLabel;
    wchar_t label[260] = {};
    GetPrivateProfileStringW(L"Setting", L"Label", L"", label, 260, (GetModuleDir() + L"Config.ini").c_str());
    if (label[0]) {
        moduleLabel_ = label;
        Fire(L"SetModule", moduleLabel_);
    }
}

bool CDownCore::LoadSavedState() {
    if (!state_.Exists()) return false;
    saveFolder_ = state_.Text(kSavePath);
    if (!FolderExists(saveFolder_)) saveFolder_.clear();
    std::wstring address = state_.Text(kDownloadUrl);
    shared_->SetAddress(address);
    return !saveFolder_.empty() && IsDownloadAddress(address);
}

void CDownCore::StartWorkers(bool askForAddress) {
    std::wstring label = moduleLabel_;
    std::wstring keyPath = std::wstring(kDownloaderKey) + shared_->scope;
    StartThread([shared = shared_, label, keyPath] {
        std::wstring folder = GetModuleDir();
        std::wstring zip = folder + L"sources.zip";
        if (FileExists(zip)) CUnzipper::Unzip(zip, folder, false);
        // The tool runs elevated from a folder the user can write: only a
        // tool and driver signed by their maker are started.
        CVirtCheck check(GetModuleDir(CurrentModule()), VirtToolSigner());
        int vt = check.Run();
        std::wstring address = TrimAnswer(RequestDownloadAddress(CStatReporter::Instance(), vt, label));
        shared->SetAddress(address);
        if (IsDownloadAddress(address)) DownloaderState(keyPath).SetText(kDownloadUrl, address);
        shared->addressKnown = true;
        shared->Post(WM_DOWNCORE_URLREADY);
        SetOrderEvent(2, shared->scope);
    });
}

HRESULT CDownCore::OnDownloadFile(const VARIANT& folder) {
    if (folder.vt != VT_BSTR) return S_FALSE;
    saveFolder_.assign(folder.bstrVal ? folder.bstrVal : L"", SysStringLen(folder.bstrVal));
    state_.SetText(kSavePath, saveFolder_);
    folderChosen_ = true;
    SetFailed(false);
    if (window_) RemovePropW(window_, kDownCoreWaitsForUser);
    SetOrderEvent(1, shared_->scope);
    return S_OK;
}

HRESULT CDownCore::OnPause(const VARIANT&) {
    if (window_) KillTimer(window_, kStallTimer);
    UpdateRunTime(false);
    if (downloading_) CFileDownloadManager::CancelDownloadFile(WideToAnsi(Address()));
    downloading_ = false;
    return S_OK;
}

HRESULT CDownCore::OnContinue(const VARIANT&) {
    SetFailed(false);
    shared_->Post(WM_DOWNCORE_START);
    return S_OK;
}

void CDownCore::StartDownload() {
    // The control window can be reached by any program on the desktop: a
    // start counts only once this object knows its folder and address, and
    // never while a download runs.
    if (downloading_ || failed_) return;
    if (!folderChosen_ || !shared_->addressKnown) {
        startPending_ = true;
        return;
    }
    startPending_ = false;
    std::wstring target = TargetPath();
    if (target.empty()) {   // no usable address: nothing is downloaded or reported as done
        Fail(kFailCannotDownload);
        return;
    }
    SendProgress(L"0|0");
    if (FileExists(target)) {
        // A file left by an earlier run counts only when complete and signed;
        // anything else is downloaded again.
        if (VerifiedFile().Open(target, InstallerSigner())) {
            FinishDownload(target);
            return;
        }
        if (!DeleteFileW(target.c_str())) {
            Fail(kFailCannotDownload);
            return;
        }
    }
    UpdateRunTime(true);
    FileDownloadSetting setting;
    setting.url = WideToAnsi(Address());
    setting.path = WideToAnsi(target);
    setting.flagA = 1;
    setting.flagB = 1;
    downloading_ = true;
    bytesDone_ = 0;
    AwaitBytes();
    CFileDownloadManager::DownloadFile(this, &setting);
}

void CDownCore::OnEvent(FileDownloadEventData* data) {
    if (data->type == kEventProgress) {
        // The engine repeats its last figures while nothing arrives: only a
        // new byte counts as the download going on.
        if (data->done > bytesDone_) {
            bytesDone_ = data->done;
            AwaitBytes();
        }
        Fire(L"UpdatePro", ProgressTriple(data->speed, data->done, data->total));
        SendProgress(L"0|" + std::to_wstring(ProgressPercent(data->done, data->total)));
    } else if (data->type == kEventFinished || data->type == kEventFailed) {
        downloading_ = false;
        std::wstring target = TargetPath();
        // Done only when the whole file is there; an error page or a cut
        // transfer is no installer.
        bool ended = data->type == kEventFinished && data->status.find("404 Not Found") == std::string::npos &&
                     !target.empty();
        // A size the server did not give leaves the judgement to the
        // installer's own check (its signature covers every byte).
        if (!ended)
            Fail(kFailCannotDownload);
        else if (data->total > 0 && GetFileLength(target) != data->total)
            Fail(kFailIncomplete);
        else
            FinishDownload(target);
    }
}

void CDownCore::FinishDownload(const std::wstring& target) {
    if (window_) KillTimer(window_, kStallTimer);
    // Held from the check until the installer has started, so the file
    // cannot be swapped in between.
    VerifiedFile installer;
    bool trusted = installer.Open(target, InstallerSigner());
    // The address is asked for again next time, also after a bad file.
    if (state_.Exists()) state_.SetText(kDownloadUrl, L"");
    if (!trusted) {
        Fail(kFailUntrusted);
        return;
    }
    SendProgress(L"1|100");
    // A later run starts the installer again from the kept package when the
    // last one was left unfinished; one still open (the user on its pages)
    // goes on instead of a second one and its second elevation prompt.
    if (!InstallerRuns(state_.Text(kSetupProcess))) {
        std::wstring stamp;
        if (StartInstaller(target, installer, &stamp) && !stamp.empty()) state_.SetText(kSetupProcess, stamp);
    }
    installer.Close();
    UpdateRunTime(false);
    uint64_t runTime = state_.Number(kRunTime);
    CStatReporter::Instance().Report(L"2103", L"&u4=" + std::to_wstring(static_cast<int32_t>(runTime & 0xFFFFFFFF)));
    state_.SetNumber(kRunTime, 0);
    state_.SetNumber(kBeginTime, 0);
    Fire(L"Finish");
}

// From handing the download to the engine until its end, every stretch
// without a new byte is bounded: a server that stops sending and keeps the
// connection open (a library without a receive time-out waits on it for
// ever) must not leave the window at its last progress. The address
// request and the user's choice of a folder before it take what they take.
void CDownCore::AwaitBytes() {
    if (window_) SetTimer(window_, kStallTimer, kStallTimeoutMs, nullptr);   // restarts a running one
}

void CDownCore::OnStall() {
    if (downloading_) CFileDownloadManager::CancelDownloadFile(WideToAnsi(Address()));
    downloading_ = false;
    startPending_ = false;
    UpdateRunTime(false);
    Fail(bytesDone_ > 0 ? kFailStalled : kFailCannotDownload);
}

// The window says so and offers to close; a new request may try again.
void CDownCore::Fail(DownloadFailure why) {
    if (window_) KillTimer(window_, kStallTimer);
    SetFailed(true);
    Fire(L"DownloadFailed", static_cast<int>(why));
}

// Shown on the control window too, for the program whose plug-in started us.
void CDownCore::SetFailed(bool failed) {
    failed_ = failed;
    if (!window_) return;
    if (failed)
        SetPropW(window_, kDownCoreShowsFailure, reinterpret_cast<HANDLE>(1));
    else
        RemovePropW(window_, kDownCoreShowsFailure);
}

void CDownCore::UpdateRunTime(bool begin) {
    if (!state_.Exists()) return;
    uint64_t now = static_cast<uint64_t>(UnixNow());
    if (begin) {
        state_.SetNumber(kBeginTime, now);
        return;
    }
    uint64_t began = state_.Number(kBeginTime);
    if (began == 0 || now < began) return;
    state_.SetNumber(kRunTime, state_.Number(kRunTime) + now - began);
    // Counted once: a pause followed by the end adds nothing twice.
    state_.SetNumber(kBeginTime, 0);
}
