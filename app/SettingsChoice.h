#pragma once
// The choices of the settings dialog, read from and saved to config.ini, the
// start-with-Windows entry and the .apk association.
#include <string>
#include <vector>
#include "Registry.h"

enum class CloseChoice { Tray, Exit, Ask };

struct SettingsChoice {
    bool autostart = false;
    bool autolink = false;      // double-clicking an .apk file installs it
    bool allwayslink = false;   // check the association at every start
    int installLocation = 2;    // 0 smart choice, 1 phone memory, 2 SD card
    CloseChoice close = CloseChoice::Exit;
};

SettingsChoice LoadSettingsChoice();

// Saves every choice. What could not be saved is left as it was and named in
// the result, one user-facing text per failure; empty when all was saved.
std::vector<std::wstring> SaveSettingsChoice(const SettingsChoice& choice, const RegistryPlaces& places = {});

// The Run value that starts the program with Windows: the quoted
// "korvessa.exe" of the program folder, whatever the running file is called.
std::wstring StartWithWindowsCommand();
