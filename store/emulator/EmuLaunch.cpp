/*
 * Starts emulator launches and reports their progress. LaunchInEmulator copies the item into a
 * heap buffer and hands it to EmuLaunchThread. That thread loads the plug-in, calls StartPavanel
 * with EmuProgressCallback, then sleeps g_holdMs before the plug-in unloads. The callback turns
 * the plug-in's two VARIANTs into one bar position and posts it to the install dialog. The
 * registry helpers read a key whose root and path tests may replace.
 */
#include "EmuLaunch.h"

#include <process.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "EmuInstallDia.h"
#include "EmulatorPlugin.h"
#include "FileUtil.h"
#include "TextConvert.h"

const wchar_t kEmulatorKey[] = L"SOFTWARE\\nimbrel\\pavanel";

namespace {

HKEY g_keyRoot = HKEY_LOCAL_MACHINE;
std::wstring g_keyPath = kEmulatorKey;
// 2,000,000 ms is about 33 minutes that each launch thread keeps the library loaded after
// StartPavanel returns.
DWORD g_holdMs = 2000000;
std::atomic<unsigned> g_callsEnded{0};

// The plug-in's threads and callbacks may still run after its call returns:
// the launch keeps the library loaded a long while before unloading it.
unsigned __stdcall EmuLaunchThread(void* buffer) {
    // Takes ownership of the buffer LaunchInEmulator released, so it is freed on every path of
    // this thread.
    std::unique_ptr<wchar_t[]> item(static_cast<wchar_t*>(buffer));
    EmulatorPlugin plugin;
    std::wstring folder = GetModuleDir() + L"emulator";
    if (!::PathIsDirectoryW(folder.c_str())) ::CreateDirectoryW(folder.c_str(), nullptr);
    if (StartPavanelFn start = plugin.StartPavanel())
        start(folder.c_str(), item.get(), L"", 0, EmuProgressCallback);
    // Counted before the hold, so tests see the call end without waiting out g_holdMs; also
    // counted when the export is missing.
    ++g_callsEnded;
    item.reset();
    ::Sleep(g_holdMs);
    return 0;
}

// The value's text in the ANSI code page, read like atoi.
int LeadingNumber(const VARIANT& value) {
    VARIANT text;
    ::VariantInit(&text);
    int number = 0;
    // Example: a BSTR "42%" gives 42 and "abc" gives 0, as atoi stops at the first non-digit.
    if (SUCCEEDED(::VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR)) && text.bstrVal)
        number = std::atoi(WideToAnsi(std::wstring(text.bstrVal, ::SysStringLen(text.bstrVal))).c_str());
    ::VariantClear(&text);
    return number;
}

// The value's low 16 bits as a signed number (0 for a value without a number).
int ShortNumber(const VARIANT& value) {
    if (value.vt == VT_I2) return value.iVal;
    VARIANT number;
    ::VariantInit(&number);
    int result = 0;
    // Example: a VT_I4 of 65535 keeps low bits 0xFFFF and reads as -1; 70000 (0x11170) keeps
    // 0x1170, which is 4464.
    if (SUCCEEDED(::VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4)))
        result = static_cast<short>(static_cast<unsigned short>(number.lVal & 0xFFFF));
    ::VariantClear(&number);
    return result;
}

} // namespace

void SetEmulatorKeyForTests(HKEY root, const std::wstring& path) {
    g_keyRoot = root;
    g_keyPath = path;
}

void SetEmulatorHoldForTests(DWORD milliseconds) { g_holdMs = milliseconds; }

unsigned EmulatorCallsEnded() { return g_callsEnded.load(); }

bool IsLocalPackageFile(const std::wstring& item) {
    // OR 0x20 lowers an ASCII capital, so 'C' and 'c' both pass the a-z test; a size above 3
    // requires a name after the drive root.
    wchar_t drive = item.empty() ? L'\0' : static_cast<wchar_t>(item[0] | 0x20);
    bool drivePath = item.size() > 3 && drive >= L'a' && drive <= L'z' && item[1] == L':' &&
                     (item[2] == L'\\' || item[2] == L'/');
    if (!drivePath) return false;
    DWORD attributes = ::GetFileAttributesW(item.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EmulatorInstalled() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(g_keyRoot, g_keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

std::wstring EmulatorAppDataFolder() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(g_keyRoot, g_keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    wchar_t value[260] = {};
    // 260 units are 520 bytes; asking for 518 keeps value[259] zero even when the stored string
    // has no terminator.
    DWORD type = 0, bytes = sizeof(value) - sizeof(wchar_t);   // room for the NUL a value may lack
    LSTATUS status = ::RegQueryValueExW(key, L"LastProPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return L"";
    std::wstring path(value, wcsnlen(value, 259));
    // Drops two trailing components: C:\Emu\bin\app.exe becomes C:\Emu, then C:\Emu\AppData; fewer
    // than two backslashes, or one only at the start, yields empty.
    for (int i = 0; i < 2; ++i) {
        size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash == 0) return L"";
        path.resize(slash);
    }
    return path + L"\\AppData";
}

bool LaunchInEmulator(const std::wstring& item) {
    // Stops at an embedded NUL, so a long string whose NUL sits at 10 still fits; at most 199
    // units pass, leaving room for the terminator.
    size_t length = wcsnlen(item.c_str(), item.size());   // the text up to a NUL
    if (length > kEmuItemMaxChars) return false;
    auto buffer = std::make_unique<wchar_t[]>(kEmuItemBufferChars);
    wmemcpy(buffer.get(), item.c_str(), length);
    buffer[length] = L'\0';

    if (::PathIsURLW(buffer.get()) || !EmulatorInstalled()) g_emuInstallDia.ShowAnew();

    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, EmuLaunchThread, buffer.get(), 0, nullptr));
    if (!thread) return false;   // the buffer is still ours and goes with it
    buffer.release();            // the thread owns it now
    ::CloseHandle(thread);
    return true;
}

EmuProgressView ProgressViewFor(int code, int position) {
    static const wchar_t* const kStatus[] = {L"正在下载模拟器", L"下载模拟器完成", L"正在安装模拟器",
                                             L"安装模拟器完成", L"正在下载apk", L"下载apk完成"};
    // Codes outside 0 to 5 get an empty status, while the hint from 4 and the flow end from 5 hold
    // for any larger code too.
    const wchar_t* status = code >= 0 && code <= 5 ? kStatus[code] : L"";
    return {position, status, code >= 4, code >= 5};
}

int ProgressPosition(int code, const VARIANT& first, const VARIANT& second) {
    return code >= 4 ? ShortNumber(second) : LeadingNumber(first);
}

void CALLBACK EmuProgressCallback(int code, VARIANT first, VARIANT second) {
    EmuInstallDia::PostProgress(code, ProgressPosition(code, first, second));
}
