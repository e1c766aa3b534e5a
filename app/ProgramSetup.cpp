#include "ProgramSetup.h"
#include "EmulatorPlugin.h"
#include "AdbTool.h"
#include "DetachedWork.h"
#include "DownloadRecordStore.h"
#include "DownloadTasks.h"
#include "FileUtil.h"
#include "DownloadListHost.h"
#include "InstallAfterDownload.h"
#include "InstallNotice.h"
#include "MainMessages.h"
#include "PhoneAgent.h"
#include "PhoneCache.h"
#include "PhoneConnection.h"
#include "PhoneSession.h"
#include "ProcessTools.h"
#include "WinApp.h"
#include "WorkerBoxes.h"

std::wstring ProgramAdbPath() { return GetModuleDir() + L"adb\\adb.exe"; }
std::wstring ProgramAaptPath() { return GetModuleDir() + L"adb\\aapt.exe"; }
std::wstring PhoneCachePath() { return GetModuleDir() + L"MMData.db"; }

void OpenDownloadRecordsAhead() {
    RunDetached([] {
        try {
            g_downloadRecordStore.Open();
        } catch (const CppSQLite3Exception&) {
            // The record operations report it, each at its own use.
        }
    });
}

void OpenDownloadRecords() {
    StartDownloadManager();
}

void OpenPhoneCache() {
    RunDetached([] {
        try {
            PhoneCacheInit(PhoneCachePath());
        } catch (const CppSQLite3Exception& e) {
            ::OutputDebugStringA(e.errorMessage());
        }
    });
}

CAdbTool* CreateAdbTool() {
    auto* adb = new CAdbTool(L"", L"", L"");
    adb->deviceConnected = false;
    adb->SetAdbPath(ProgramAdbPath());
    adb->SetAaptPath(ProgramAaptPath());
    return adb;
}

void ConnectInstallAfterDownload(HWND mainWindow, CAdbTool* adb) {
    UpdateInstallHooks([mainWindow, adb](InstallHooks& hooks) {
        hooks.adb = adb;
        hooks.linkedOverWifi = [] { return ProgramPhone().link.OverWifi(); };
        // The request went out when the agent sent its bytes (-1 otherwise).
        hooks.wifiInstall = [](const std::wstring& fileName, int64_t size) {
            return g_phoneAgent.InstallApp(fileName, size) > 0;
        };
        hooks.toast = [](const std::wstring& appName, const std::wstring& text) { ShowToast(1, appName, text); };
        // Boxes belong to the main window and wait on its thread, never on
        // the install thread.
        hooks.messageBox = [mainWindow](const std::wstring& text) { WorkerBoxes::Tell(mainWindow, text); };
        hooks.installFailed = [mainWindow](const std::wstring& appName, const std::wstring& reason) {
            CInstallNoticeDlg::Post(mainWindow, appName, reason);
        };
        // A WiFi install the phone could not take: the link is gone.
        hooks.showDisconnected = [mainWindow] { ::PostMessageW(mainWindow, WM_PHONE_UNLINKED, 0, 0); };
        hooks.usbPhoneGone = [mainWindow] { ::PostMessageW(mainWindow, WM_USB_LINK_GONE, 0, 0); };
    });
    InstallEachFinishedDownload();
}

void ConnectPhoneAgent(HWND mainWindow, CAdbTool* adb) {
    CPhoneAgent::Hooks hooks;
    unsigned short forward = PhoneConnection::ForwardPort();
    hooks.connectService = [adb, forward] { return adb->ConnectAssistantService(forward); };
    hooks.disconnected = [mainWindow] { ::PostMessageW(mainWindow, WM_PHONE_UNLINKED, 0, 0); };
    // Told by whichever thread lost the link: a box of the main window that
    // waits its turn there, after the link's end has shown.
    hooks.showBox = [mainWindow](const std::wstring& text) { WorkerBoxes::Tell(mainWindow, text); };
    g_phoneAgent.SetHooks(hooks);
    g_phoneAgent.SetUsbPort(forward);
    g_phoneAgent.SetUiThread(::GetCurrentThreadId());
}

void ShutDownProgram() {
    StopDownloadManager();
    EndProgramAdb(ProgramAdbPath());
    EndEmulatorDownloader();
}
