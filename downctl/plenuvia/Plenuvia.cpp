// The in-process server entry points of plenuvia.dll.
#include <windows.h>
#include <ole2.h>

#include "ComModule.h"
#include "DownCore.h"

namespace {

// Set once on process attach and handed to every registration call.
HMODULE g_module = nullptr;

// The one class this server registers: its ids, display name, ProgIDs, apartment threading, type
// library and AppID.
const com::ServerInfo kDownCoreServer = {
    &CLSID_DownCore, L"DownCore Class", kDownCoreProgId, kDownCoreVersionlessProgId, L"Apartment",
    &LIBID_PlenuviaLib, &APPID_Plenuvia, L"plenuvia",
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        CDownCore::SetModule(instance);
        // The DLL takes no notice of thread starts and ends.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    // Only CLSID_DownCore gets a factory; any other class id is refused with
    // CLASS_E_CLASSNOTAVAILABLE.
    return com::GetClassObject(clsid, CLSID_DownCore, &CDownCore::Create, iid, out);
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

// Plain registration is always machine-wide.
STDAPI DllRegisterServer() { return com::RegisterServer(g_module, kDownCoreServer, false); }

STDAPI DllUnregisterServer() { return com::UnregisterServer(g_module, kDownCoreServer, false); }

// "user" registers for the current user only (HKCU\Software\Classes).
STDAPI DllInstall(BOOL install, LPCWSTR command) {
    // Compared without regard to case; a null or any other command registers machine-wide.
    bool forUser = command && _wcsicmp(command, L"user") == 0;
    return install ? com::RegisterServer(g_module, kDownCoreServer, forUser)
                   : com::UnregisterServer(g_module, kDownCoreServer, forUser);
}
