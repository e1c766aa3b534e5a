#pragma once
// The small COM server layer of our in-process servers: the module's lock
// count, a class factory, and the standard self-registration of one class
// with its ProgIDs, type library and AppID.
#include <windows.h>
#include <ole2.h>

#include <string>

namespace com {

// Objects and server locks alive in this module; DllCanUnloadNow answers from it.
void LockModule();
void UnlockModule();
LONG ModuleLockCount();
HRESULT CanUnloadNow();

// Creates one object: `outer` is the controlling unknown when aggregated.
using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(Creator create);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~ClassFactory();
    LONG refs_ = 1;
    Creator create_;
};

// DllGetClassObject for a server of one class.
HRESULT GetClassObject(REFCLSID wanted, REFCLSID served, Creator create, REFIID iid, void** out);

// What self-registration writes for one class.
struct ServerInfo {
    const CLSID* clsid;
    const wchar_t* description;         // "DownCore Class"
    const wchar_t* progId;              // "x.Y.1"
    const wchar_t* versionlessProgId;   // "x.Y"
    const wchar_t* threadingModel;      // "Apartment"
    const GUID* libId;
    const GUID* appId;
    const wchar_t* appName;
};

// Writes the class, ProgID and AppID keys under the classes root given
// (HKEY_CLASSES_ROOT for the machine, HKCU\Software\Classes for the user) and,
// for the machine, registers the type library embedded in the module.
HRESULT RegisterServer(HMODULE module, const ServerInfo& info, bool forUser);
// Removes what RegisterServer wrote; keys that are missing are no error.
HRESULT UnregisterServer(HMODULE module, const ServerInfo& info, bool forUser);

// The GUID as "{XXXXXXXX-...}".
std::wstring GuidText(REFGUID guid);

}  // namespace com
