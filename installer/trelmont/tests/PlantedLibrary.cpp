// A library someone put beside the downloader host under the name of one the
// process loads: when loaded it writes "planted-library-loaded.txt" beside
// itself and refuses to stay.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring mark(path, n);
    mark = mark.substr(0, mark.find_last_of(L'\\') + 1) + L"planted-library-loaded.txt";
    HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return FALSE;
}
