// A stand-in for the emulator plug-in with its exports' names and calling
// convention. StartPavanel records its arguments in oxbrin_double.log beside
// the library and plays the progress codes of oxbrin_double.script (lines
// "code<TAB>first<TAB>second<TAB>delay ms"; first is text, second a number)
// on a thread of its own, as the plug-in's threads would, noting each code
// in oxbrin_double.played once its callback has returned. QelGetAppList lists
// the fake emulator's games from its app folders ("LastProPath" of the
// emulator's key, or of the key named by OXBRIN_DOUBLE_KEY, "HKCU\path").
#include <windows.h>
#include <oaidl.h>

#include <sstream>
#include <string>
#include <vector>

using StartPavanelCallback = void(CALLBACK*)(int code, VARIANT first, VARIANT second);
struct EmuAppItem {
    wchar_t* gameId;
    wchar_t* gameName;
    wchar_t* iconPath;
};

namespace {

// Set by DllMain when the library loads, so Folder() resolves the library's own file rather than
// the host program's.
HMODULE g_module;

// Returns the library's folder with its trailing backslash kept (find_last_of + 1), so callers
// append a bare file name.
std::wstring Folder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(g_module, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Measures the UTF-8 length first, then converts into a string of exactly that size; empty input
// gives size 0 and an empty result.
std::string Utf8(const std::wstring& text) {
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// Same two-pass sizing as Utf8, in the other direction; script fields are read as UTF-8 and
// widened here.
std::wstring Wide(const std::string& text) {
    int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size);
    return out;
}

// A missing file yields an empty string, so a missing script plays no steps.
std::string ReadAll(const std::wstring& path) {
    std::string data;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) data.append(buffer, n);
    ::CloseHandle(file);
    return data;
}

// FILE_APPEND_DATA writes at the end and OPEN_ALWAYS creates the file on first use; failure to
// open is silently ignored.
void Append(const std::wstring& path, const std::string& text) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

struct Step {
    int code;
    std::wstring first;
    long second;
    DWORD delay;
};

struct Playback {
    StartPavanelCallback callback;
    std::vector<Step> steps;
};

// Runs on its own thread and owns the Playback, deleting it after the last step.
DWORD WINAPI Play(void* arg) {
    Playback* playback = static_cast<Playback*>(arg);
    for (const Step& step : playback->steps) {
        ::Sleep(step.delay);
        VARIANT first, second;
        first.vt = VT_BSTR;
        first.bstrVal = ::SysAllocString(step.first.c_str());
        second.vt = VT_I4;
        second.lVal = step.second;
        // The VARIANTs go by value and the BSTR is freed right after the call returns, so a
        // callback that keeps the text must copy it.
        playback->callback(step.code, first, second);
        ::VariantClear(&first);
        // Written only after the callback returns, so a code present in oxbrin_double.played means
        // its callback has finished.
        Append(Folder() + L"oxbrin_double.played", std::to_string(step.code) + "\n");
    }
    delete playback;
    return 0;
}

// Re-read on each StartPavanel, so a test can change the script between calls.
std::vector<Step> ReadScript() {
    std::vector<Step> steps;
    std::istringstream file(ReadAll(Folder() + L"oxbrin_double.script"));
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string code, first, second, delay;
        // Lines with fewer than four tab-separated fields are skipped; the delay takes the rest of
        // the line. For example "3\tabc\t7\t250" gives code 3, first L"abc", second 7 and a 250 ms
        // wait.
        if (!std::getline(fields, code, '\t') || !std::getline(fields, first, '\t') ||
            !std::getline(fields, second, '\t') || !std::getline(fields, delay))
            continue;
        steps.push_back({std::atoi(code.c_str()), Wide(first), std::atol(second.c_str()),
                         DWORD(std::atol(delay.c_str()))});
    }
    return steps;
}

