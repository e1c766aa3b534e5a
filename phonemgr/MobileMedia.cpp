// File transfers of the media pages: push a file from the PC, pull files
// from the phone, and the ringtone command.
#include "MobileDlg.h"

#include "AdbTool.h"
#include "MobileServices.h"
#include "PhoneAgent.h"
#include "SafeFileName.h"

void CMobileDlg::PushFileToPhone(const std::wstring& type, const std::wstring& filter) {
    std::wstring local = ChooseOpenFile(m_hWnd, filter);
    CAdbTool* adb = PhoneManagerServices().adb;
    if (local.empty() || !adb) return;   // cancelled: nothing is pushed
    std::wstring name = local.substr(local.find_last_of(L'\\') + 1);
    adb->Push(local, L"sdcard/tesselar/" + type + L"/" + name);
}

bool CMobileDlg::PullFileFromPhone(const std::wstring& phonePath, std::wstring& batchFolder) {
    // The name comes from the phone: it names one file of the chosen folder.
    std::wstring name = SafeFileName(phonePath.substr(phonePath.find_last_of(L'/') + 1));
    if (name.empty()) return true;
    if (batchFolder.empty()) {
        batchFolder = ChooseSaveFile(m_hWnd, name);
        if (batchFolder.empty()) return false;   // cancelled: the batch ends, nothing lands anywhere
    }
    size_t slash = batchFolder.find_last_of(L'\\');
    std::wstring local = (slash == std::wstring::npos ? std::wstring() : batchFolder.substr(0, slash + 1)) + name;
    batchFolder = local;
    if (CAdbTool* adb = PhoneManagerServices().adb) adb->Pull(phonePath, local);
    return true;
}

void CMobileDlg::PullFiles(const std::vector<std::wstring>& phonePaths) {
    std::wstring batchFolder;
    for (const std::wstring& path : phonePaths)
        if (!PullFileFromPhone(path, batchFolder)) return;
}

void CMobileDlg::SetRingtones(const std::vector<std::wstring>& phonePaths) {
    for (const std::wstring& path : phonePaths) g_phoneAgent.SetRingtone(path);
}
