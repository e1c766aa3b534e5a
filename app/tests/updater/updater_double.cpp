// Stands in for the maker's updater in the update check's tests: it writes
// its own path into the file that KORVESSA_UPDATE_MARK names, then ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t mark[MAX_PATH] = {}, self[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"KORVESSA_UPDATE_MARK", mark, MAX_PATH)) return 1;
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    HANDLE file = ::CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    ::WriteFile(file, self, length * sizeof(wchar_t), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
