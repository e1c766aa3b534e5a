// Writes debug strings that a debugger must read whole: a long one, and one
// that ends right before memory the program cannot read.
#include <windows.h>
#include <cwchar>
#include <string>

int main() {
    std::wstring longText;
    for (int i = 0; longText.size() < 30000; ++i) longText += std::to_wstring(i % 10);
    OutputDebugStringW(longText.c_str());

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, system.dwPageSize * 2, MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old);
    const wchar_t text[] = L"下载完成 done";
    auto* atEnd = reinterpret_cast<wchar_t*>(pages + system.dwPageSize - sizeof text);
    wmemcpy(atEnd, text, sizeof text / sizeof text[0]);
    OutputDebugStringW(atEnd);
    return 0;
}
