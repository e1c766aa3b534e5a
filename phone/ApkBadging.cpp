#include "ApkBadging.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "TextConvert.h"
#include "ZipArchive.h"

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// True when `pos` starts " name='" (the next attribute of the same line).
bool IsAttributeStart(std::string_view line, size_t pos) {
    if (pos >= line.size() || line[pos] != ' ') return false;
    size_t i = pos + 1;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    return i > pos + 1 && line.substr(i, 2) == "='";
}

// aapt escapes a backslash, a double quote and a line break in values.
std::string Unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The value of `name='...'` in one line. aapt does not escape "'", so a
// value ends at the quote that closes the line or starts the next attribute:
// a label such as Assassin's Creed stays whole.
std::optional<std::string> Attribute(std::string_view line, std::string_view name) {
    std::string marker = std::string(name) + "='";
    for (size_t at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
        if (at > 0 && line[at - 1] != ' ') continue;   // "icon" inside "launcher-icon"
        size_t begin = at + marker.size();
        size_t end = std::string_view::npos;
        for (size_t q = line.find('\'', begin); q != std::string_view::npos; q = line.find('\'', q + 1)) {
            end = q;
            if (q + 1 == line.size() || IsAttributeStart(line, q + 1)) break;
        }
        if (end == std::string_view::npos) return std::nullopt;
        return Unescape(line.substr(begin, end - begin));
    }
    return std::nullopt;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

ApkFacts ParseBadging(std::string_view output) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;   // the dump ends at its first empty line
        lines.push_back(line);
        start = end + 1;
    }
    ApkFacts facts;
    for (std::string_view line : lines)
        if (line.find("ERROR: dump failed") != std::string_view::npos) {
            facts.dumpFailed = true;
            return facts;
        }
    std::optional<std::string> label, package, version, icon;
    for (std::string_view line : lines) {
        if (!label && StartsWith(line, "application: ")) label = Attribute(line, "label");
        if (!package && StartsWith(line, "package: ")) package = Attribute(line, "name");
        if (!version) version = Attribute(line, "versionName");
        if (!icon) icon = Attribute(line, "icon");
    }
    // A "?" in a label stands for a character aapt could not print; it is
    // dropped, as it would be no use in the icon's file name either.
    std::string labelText = label.value_or("");
    std::erase(labelText, '?');
    facts.label = Utf8ToWide(labelText);
    facts.packageName = Utf8ToWide(package.value_or(""));
    facts.versionName = Utf8ToWide(version.value_or(""));
    facts.iconEntry = Utf8ToWide(icon.value_or(""));
    return facts;
}

std::wstring FormatApkSize(uint64_t bytes) {
    wchar_t text[64];
    if (bytes < 1024)
        swprintf(text, 64, L"%.1f字节", double(bytes));
    else if (bytes < 1024 * 1024)
        swprintf(text, 64, L"%.1fKB", double(bytes) / 1024);
    else
        swprintf(text, 64, L"%.1fMB", double(bytes) / 1024 / 1024);
    return text;
}

std::wstring ApkSizeText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size = {};
    BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok ? FormatApkSize(uint64_t(size.QuadPart)) : L"";
}

bool ExtractZipEntry(const std::wstring& archive, const std::wstring& entry, const std::wstring& target) {
    // An icon is small; a larger entry is a damaged or hostile package.
    constexpr uint64_t kMaxEntryBytes = 16 * 1024 * 1024;
    if (archive.empty() || entry.empty() || target.empty()) return false;
    unzFile zip = OpenZipArchive(archive);
    if (!zip) return false;
    std::string name = WideToUtf8(entry);
    bool ok = false;
    unz_file_info64 info = {};
    if (unzLocateFile(zip, name.c_str(), 2 /* ignore case */) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= kMaxEntryBytes) {
        // Unpacked beside the target first, so a damaged entry never
        // replaces a good picture with half of one.
        std::wstring working = target + L".part";
        HANDLE out = CreateFileW(working.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            uint64_t total = 0;
            ok = ReadZipEntry(zip, [&](const char* data, size_t size) {
                DWORD written = 0;
                total += size;
                return total <= kMaxEntryBytes && WriteFile(out, data, DWORD(size), &written, nullptr) &&
                       written == DWORD(size);
            });
            CloseHandle(out);
            ok = ok && MoveFileExW(working.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!ok) DeleteFileW(working.c_str());
        }
    }
    unzClose(zip);
    return ok;
}

bool IsReadablePackage(const std::wstring& path) {
    if (path.empty() || path.size() >= MAX_PATH || path.find(L'\0') != std::wstring::npos) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char head[4] = {};
    DWORD got = 0;
    bool readable = GetFileType(file) == FILE_TYPE_DISK && ReadFile(file, head, sizeof head, &got, nullptr) &&
                    got == sizeof head && memcmp(head, "PK\x03\x04", sizeof head) == 0;
    CloseHandle(file);
    return readable;
}
