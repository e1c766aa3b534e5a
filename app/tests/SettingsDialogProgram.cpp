// settings_dialog [--real]: shows the settings dialog on its own, for a look
// or a screenshot (not run by ctest). It saves below a registry key of its
// own and into the tests folder's config.ini; with --real it uses the
// program's own registry places.
#include <string>
#include "FileUtil.h"
#include "SettingsDlg.h"
#include "ModulePath.h"

int wmain(int argc, wchar_t** argv) {
    std::wstring configFolder = GetModuleDir();
    SetProgramFolder(configFolder + L"..\\korvessa");   // pictures under res\ there
    bool real = argc > 1 && std::wstring(argv[1]) == L"--real";
    RegistryPlaces places =
        real ? RegistryPlaces{} : RegistryPlaces::Below({HKEY_CURRENT_USER, L"Software\\korvessa-tests\\settings-dialog"});
    settingDlg dialog(nullptr, places);
    return static_cast<int>(dialog.DoModal());
}
