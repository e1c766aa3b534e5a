/*
 * Gives an in-process COM server its module lock count, a class factory and self-registration.
 * Each ClassFactory locks the module for its whole life, and LockServer adds or drops further
 * locks, so CanUnloadNow answers S_FALSE while any factory or server lock remains. GetClassObject
 * answers DllGetClassObject for one CLSID by making a factory and handing out the asked interface.
 * RegisterServer writes the CLSID, ProgID, version-independent ProgID and AppID keys under the
 * machine or per-user classes root, then for the machine registers the module's type library;
 * UnregisterServer deletes those keys and unregisters the library.
 */
#include "ComModule.h"

#include <olectl.h>
#include <oleauto.h>

#include <new>
#include <string>

namespace com {

namespace {

// Changed only through the Interlocked calls, so factories on different threads can lock and
// unlock together.
LONG g_locks = 0;

// One key with a default text and optional named texts; false when it cannot be written.
bool SetKeyText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    // Creates the key when it is missing; KEY_SET_VALUE is all a value write needs.
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating zero along with the characters.
    LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Deletes a key with everything below it (RegDeleteTree is newer than XP).
void DeleteKeyTree(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        wchar_t name[256];
        for (;;) {
            DWORD length = 256;
            // Always index 0: once a child is deleted, the next one moves into that index.
            if (RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            DeleteKeyTree(key, name);
        }
        RegCloseKey(key);
    }
    // The key itself goes last because RegDeleteKeyW refuses a key that still has subkeys.
    RegDeleteKeyW(root, path.c_str());
}

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, so empty is returned rather than a wrong path.
    return n && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

HKEY OpenClassesRoot(bool forUser) {
    // HKEY_CLASSES_ROOT is a predefined handle and is never closed; the user's key is opened here
    // and CloseClassesRoot closes it.
    if (!forUser) return HKEY_CLASSES_ROOT;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

void CloseClassesRoot(HKEY root, bool forUser) {
    if (forUser && root) RegCloseKey(root);
}

}  // namespace

void LockModule() { InterlockedIncrement(&g_locks); }
void UnlockModule() { InterlockedDecrement(&g_locks); }
LONG ModuleLockCount() { return g_locks; }
HRESULT CanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

std::wstring GuidText(REFGUID guid) {
    wchar_t text[64] = {};
    // 64 characters is well above the 39 a braced GUID needs with its terminator.
    StringFromGUID2(guid, text, 64);
    return text;
}

// Starts with one reference, owned by whoever made it, and holds a module lock until it is
// deleted.
ClassFactory::ClassFactory(Creator create) : create_(create) { LockModule(); }
ClassFactory::~ClassFactory() { UnlockModule(); }

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG ClassFactory::Release() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object hands out its inner unknown first, and only that.
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return create_(outer, iid, out);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

HRESULT GetClassObject(REFCLSID wanted, REFCLSID served, Creator create, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A server of one class refuses every other CLSID.
    if (wanted != served) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory's first reference is dropped right after QueryInterface, so on success only the
    // caller's reference keeps it alive, and on failure it is deleted at once.
    auto* factory = new (std::nothrow) ClassFactory(create);
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

HRESULT RegisterServer(HMODULE module, const ServerInfo& info, bool forUser) {
    std::wstring path = ModulePath(module);
    if (path.empty()) return SELFREG_E_CLASS;
    HKEY root = OpenClassesRoot(forUser);
    if (!root) return SELFREG_E_CLASS;
    std::wstring clsid = GuidText(*info.clsid);
    std::wstring appId = GuidText(*info.appId);
    std::wstring classKey = L"CLSID\\" + clsid;
    // The && chain stops at the first write that fails; keys written before it stay, and the call
    // reports SELFREG_E_CLASS.
    bool ok = SetKeyText(root, classKey, nullptr, info.description) &&
              SetKeyText(root, classKey, L"AppID", appId) &&
              SetKeyText(root, classKey + L"\\InprocServer32", nullptr, path) &&
              SetKeyText(root, classKey + L"\\InprocServer32", L"ThreadingModel", info.threadingModel) &&
              SetKeyText(root, classKey + L"\\ProgID", nullptr, info.progId) &&
              SetKeyText(root, classKey + L"\\VersionIndependentProgID", nullptr, info.versionlessProgId) &&
              SetKeyText(root, classKey + L"\\TypeLib", nullptr, GuidText(*info.libId)) &&
              SetKeyText(root, classKey + L"\\Programmable", nullptr, L"") &&
              SetKeyText(root, info.progId, nullptr, info.description) &&
              SetKeyText(root, std::wstring(info.progId) + L"\\CLSID", nullptr, clsid) &&
              SetKeyText(root, info.versionlessProgId, nullptr, info.description) &&
              SetKeyText(root, std::wstring(info.versionlessProgId) + L"\\CLSID", nullptr, clsid) &&
              SetKeyText(root, std::wstring(info.versionlessProgId) + L"\\CurVer", nullptr, info.progId) &&
              SetKeyText(root, L"AppID\\" + appId, nullptr, info.appName);
    CloseClassesRoot(root, forUser);
    if (!ok) return SELFREG_E_CLASS;
    if (forUser) return S_OK;   // the per-user type library registration is newer than XP
    ITypeLib* library = nullptr;
    // REGKIND_NONE only loads the library; RegisterTypeLib then records it against this module's
    // path.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (SUCCEEDED(hr)) {
        hr = RegisterTypeLib(library, path.data(), nullptr);
        library->Release();
    }
    return SUCCEEDED(hr) ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnregisterServer(HMODULE module, const ServerInfo& info, bool forUser) {
    HKEY root = OpenClassesRoot(forUser);
    // Without a classes root there is nothing to remove, which counts as success.
    if (!root) return S_OK;
    DeleteKeyTree(root, L"CLSID\\" + GuidText(*info.clsid));
    DeleteKeyTree(root, info.progId);
    DeleteKeyTree(root, info.versionlessProgId);
    DeleteKeyTree(root, L"AppID\\" + GuidText(*info.appId));
    CloseClassesRoot(root, forUser);
    if (!forUser) {
        ITypeLib* library = nullptr;
        // The loaded library's own GUID, version, locale and platform name what to unregister; the
        // ServerInfo's libId is not used here.
        if (SUCCEEDED(LoadTypeLibEx(ModulePath(module).c_str(), REGKIND_NONE, &library))) {
            TLIBATTR* attr = nullptr;
            if (SUCCEEDED(library->GetLibAttr(&attr))) {
                UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
                library->ReleaseTLibAttr(attr);
            }
            library->Release();
        }
    }
    // Failures in the deletions and the type library steps are not reported.
    return S_OK;
}

}  // namespace com
