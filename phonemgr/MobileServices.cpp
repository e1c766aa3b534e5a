/*
 * Gives the phone manager one shared services object, plus a message box and file dialogs that go
 * through it. Each call first uses the function the program set in the services. Only when that
 * function is empty does it fall back to a box centred on its owner, or to the system's open or
 * save dialog. Both dialogs share one runner, which turns the "title|patterns|" filter into the
 * dialog's list.
 */
#include "MobileServices.h"

#include <commdlg.h>

#include "FileUtil.h"
#include "ProductName.h"
#include "WindowPlace.h"


// A function-local static: built on the first call, and the same object is returned on every call.
MobileServices& PhoneManagerServices() {
    static MobileServices services;
    return services;
}

int MobileMessageBox(HWND owner, const std::wstring& text, UINT type) {
    if (const auto& box = PhoneManagerServices().messageBox) return box(owner, text, type);
    return CentredMessageBox(owner, text.c_str(), kProductName, type);
}

namespace {

// "title|patterns|...|" becomes the dialog's double-zero-terminated list.
std::wstring DialogFilter(std::wstring filter) {
    // For example, "Music|*.mp3|" becomes "Music\0*.mp3\0", and the appended zero gives the list
    // its closing double zero.
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    return filter + L'\0';
}

} // namespace

namespace {

// Runs one file dialog; the chosen path, empty when cancelled.
std::wstring RunFileDialog(HWND owner, const std::wstring& filter, const std::wstring& fileName, DWORD flags,
                           BOOL(WINAPI* run)(LPOPENFILENAMEW)) {
    wchar_t path[260] = {};
    // The buffer starts with the suggested name, cut to 259 characters plus its terminator.
    lstrcpynW(path, fileName.c_str(), 260);
    std::wstring list = DialogFilter(filter);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = list.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = 260;
    dialog.Flags = flags | OFN_NOCHANGEDIR;   // the dialog leaves the current folder as it was
    // A false return, whether from a cancel or an error, gives the empty path.
    return run(&dialog) ? std::wstring(path) : std::wstring();
}

} // namespace

std::wstring ChooseSaveFile(HWND owner, const std::wstring& fileName) {
    if (const auto& choose = PhoneManagerServices().chooseSaveFile) return choose(owner, fileName);
    return RunFileDialog(owner, L"文件类型(*)|*.*||", fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, ::GetSaveFileNameW);
}

std::wstring ChooseOpenFile(HWND owner, const std::wstring& filter) {
    if (const auto& choose = PhoneManagerServices().chooseOpenFile) return choose(owner, filter);
    return RunFileDialog(owner, filter, L"", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, ::GetOpenFileNameW);
}
