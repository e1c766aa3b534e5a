#pragma once
// A COM result as the kit's error texts show it: "0x80004005".
#include <windows.h>
#include <cwchar>
#include <string>

inline std::wstring HresultText(HRESULT hr) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}
