#include "SettingsDlg.h"

// The settings dialog is not built yet; the settings button and the tray's
// settings item already lead here.
void ShowSettingsDialog(HWND) {}
