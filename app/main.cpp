// Placeholder entry point until the application object lands.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"tesselar手游助手", L"tesselar手游助手", MB_OK);
    return 0;
}
