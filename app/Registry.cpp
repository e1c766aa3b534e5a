/*
 * Reads, writes and deletes registry text at a RegistryPlace. Each call opens its own key through
 * a Key, which closes its handle when it goes out of scope. The deletes treat a missing key or
 * value as success, so repeating them is harmless.
 */
#include "Registry.h"
#include <shlwapi.h>
#include <vector>

namespace {

bool Missing(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

class Key {
public:
    ~Key() {
        if (handle) ::RegCloseKey(handle);
    }
    LSTATUS Open(const RegistryPlace& place, REGSAM rights) {
        return ::RegOpenKeyExW(place.root, place.path.c_str(), 0, rights, &handle);
    }
    LSTATUS Create(const RegistryPlace& place, REGSAM rights) {
        return ::RegCreateKeyExW(place.root, place.path.c_str(), 0, nullptr, 0, rights, nullptr, &handle, nullptr);
    }
    LSTATUS Set(const wchar_t* name, const std::wstring& text) const {
        // The REG_SZ size counts the terminating NUL: "ab" is 3 characters, or 6 bytes.
        DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    }
    HKEY handle = nullptr;
};

const REGSAM kWriteRights = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

} // namespace

std::optional<std::wstring> RegReadText(const RegistryPlace& place, const wchar_t* name) {
    Key key;
    if (key.Open(place, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, bytes = 0;
    // This first query reads no data and only learns the value's type and byte size.
    if (::RegQueryValueExW(key.handle, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    // Only text types are read; REG_EXPAND_SZ is returned as stored, with its variables
    // unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // One spare character: a stored text need not end in NUL.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key.handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // A stored value that lacks its NUL still ends here: an 8-byte value gets a 5-character buffer
    // whose last character is NUL.
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

bool RegKeyExists(const RegistryPlace& place) {
    Key key;
    return key.Open(place, KEY_READ) == ERROR_SUCCESS;
}

LSTATUS RegWriteText(const RegistryPlace& place, const wchar_t* name, const std::wstring& text) {
    Key key;
    // Create also makes the key and any missing parent keys.
    LSTATUS status = key.Create(place, kWriteRights);
    return status == ERROR_SUCCESS ? key.Set(name, text) : status;
}

LSTATUS RegWriteTextIfKeyExists(const RegistryPlace& place, const wchar_t* name, const std::wstring& text) {
    Key key;
    // Open, not Create: a missing key returns its error and nothing is made.
    LSTATUS status = key.Open(place, KEY_SET_VALUE);
    return status == ERROR_SUCCESS ? key.Set(name, text) : status;
}

LSTATUS RegDeleteValueAt(const RegistryPlace& place, const wchar_t* name) {
    Key key;
    LSTATUS status = key.Open(place, KEY_SET_VALUE);
    if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.handle, name);
    return Missing(status) ? ERROR_SUCCESS : status;
}

LSTATUS RegDeleteTreeAt(const RegistryPlace& place) {
    // SHDeleteKeyW: the recursive delete that Windows XP has.
    LSTATUS status = ::SHDeleteKeyW(place.root, place.path.c_str());
    return Missing(status) ? ERROR_SUCCESS : status;
}

LSTATUS RegDeleteKeyIfEmpty(const RegistryPlace& place) {
    DWORD subkeys = 0, values = 0;
    {
        // The key lives only inside this block, so its handle is closed before the key is deleted.
        Key key;
        LSTATUS status = key.Open(place, KEY_QUERY_VALUE);
        if (Missing(status)) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        status = ::RegQueryInfoKeyW(key.handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                    nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return status;
    }
    // A key that holds any subkey or value is left in place, and the call still reports success.
    if (subkeys || values) return ERROR_SUCCESS;
    LSTATUS status = ::RegDeleteKeyW(place.root, place.path.c_str());
    return Missing(status) ? ERROR_SUCCESS : status;
}
