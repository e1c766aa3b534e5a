#include "FakeEmulator.h"

#include <vector>

#include "CxImage.h"
#include "DibSection.h"
#include "FaceFont.h"

namespace {

void MakeFolders(const std::wstring& path) {
    // The search starts at index 3 to skip a drive root: "C:\a\b" creates "C:\a", then the whole
    // path. Failures for folders that already exist are ignored.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
}

// An INI file in UTF-16, so the profile functions keep every character.
void WriteUnicodeIni(const std::wstring& path) {
    // Only the byte order mark is written, which makes the file UTF-16 LE, so later
    // WritePrivateProfileStringW calls keep non-ASCII text.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const wchar_t bom = 0xFEFF;
    DWORD written = 0;
    ::WriteFile(file, &bom, sizeof(bom), &written, nullptr);
    ::CloseHandle(file);
}

} // namespace

FakeEmulator::FakeEmulator(const std::wstring& folder) {
    MakeFolders(folder + L"Pavanel\\bin");
    m_program = folder + L"Pavanel\\bin\\Pavanel.exe";
    m_appData = folder + L"Pavanel\\AppData";
    MakeFolders(m_appData);
    // The program is an empty file; it only has to exist at the path that Register stores.
    HANDLE file = ::CreateFileW(m_program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(file);
}

FakeEmulator::~FakeEmulator() {
    if (!m_root) return;
    // Register created this key, so the whole key goes. RegDeleteKeyW removes only a key that has
    // no subkeys.
    if (!m_keyExisted) {
        ::RegDeleteKeyW(m_root, m_keyPath.c_str());
        return;
    }
    HKEY key;
    if (::RegOpenKeyExW(m_root, m_keyPath.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // m_oldValue is empty when the key had no LastProPath before Register, so the value is deleted
    // instead of restored.
    if (m_oldValue)
        ::RegSetValueExW(key, L"LastProPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_oldValue->c_str()),
                         DWORD((m_oldValue->size() + 1) * sizeof(wchar_t)));
    else
        ::RegDeleteValueW(key, L"LastProPath");
    ::RegCloseKey(key);
}

std::wstring FakeEmulator::AddGame(const Game& game) {
    std::wstring folder = m_appData + L"\\" + game.folder;
    MakeFolders(folder);
    // The INI is named after the last folder, so a game.folder of "a\b" gives "a\b\b.ini".
    std::wstring leaf = folder.substr(folder.find_last_of(L'\\') + 1);
    std::wstring ini = folder + L"\\" + leaf + L".ini";
    WriteUnicodeIni(ini);
    ::WritePrivateProfileStringW(L"AppInfo", game.asKey ? L"key" : L"game_id", game.id.c_str(), ini.c_str());
    ::WritePrivateProfileStringW(L"AppInfo", L"game_name", game.name.c_str(), ini.c_str());
    ::WritePrivateProfileStringW(L"AppInfo", L"icon", game.icon.c_str(), ini.c_str());
    // Without a drawn icon, the INI still names the icon file.
    if (game.drawIcon && !game.icon.empty()) DrawGameIcon(folder + L"\\" + game.icon, game.colour, game.name);
    return folder;
}

bool FakeEmulator::Register(HKEY root, const std::wstring& keyPath) {
    HKEY key;
    m_keyExisted = ::RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (m_keyExisted) {
        wchar_t value[MAX_PATH] = {};
        // One wchar_t is held back, so the zeroed buffer keeps a terminator even if the stored
        // value lacks one.
        DWORD bytes = sizeof(value) - sizeof(wchar_t);
        if (::RegQueryValueExW(key, L"LastProPath", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes) ==
            ERROR_SUCCESS)
            m_oldValue = value;
        ::RegCloseKey(key);
    }
    if (::RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // m_root is set only once the key opens, so the destructor does nothing when Register failed
    // before this point.
    m_root = root;
    m_keyPath = keyPath;
    LSTATUS status = ::RegSetValueExW(key, L"LastProPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_program.c_str()),
                                      DWORD((m_program.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool DrawGameIcon(const std::wstring& path, uint32_t colour, const std::wstring& label, bool blackBackground) {
    const int side = 96;
    uint32_t* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDib32(side, side, &bits);
    if (!bitmap) {
        ::DeleteDC(dc);
        return false;
    }
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    // colour is 0xRRGGBB: 0x3366CC gives RGB(0x33, 0x66, 0xCC).
    const COLORREF fill = RGB(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
    HBRUSH brush = ::CreateSolidBrush(fill);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    // NULL_PEN leaves the rounded tile without an outline.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::RoundRect(dc, 4, 4, side - 4, side - 4, 28, 28);
    HFONT font = CreateFaceFont(L"WenQuanYi Micro Hei", -52,
                                {.weight = FW_BOLD, .charSet = DEFAULT_CHARSET, .quality = ANTIALIASED_QUALITY});
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    RECT box{0, 0, side, side};
    std::wstring letter = label.empty() ? L"?" : label.substr(0, 1);
    ::DrawTextW(dc, letter.c_str(), 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::GdiFlush();

    // GDI leaves alpha alone: the tile's pixels are the ones it drew.
    CxImage image(side, side);
    const auto* pixels = bits;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // A pixel counts as drawn when its RGB is not zero, so pure black pixels inside the
            // tile also count as background.
            uint32_t p = pixels[y * side + x] & 0xFFFFFF;
            bool drawn = p != 0;
            // RGBQUAD runs blue, green, red, alpha. With blackBackground every pixel is opaque;
            // otherwise the corners outside the tile become transparent.
            RGBQUAD c{BYTE(p & 0xFF), BYTE(p >> 8 & 0xFF), BYTE(p >> 16 & 0xFF), BYTE(drawn || blackBackground ? 255 : 0)};
            image.SetPixelColor(x, y, c);
        }
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(font);
    ::DeleteObject(brush);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    // PNG keeps the alpha channel set above.
    return image.Save(path, CXIMAGE_FORMAT_PNG);
}
