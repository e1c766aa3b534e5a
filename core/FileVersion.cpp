/*
 * Reads the fixed version numbers from a file's version resource as dotted text, and compares
 * dotted version texts slot by slot from the most significant.
 */
#include "FileVersion.h"
#include <windows.h>
#include <vector>
#include "ModulePath.h"
#include "TextConvert.h"

std::wstring FileVersionText(const std::wstring& path) {
    DWORD ignored = 0;
    // Size 0 means no readable version resource, so the text is empty.
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // "\\" asks for the root block, a VS_FIXEDFILEINFO; a block shorter than that is refused.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return {};
    DWORD ms = fixed->dwFileVersionMS, ls = fixed->dwFileVersionLS;
    wchar_t text[64] = {};
    if (ls != 0)
        swprintf(text, 64, L"%d.%d.%d.%d", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
    else if (ms != 0)
        swprintf(text, 64, L"%d.%d", HIWORD(ms), LOWORD(ms));
    return text;
}

std::wstring ProgramFilePath() { return ModuleFilePath(); }

namespace {

// Parts of a version, most significant first in slot 3; false when the text
// is not one to four decimal parts.
bool VersionSlots(const std::wstring& text, long long slots[4]) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find(L'.', start);
        std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        if (!part.empty()) parts.push_back(part);
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    if (parts.empty() || parts.size() > 4) return false;
    for (int i = 0; i < 4; ++i) slots[i] = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Long parts are not versions either: they would overflow the slot.
        if (!IsNumericString(parts[i]) || parts[i].size() > 9) return false;
        slots[3 - i] = _wtoi(parts[i].c_str());
    }
    return true;
}

} // namespace

int CompareVersions(const std::wstring& first, const std::wstring& second) {
    long long a[4], b[4];
    // A bad first text is reported before the second is read.
    if (!VersionSlots(first, a)) return -21;
    if (!VersionSlots(second, b)) return -22;
    // From slot 3 down: "1.10" against "1.9" first differs at slot 2, where 10 > 9 gives 1.
    for (int slot = 3; slot >= 0; --slot)
        if (a[slot] != b[slot]) return a[slot] > b[slot] ? 1 : -1;
    return 0;
}
