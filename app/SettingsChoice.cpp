/*
 * Loads the settings dialog's choices from config.ini and saves them back to config.ini, the
 * user's Run key and the .apk association. Loading maps the stored "0"/"1" texts to a
 * SettingsChoice. Saving applies each registry change first and writes the matching ini key only
 * when that change succeeded. SaveReport gathers one user-facing text per failure. Every registry
 * write goes through the given RegistryPlaces, so tests can move them below a key of their own.
 */
#include "SettingsChoice.h"
#include "FileAssociation.h"
#include "FileUtil.h"
#include "Settings.h"

namespace {

// Lies below userSoftware, so with the default places this is the Run key of
// HKEY_CURRENT_USER\SOFTWARE.
const wchar_t kRunKey[] = L"Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"korvessa";

// "1" and "0" are the texts LoadSettingsChoice compares against.
const wchar_t* Flag(bool on) { return on ? L"1" : L"0"; }

// True only on ERROR_SUCCESS; turning it off when no Run value exists counts as success, because
// RegDeleteValueAt treats a missing value as deleted.
bool SetStartWithWindows(bool on, const RegistryPlace& userSoftware) {
    RegistryPlace run = userSoftware / kRunKey;
    return (on ? RegWriteText(run, kRunValue, StartWithWindowsCommand()) : RegDeleteValueAt(run, kRunValue)) ==
           ERROR_SUCCESS;
}

// Collects what failed; config.ini is named once however many keys failed.
class SaveReport {
public:
    void Write(const wchar_t* key, const wchar_t* value) {
        // Only the first failed ini write adds a text; later failures just return.
        if (!ConfigWrite(key, value) && !m_iniFailed) {
            m_iniFailed = true;
            Fail(L"无法写入设置文件 " + ConfigPath() + L"，部分设置未保存。");
        }
    }
    void Fail(const std::wstring& text) { m_failures.push_back(text); }
    std::vector<std::wstring> Failures() const { return m_failures; }

private:
    bool m_iniFailed = false;
    std::vector<std::wstring> m_failures;
};

} // namespace

std::wstring StartWithWindowsCommand() { return L"\"" + GetModuleDir() + L"korvessa.exe\""; }

SettingsChoice LoadSettingsChoice() {
    SettingsChoice choice;
    choice.autostart = ConfigRead(L"autostart", L"0") == L"1";
    std::wstring location = ConfigRead(L"installlc", L"2");
    // Any other text, for example "5", falls back to 2, the same as the default.
    choice.installLocation = location == L"0" ? 0 : location == L"1" ? 1 : 2;
    choice.autolink = ConfigRead(L"autolink", L"0") == L"1";
    choice.allwayslink = ConfigRead(L"allwayslink", L"0") == L"1";
    // RemindOnClose wins: while it holds, the choice is Ask whatever CloseToTray says.
    choice.close = RemindOnClose() ? CloseChoice::Ask : CloseToTray() ? CloseChoice::Tray : CloseChoice::Exit;
    return choice;
}

std::vector<std::wstring> SaveSettingsChoice(const SettingsChoice& choice, const RegistryPlaces& places) {
    SaveReport report;
    // The ini records autostart only after the Run value was changed, so config.ini never claims
    // an entry the registry lacks.
    if (SetStartWithWindows(choice.autostart, places.userSoftware))
        report.Write(L"autostart", Flag(choice.autostart));
    else
        report.Fail(choice.autostart ? L"无法设置开机自动启动。" : L"无法取消开机自动启动。");

    report.Write(L"installlc", choice.installLocation == 0 ? L"0" : choice.installLocation == 1 ? L"1" : L"2");
    report.Write(L"allwayslink", Flag(choice.allwayslink));

    // autolink records the association as it stands: it is written only when
    // the registry holds what it says.
    ApkAssociation association(places);
    // Either box keeps the association registered, and it is removed only when both are off. With
    // autolink off and allwayslink on, it is registered but autolink is saved as "0".
    if (choice.autolink || choice.allwayslink) {
        if (association.Register())
            report.Write(L"autolink", Flag(choice.autolink));
        else
            report.Fail(L"无法关联APK文件：没有写入注册表的权限。请以管理员身份运行后再试。");
    } else {
        if (association.Remove())
            report.Write(L"autolink", L"0");
        else
            report.Fail(L"无法取消APK文件关联：没有修改注册表的权限。请以管理员身份运行后再试。");
    }

    switch (choice.close) {
    case CloseChoice::Tray:
        report.Write(L"closeType", L"0");
        report.Write(L"notRemind", L"1");
        break;
    case CloseChoice::Exit:
        report.Write(L"closeType", L"1");
        report.Write(L"notRemind", L"1");
        break;
    case CloseChoice::Ask:
        report.Write(L"notRemind", L"0");   // closeType keeps the last answer
        break;
    }
    // Empty when every write succeeded.
    return report.Failures();
}
