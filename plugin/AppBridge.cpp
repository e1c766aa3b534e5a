/*
 * Sets up the hub in the constructor: it initialises COM on the calling thread, loads the hub
 * library, gets its object through DllGetClassObject, calls SetProDir and Init, and advises the
 * object's connection point with the bridge itself as the sink. Events come back through Invoke,
 * which unpacks three arguments and passes them to the stored function. Each call wraps the method
 * name in a BSTR and clears both argument values. The destructor undoes these steps in reverse
 * order.
 */
#include "AppBridge.h"

namespace {

// Returns everything before the last backslash or slash, so "C:\Emu\hub.dll" gives "C:\Emu"; a
// path with neither gives an empty string.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

VARIANT BstrVariant(const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The length comes from the string, so an empty text gives a zero-length BSTR.
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return v;
}

VARIANT IntVariant(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

HRESULT STDMETHODCALLTYPE CBridgeInterface::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    // The event interface id is answered too, so the connection point accepts this object as its
    // sink. All three ids share the one IDispatch pointer, and no reference is added because
    // AddRef does nothing.
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, kAppMgrEventsId)) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CBridgeInterface::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                                   EXCEPINFO*, UINT* argError) {
    // Any other dispatch id is accepted and ignored.
    if (id != kAppMgrEventDispId) return S_OK;
    // Arguments come last to first: the name is the third element.
    if (!params || !params->rgvarg || params->cArgs != 3 || params->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
    const VARIANT& name = params->rgvarg[2];
    if (name.vt != VT_BSTR) {
        if (argError) *argError = 0;
        return DISP_E_TYPEMISMATCH;
    }
    // A null BSTR becomes an empty name, and SysStringLen gives the exact length to copy. Both
    // values stay owned by the caller.
    if (onEvent_)
        onEvent_(name.bstrVal ? std::wstring(name.bstrVal, SysStringLen(name.bstrVal)) : std::wstring(),
                 params->rgvarg[1], params->rgvarg[0]);
    return S_OK;
}

CAppBridge::CAppBridge(const std::wstring& hubPath, AppEventFunction onEvent) : CBridgeInterface(std::move(onEvent)) {
    VariantInit(&result_);
    // S_FALSE, which means COM was already initialised, also counts as success and is balanced in
    // the destructor. A failure leaves comInitialised_ false.
    HRESULT init = CoInitialize(nullptr);
    comInitialised_ = SUCCEEDED(init);
    DWORD attributes = GetFileAttributesW(hubPath.c_str());
    // A missing path or a folder stops here and leaves appMgr_ null, so IsUsable is false.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    std::wstring folder = FolderOf(hubPath);
    // The hub's own libraries load from its folder, now and whenever they
    // load theirs later: the search folder stays set for the process.
    SetDllDirectoryW(folder.c_str());
    if (!CreateObject(hubPath)) return;
    // result_ receives the answers of both calls; call clears it before each one.
    call(L"SetProDir", BstrVariant(folder), BstrVariant(L""), &result_);
    call(L"Init", BstrVariant(L""), BstrVariant(L""), &result_);
    Connect();
}

bool CAppBridge::CreateObject(const std::wstring& hubPath) {
    // Its dependencies from its own folder; held for the life of the process.
    HMODULE hub = LoadLibraryExW(hubPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hub) return false;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(hub, "DllGetClassObject")));
    if (!getClassObject) return false;
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject(kAppMgrClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory)
        return false;
    void* object = nullptr;
    // The factory is released whatever the outcome, and the object's single reference is kept in
    // appMgr_.
    HRESULT created = factory->CreateInstance(nullptr, kAppMgrInterfaceId, &object);
    factory->Release();
    if (FAILED(created) || !object) return false;
    appMgr_ = static_cast<IAppMgr*>(object);
    return true;
}

void CAppBridge::Connect() {
    if (!appMgr_) return;
    if (FAILED(appMgr_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container_))) ||
        !container_)
        return;
    if (FAILED(container_->FindConnectionPoint(kAppMgrEventsId, &point_)) || !point_) return;
    DWORD cookie = 0;
    // If Advise fails, cookie_ stays 0. IsConnected and the destructor both test this value.
    if (SUCCEEDED(point_->Advise(static_cast<IDispatch*>(this), &cookie))) cookie_ = cookie;
}

CAppBridge::~CAppBridge() {
    // Unadvise runs first, while point_ is still held, so the hub stops calling the sink before
    // anything is released.
    if (point_ && cookie_) point_->Unadvise(cookie_);
    if (point_) point_->Release();
    if (container_) container_->Release();
    if (appMgr_) appMgr_->Release();
    VariantClear(&result_);
    // This comes last, so every object is released while COM is still initialised on this thread.
    if (comInitialised_) CoUninitialize();
}

HRESULT CAppBridge::call(const std::wstring& method, VARIANT param1, VARIANT param2, VARIANT* result) {
    HRESULT hr = 0;
    // Without an object nothing is invoked and 0 is returned. The arguments are cleared either
    // way, because they were handed over by value.
    if (appMgr_) {
        BSTR name = SysAllocStringLen(method.data(), static_cast<UINT>(method.size()));
        // Any earlier value in result is freed before the hub writes into it.
        if (result) VariantClear(result);
        hr = appMgr_->call(name, param1, param2, result);
        SysFreeString(name);
    }
    VariantClear(&param1);
    VariantClear(&param2);
    return hr;
}
