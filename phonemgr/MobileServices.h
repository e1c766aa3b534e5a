#pragma once
// What the phone manager needs from the program around it, in one place:
// the adb tool, how the phone is linked, the download manager, the my-phone
// view, and the boxes and file dialogs (tests answer these themselves).
#include <windows.h>
#include <functional>
#include <string>
#include "ModulePath.h"   // ProgramPath: the phone client's relative paths lie in the program folder

class CAdbTool;
class CMobileDlg;

struct MobileServices {
    CAdbTool* adb = nullptr;
    // True while the phone is linked over WiFi rather than USB.
    std::function<bool()> linkedOverWifi;
    // adb found no phone where a USB phone was linked (unplugged with no
    // device event): the program shows it unlinked everywhere.
    std::function<void()> usbPhoneGone;
    // Starts a download task from the six fields of a store link; false when refused.
    std::function<bool(const std::wstring& iconUrl, const std::wstring& downloadUrl, const std::wstring& apkFileName,
                       const std::wstring& appName, const std::wstring& version, const std::wstring& packageName)>
        startDownload;
    // Shows the main window's my-phone view (link "查看手机概况").
    std::function<void()> showMyPhone;
    // Makes the phone manager window of a mode (0 or 1): the program makes
    // each when first needed.
    std::function<void(int mode)> makeManager;
    // A message box; returns the button pressed.
    std::function<int(HWND owner, const std::wstring& text, UINT type)> messageBox;
    // File dialogs: the chosen path, empty when cancelled. filter is in the
    // "title|patterns|" form of the media toolbars.
    std::function<std::wstring(HWND owner, const std::wstring& fileName)> chooseSaveFile;
    std::function<std::wstring(HWND owner, const std::wstring& filter)> chooseOpenFile;
};

// The phone manager's services; filled by the program at start-up. Unset
// entries fall back to the plain Windows behaviour (or do nothing).
MobileServices& PhoneManagerServices();

// A box of the phone manager: captioned with the product name, centred on its owner.
int MobileMessageBox(HWND owner, const std::wstring& text, UINT type);


// The file dialogs through the services (or the system's dialogs): the
// chosen path, empty when cancelled.
std::wstring ChooseSaveFile(HWND owner, const std::wstring& fileName);
std::wstring ChooseOpenFile(HWND owner, const std::wstring& filter);
