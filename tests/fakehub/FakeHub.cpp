// Double of the emulator's hub object: IAppMgr with its event connection
// point. Every call is logged as "method|param1|param2|thread" (UTF-8) to
// hub-calls.txt beside the library. Items handed over fire, on the calling
// thread: <Kind>Downloading(item, 42), an event of another name, then
// <Kind>Complete(item, "done"), where Kind is "App" or "UrlFile".
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <string>

#include "CurrentModule.h"
#include "FileUtil.h"
#include "HubInterfaces.h"
#include "TextConvert.h"

extern "C" __declspec(dllimport) int FakeHubHelperVersion();

namespace {

// BSTR values are logged as their raw text, VT_I4 as "i4:<n>" and any other type as "vt:<type
// number>".
std::wstring VariantText(const VARIANT& v) {
    if (v.vt == VT_BSTR) return v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : L"";
    if (v.vt == VT_I4) return L"i4:" + std::to_wstring(v.lVal);
    return L"vt:" + std::to_wstring(v.vt);
}

// Opened in append mode on every call, so lines from several objects and threads go into one file.
void Log(const std::wstring& line) {
    std::string utf8 = WideToUtf8(line + L"\n");
    if (FILE* f = _wfopen((GetModuleDir(CurrentModule()) + L"hub-calls.txt").c_str(), L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
}

// One reference-counted object is the manager, its connection-point container and its single
// connection point.
class FakeAppMgr : public IAppMgr, public IConnectionPointContainer, public IConnectionPoint {
public:
    virtual ~FakeAppMgr() {
        if (sink_) sink_->Release();
    }
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, kAppMgrInterfaceId))
            *object = static_cast<IAppMgr*>(this);
        else if (IsEqualIID(id, IID_IConnectionPointContainer))
            *object = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(id, IID_IConnectionPoint))
            *object = static_cast<IConnectionPoint*>(this);
        else
            return *object = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Interlocked, since calls and events may come from several threads.
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }
    // IDispatch: only the vtable call is used.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Logs before firing, so each call's line precedes the events it causes.
    HRESULT STDMETHODCALLTYPE call(BSTR method, VARIANT param1, VARIANT param2, VARIANT* result) override {
        std::wstring name = method ? method : L"";
        std::wstring item = VariantText(param1);
        Log(name + L"|" + item + L"|" + VariantText(param2) + L"|" + std::to_wstring(GetCurrentThreadId()));
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            // The result is always VT_I4 holding the value from FakeHubHelperVersion, whatever the
            // method.
            result->lVal = FakeHubHelperVersion();
        }
        // Other method names are only logged and fire nothing.
        if (name == L"CreateItemFromApk" || name == L"CreateItemFromID") FireItem(L"App", item);
        if (name == L"CreateItemFromUrl") FireItem(L"UrlFile", item);
        return S_OK;
    }
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID id, IConnectionPoint** point) override {
        if (!IsEqualIID(id, kAppMgrEventsId)) return *point = nullptr, CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }
    // IConnectionPoint: one sink at a time.
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* id) override { return *id = kAppMgrEventsId, S_OK; }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** c) override {
        *c = this;
        AddRef();
        return S_OK;
    }
    // The sink is asked for the events interface id, and the pointer it returns is kept as
    // IDispatch.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (sink_) return CONNECT_E_ADVISELIMIT;
        if (FAILED(sink->QueryInterface(kAppMgrEventsId, reinterpret_cast<void**>(&sink_)))) return CONNECT_E_CANNOTCONNECT;
        Log(L"Advise|||" + std::to_wstring(GetCurrentThreadId()));
        *cookie = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        // Only cookie 1 with a live sink succeeds; a second Unadvise gets CONNECT_E_NOCONNECTION.
        if (cookie != 1 || !sink_) return CONNECT_E_NOCONNECTION;
        sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    // Takes over p1 and p2: their BSTRs are freed by the VariantClear loop after Invoke, so
    // callers pass freshly built VARIANTs.
    void Fire(const std::wstring& event, VARIANT p1, VARIANT p2) {
        if (!sink_) return;
        VARIANT args[3];
        // DISPPARAMS is reversed: args[2] is the first argument (the event name), args[1] the item
        // and args[0] the value.
        args[2].vt = VT_BSTR;
        args[2].bstrVal = SysAllocString(event.c_str());
        args[1] = p1;
        args[0] = p2;
        DISPPARAMS params = {args, nullptr, 3, 0};
        // The event is delivered synchronously on the caller's thread; its result is ignored.
        sink_->Invoke(kAppMgrEventDispId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        for (VARIANT& v : args) VariantClear(&v);
    }
    static VARIANT Bstr(const std::wstring& text) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text.c_str());
        return v;
    }
    static VARIANT Int(int value) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    // All three events are sent in order before call returns; with no sink, each Fire returns at
    // once.
    void FireItem(const std::wstring& kind, const std::wstring& item) {
        Fire(kind + L"Downloading", Bstr(item), Int(42));
        Fire(L"SomethingElse", Bstr(item), Int(7));
        Fire(kind + L"Complete", Bstr(item), Bstr(L"done"));
    }

    LONG refs_ = 1;
    IDispatch* sink_ = nullptr;
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) return *object = this, S_OK;
        return *object = nullptr, E_NOINTERFACE;
    }
    // A single static factory: its reference count is not tracked and it is never deleted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* manager = new FakeAppMgr;
        // Same hand-off as in other factories: the construction reference is dropped after
        // QueryInterface, so a failed query deletes the new object.
        HRESULT hr = manager->QueryInterface(id, object);
        manager->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID iid, void** object) {
    // An unknown class id returns an error without touching object.
    if (!IsEqualCLSID(id, kAppMgrClassId)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}
