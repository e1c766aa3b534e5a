// oxbrin.dll: the emulator plug-in's entry and exports.
#include <windows.h>

#include <string>

#include "EmuPlugin.h"
#include "OxbrinExports.h"

namespace {

// A null pointer becomes "", so the members of the plugin instance never receive null strings.
std::wstring Text(const wchar_t* text) { return text ? text : L""; }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        CEmuPlugin::Instance().Attach(module);
    else if (reason == DLL_PROCESS_DETACH)
        CEmuPlugin::Instance().Detach(reserved != nullptr);
    // Always returns TRUE, so attaching never makes the library load fail.
    return TRUE;
}

extern "C" void WINAPI StartPavanel(const wchar_t* installDir, const wchar_t* item, const wchar_t* lim, int flags,
                                    StartPavanelCallback callback) {
    CEmuPlugin::Instance().StartPavanel(Text(installDir), Text(item), Text(lim), flags, callback);
}

// Both pointers pass straight through to the plugin instance, unchecked.
extern "C" void WINAPI QelGetAppList(EmuAppItem** items, int* count) { CEmuPlugin::Instance().QelGetAppList(items, count); }

extern "C" void WINAPI StartUpdate(UpdateCallback callback) { CEmuPlugin::Instance().StartUpdate(callback); }
