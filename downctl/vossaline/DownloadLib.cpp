/*
 * Loads the outside download library after a signer check, binds its exported functions by name
 * and calls its init. It also finds where the library file lives. FindDownloadLib tries a
 * remembered path first, then folders read from registry values, then a fixed folder under local
 * application data, skipping any path the caller has refused. Load must succeed before any bound
 * function is called, and Unload calls uninit before freeing the module.
 */
#include "DownloadLib.h"

#include <shlobj.h>

#include "TrustCheck.h"

namespace {

template <typename Fn>
bool BindOne(HMODULE module, const char* name, Fn& fn) {
    // GetProcAddress gives a generic function pointer; passing through void* converts it to the
    // exact signature, and a missing export leaves fn null.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

// RegQueryValueExW: 32-bit XP has no RegGetValueW.
std::wstring ReadRegistryText(HKEY hive, const wchar_t* subkey, const wchar_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return L"";
    wchar_t text[MAX_PATH + 1] = {};
    // The size given leaves one character of text unused, so the terminator written below always
    // fits; at most MAX_PATH characters are read.
    DWORD type = 0, bytes = MAX_PATH * sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return L"";
    // Example: 10 bytes read put the terminator at index 5.
    text[bytes / sizeof(wchar_t)] = L'\0';   // a stored text need not end in a terminator
    return text;
}

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
    return path;
}

}  // namespace

// The && chain stops at the first missing required export and leaves the later pointers unset; the
// two optional ones are bound regardless and may stay null.
bool DownloadLib::Bind() {
    // The first eleven are required; the speed limits are optional.
    bool ok = BindOne(module_, "init", init) && BindOne(module_, "uninit", uninit) &&
              BindOne(module_, "create_new_task", create_new_task) && BindOne(module_, "delete_task", delete_task) &&
              BindOne(module_, "start_task", start_task) && BindOne(module_, "stop_task", stop_task) &&
              BindOne(module_, "query_task_info", query_task_info) &&
              BindOne(module_, "get_failure_detail", get_failure_detail) &&
              BindOne(module_, "set_speed_limit", set_speed_limit) &&
              BindOne(module_, "create_continued_task", create_continued_task) &&
              BindOne(module_, "is_tempfile_exist", is_tempfile_exist);
    BindOne(module_, "cancel_speed_limit", cancel_speed_limit);
    BindOne(module_, "set_upload_speed_limit", set_upload_speed_limit);
    return ok;
}

bool DownloadLib::Load(const std::wstring& path, const std::wstring& expectedSigner, std::wstring* error) {
    // An already loaded library is kept, so a call with another path or signer still returns true.
    if (module_) return true;
    module_ = LoadVerifiedLibrary(path, expectedSigner, error);
    if (!module_) return false;
    if (!Bind()) {
        if (error) *error = L"library lacks a function";
    } else if (init() != 1) {
        if (error) *error = L"library init failed";
    } else {
        path_ = path;
        return true;
    }
    // On any failure after loading, the module is freed and module_ reset so a later Load can try
    // again; path_ is set only on success.
    FreeLibrary(module_);
    module_ = nullptr;
    return false;
}

void DownloadLib::Unload() {
    if (!module_) return;
    // uninit must run before FreeLibrary, as its code lives in the module.
    uninit();
    FreeLibrary(module_);
    module_ = nullptr;
}

std::wstring FetchedLibFolder() {
    std::wstring local = KnownFolder(CSIDL_LOCAL_APPDATA);
    // The trailing backslash lets kLibFileName be appended directly.
    return local.empty() ? L"" : local + L"\\Thunder Network\\tp\\";
}

std::wstring FindDownloadLib(const std::wstring& remembered, const std::set<std::wstring>& refused) {
    // A candidate is usable when it exists, is not a folder and is not in the caller's refused
    // set.
    auto usable = [&](const std::wstring& path) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && !refused.count(path);
    };
    if (!remembered.empty() && usable(remembered)) return remembered;
    struct Place {
        const wchar_t* subkey;
        const wchar_t* value;
    };
    static const Place places[] = {
        {L"SOFTWARE\\Thunder Network\\Xmp", L"Path"},
        {L"Software\\Thunder Network\\DS\\Ver1", L"file_path"},
        {L"SOFTWARE\\Thunder Network\\ThunderOem\\thunder_backwnd", L"Path"},
    };
    for (const Place& place : places) {
        // Each place is tried in the machine hive, then the user hive, and each folder both as it
        // is and through its sibling tp folder; the first usable candidate wins.
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            std::wstring folder = ReadRegistryText(hive, place.subkey, place.value);
            if (folder.empty()) continue;
            for (const wchar_t* tail : {L"\\", L"\\..\\tp\\"}) {
                std::wstring candidate = folder + tail + kLibFileName;
                if (usable(candidate)) return candidate;
            }
        }
    }
    std::wstring fetched = FetchedLibFolder();
    if (!fetched.empty() && usable(fetched + kLibFileName)) return fetched + kLibFileName;
    return L"";
}
