#pragma once
// A fake installation of the Android emulator for tests: its program file
// (<folder>Pavanel\bin\Pavanel.exe, empty), its app folders under
// <folder>Pavanel\AppData, each with the INI file named after its folder
// and an icon picture, and the "LastProPath" registry value that points to
// it. The value is put back as it was when the object goes.
#include <windows.h>
#include <cstdint>
#include <optional>
#include <string>

class FakeEmulator {
public:
    // folder ends in "\".
    explicit FakeEmulator(const std::wstring& folder);
    ~FakeEmulator();
    FakeEmulator(const FakeEmulator&) = delete;
    FakeEmulator& operator=(const FakeEmulator&) = delete;

    const std::wstring& ProgramPath() const { return m_program; }
    const std::wstring& AppData() const { return m_appData; }

    struct Game {
        std::wstring folder;       // below AppData, may be nested ("a\b")
        std::wstring id;           // written as "game_id" (or "key" when asKey)
        std::wstring name;
        std::wstring icon;         // the "icon" value; a picture is drawn there when drawIcon
        uint32_t colour = 0x2f80d1;
        bool asKey = false;
        bool drawIcon = true;
    };
    // Writes the game's INI file (and its icon); returns the app folder.
    std::wstring AddGame(const Game& game);

    // Sets "LastProPath" of the key (created when missing) to the program path.
    bool Register(HKEY root, const std::wstring& keyPath);

private:
    std::wstring m_program, m_appData;
    HKEY m_root = nullptr;
    std::wstring m_keyPath;
    bool m_keyExisted = false;
    std::optional<std::wstring> m_oldValue;
};

// A square icon picture: a rounded tile of the colour with the first letter
// of the label in white, on a transparent (or, when blackBackground, black)
// background. Written as PNG.
bool DrawGameIcon(const std::wstring& path, uint32_t colour, const std::wstring& label, bool blackBackground = false);
