#include "FileVersion.h"
#include <windows.h>
#include <vector>
#include "ModulePath.h"

std::wstring FileVersionText(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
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
