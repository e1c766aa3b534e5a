/*
 * Reads the "Setting" section of the QelConfig.ini files that lie beside the current module or
 * beside the program. Also gathers machine values (the first adapter's address and the processor
 * name) and URL-encodes text. Each getter falls back to a fixed default when its source is missing
 * or unreadable.
 */
#include "StatValues.h"

#include <iphlpapi.h>

#include <cstdio>
#include <vector>

#include "CurrentModule.h"
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

constexpr wchar_t kSection[] = L"Setting";
constexpr wchar_t kConfigName[] = L"QelConfig.ini";
constexpr wchar_t kDefaultStatHost[] = L"stat.nimbrel.com";

}  // namespace

std::wstring LibraryConfigPath() {
    return GetModuleDir(CurrentModule()) + kConfigName;
}

std::wstring ProgramConfigPath() { return GetModuleDir() + kConfigName; }

std::wstring ReadConfigText(const std::wstring& path, const wchar_t* key, const wchar_t* defaultValue, DWORD maxChars) {
    // One slot more than maxChars holds the terminator. The returned count excludes it, so a
    // longer value is cut to maxChars characters.
    std::vector<wchar_t> buffer(maxChars + 1);
    DWORD n = GetPrivateProfileStringW(kSection, key, defaultValue, buffer.data(), maxChars + 1, path.c_str());
    return std::wstring(buffer.data(), n);
}

std::wstring GetAdapterAddress() {
    ULONG size = 0;
    // The first call passes no buffer and only learns the size; ERROR_BUFFER_OVERFLOW means at
    // least one adapter exists.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return L"00-00-00-00-00-00";
    std::vector<BYTE> buffer(size);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(info, &size) != NO_ERROR) return L"00-00-00-00-00-00";
    BYTE a[6] = {};
    // Only the first adapter in the list is used; an address shorter than six bytes is padded with
    // zeros.
    for (UINT i = 0; i < 6 && i < info->AddressLength; ++i) a[i] = info->Address[i];
    wchar_t text[32];
    // Six bytes as two upper-case hex digits each, joined by five dashes: always 17 characters.
    swprintf(text, 32, L"%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

std::wstring GetChannel(const std::wstring& programConfig) {
    return ReadConfigText(programConfig, L"Channel", L"(null)", 259);
}

std::wstring GetProcessorName() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return L"";
    wchar_t name[257] = {};
    // 512 bytes is 256 characters, leaving the 257th slot zero as a terminator.
    DWORD bytes = 512;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return L"";
    // Bounded by the bytes returned, whether or not the stored value included its own terminator.
    return std::wstring(name, wcsnlen(name, bytes / sizeof(wchar_t)));
}

std::string UrlEncode(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // "=" and "&" pass through, so callers can hand over ready "&key=value" pieces.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' || c == '&') {
            out += static_cast<char>(c);
        } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
            out += '+';
        } else {
            out += '%';
            // High nibble first: byte 0xC3 becomes "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::wstring GetStatHost(const std::wstring& libraryConfig) {
    return ReadConfigText(libraryConfig, L"StatHost", kDefaultStatHost, 259);
}