// Defaults to the HKLM key; OXBRIN_DOUBLE_KEY switches to HKCU only when it starts with "HKCU\",
// otherwise it is ignored.
std::wstring LastProPath() {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path = L"SOFTWARE\\nimbrel\\pavanel";
    wchar_t named[512] = {};
    if (::GetEnvironmentVariableW(L"OXBRIN_DOUBLE_KEY", named, 512) && wcsncmp(named, L"HKCU\\", 5) == 0) {
        root = HKEY_CURRENT_USER;
        path = named + 5;
    }
    wchar_t value[MAX_PATH] = {};
    // One wchar_t is held back so the zeroed buffer stays terminated even when the stored value
    // fills it.
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    HKEY key;
    // A missing key gives an empty path; a missing value leaves the buffer zeroed, which also
    // reads as empty.
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    ::RegQueryValueExW(key, L"LastProPath", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    ::RegCloseKey(key);
    return value;
}

// Reads from section AppInfo; a missing key gives an empty string, and values are cut to 259
// characters.
std::wstring Ini(const std::wstring& file, const wchar_t* key) {
    wchar_t value[260] = {};
    ::GetPrivateProfileStringW(L"AppInfo", key, L"", value, 260, file.c_str());
    return value;
}

// Always a 260-wide zeroed buffer, so text longer than 259 characters is truncated but stays
// terminated.
wchar_t* Copy(const std::wstring& text) {
    auto* buffer = new wchar_t[260]();
    wcsncpy(buffer, text.c_str(), 259);
    return buffer;
}

// Recurses into every subdirectory, so nested app folders are found. The INI must be named after
// its own folder, e.g. AppData\a\b\b.ini.
void FindApps(const std::wstring& folder, std::vector<EmuAppItem>& items) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L".." || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::wstring app = folder + L"\\" + name, ini = app + L"\\" + name + L".ini";
        if (::GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES) {
            std::wstring id = Ini(ini, L"game_id");
            // "game_id" wins; "key" is the fallback. Folders with neither are not listed, but
            // their subfolders are still searched.
            if (id.empty()) id = Ini(ini, L"key");
            if (!id.empty())
                items.push_back({Copy(id), Copy(Ini(ini, L"game_name")), Copy(app + L"\\" + Ini(ini, L"icon"))});
        }
        FindApps(app, items);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

} // namespace

// Logs every argument (null as empty) with the calling thread id, then returns at once while any
// steps play on another thread.
extern "C" __declspec(dllexport) void WINAPI StartPavanel(const wchar_t* installDir, const wchar_t* item,
                                                          const wchar_t* lim, int flags, StartPavanelCallback callback) {
    std::ostringstream line;
    line << "StartPavanel|" << Utf8(installDir ? installDir : L"") << "|" << Utf8(item ? item : L"") << "|"
         << Utf8(lim ? lim : L"") << "|" << flags << "|" << (callback ? "callback" : "none") << "|thread "
         << ::GetCurrentThreadId() << "\n";
    Append(Folder() + L"oxbrin_double.log", line.str());
    // Without a callback nothing is played.
    if (!callback) return;
    auto* playback = new Playback{callback, ReadScript()};
    // If the thread cannot start, the Playback is freed here, since Play never runs to free it.
    if (HANDLE thread = ::CreateThread(nullptr, 0, Play, playback, 0, nullptr)) ::CloseHandle(thread);
    else delete playback;
}

// When the program path is missing or its file does not exist, items and count are left untouched.
extern "C" __declspec(dllexport) void WINAPI QelGetAppList(EmuAppItem** items, int* count) {
    std::wstring program = LastProPath();
    if (program.empty() || ::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // Strips the file name and then its folder: ...\Pavanel\bin\Pavanel.exe becomes
    // ...\Pavanel\AppData.
    std::wstring root = program.substr(0, program.find_last_of(L'\\'));
    root = root.substr(0, root.find_last_of(L'\\')) + L"\\AppData";
    std::vector<EmuAppItem> found;
    FindApps(root, found);
    // Holds found.size() + 1 entries while count reports only the found ones; zero games still
    // gives a non-null array.
    auto* list = new EmuAppItem[found.size() + 1];   // the caller never frees it
    std::copy(found.begin(), found.end(), list);
    *items = list;
    *count = int(found.size());
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}
