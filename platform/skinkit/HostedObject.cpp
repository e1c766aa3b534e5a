/*
 * Loads a COM object straight from a named library in a folder and routes its events to script
 * functions by name. Create loads the library, calls its DllGetClassObject and asks the factory
 * for IDispatch. AttachEvent builds one Sink on first use, finds the object's event connection
 * point and advises the sink. It then records which script function each event DISPID maps to. The
 * Sink turns incoming Invoke calls into EventCall calls with the arguments in written order, and
 * Close unadvises and then releases the point, the sink and the object.
 */
#include "HostedObject.h"

#include "HresultText.h"

#include <map>

namespace {

// The source interface's type information, when the object describes itself.
ITypeInfo* SourceTypeInfo(IDispatch* object, IID* iid) {
    // An object without IProvideClassInfo yields null and leaves *iid untouched.
    IProvideClassInfo* info = nullptr;
    if (FAILED(object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info)))) return nullptr;
    ITypeInfo* coclass = nullptr, *source = nullptr;
    if (SUCCEEDED(info->GetClassInfo(&coclass)) && coclass) {
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(coclass->GetTypeAttr(&attr))) {
            // Picks the first implemented type flagged both source and default, that is, the
            // default outgoing interface.
            for (UINT i = 0; i < attr->cImplTypes && !source; ++i) {
                INT flags = 0;
                HREFTYPE ref;
                if (SUCCEEDED(coclass->GetImplTypeFlags(i, &flags)) && (flags & IMPLTYPEFLAG_FSOURCE) &&
                    (flags & IMPLTYPEFLAG_FDEFAULT) && SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)))
                    coclass->GetRefTypeInfo(ref, &source);
            }
            coclass->ReleaseTypeAttr(attr);
        }
        coclass->Release();
    }
    if (source) {
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(source->GetTypeAttr(&attr))) {
            *iid = attr->guid;
            source->ReleaseTypeAttr(attr);
        }
    }
    info->Release();
    return source;
}

}  // namespace

class HostedObject::Sink final : public IDispatch {
public:
    explicit Sink(const IID& iid) : iid_(iid) {}
    // Maps an event DISPID to a function name; the DISPID_UNKNOWN entry serves any event without
    // an entry of its own.
    std::map<DISPID, std::wstring> functions;   // DISPID_UNKNOWN: every event
    EventCall call;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // Also answers the outgoing interface's IID, since the connection point may ask the sink
        // for it when advising.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        auto it = functions.find(id);
        if (it == functions.end()) it = functions.find(DISPID_UNKNOWN);
        // An event without a function, and any event that arrives before call is set, is accepted
        // and ignored.
        if (it == functions.end() || !call) return S_OK;
        std::vector<VARIANT> args;
        if (params)
            for (UINT i = params->cArgs; i > 0; --i) args.push_back(params->rgvarg[i - 1]);
        // Copied before the call, since the script may attach again and change the map while it
        // runs.
        std::wstring function = it->second;
        // Keeps the sink alive if the script closes the object from inside the handler.
        AddRef();
        call(function, args);
        Release();
        return S_OK;
    }

private:
    IID iid_;
    LONG refs_ = 1;
};

bool HostedObject::Create(const std::wstring& folder, const std::wstring& dllName, const std::wstring& clsidText,
                          std::wstring* error) {
    // Any earlier object, sink and connection are released first, even if this call then fails.
    Close();
    // A separator or a drive colon could lead outside folder, so such names are refused.
    if (dllName.empty() || dllName.find_first_of(L"\\/:") != std::wstring::npos) {
        *error = L"object library \"" + dllName + L"\" is not a plain file name";
        return false;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(clsidText.c_str()), &clsid))) {
        *error = L"object class \"" + clsidText + L"\" is not a class id";
        return false;
    }
    // Adds a backslash only when folder lacks one: folder L"app" with L"obj.dll" gives
    // L"app\obj.dll", and L"app\" gives the same. An empty folder leaves the bare name.
    std::wstring path = folder + (folder.empty() || folder.back() == L'\\' ? L"" : L"\\") + dllName;
    // A full path, and its imports from its own folder: the library's companions ship beside it.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        wchar_t code[16];
        // Formats the Win32 error code in decimal.
        swprintf(code, 16, L"%lu", GetLastError());
        *error = L"cannot load " + path + L" (error " + code + L")";
        return false;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    // A library without DllGetClassObject reports E_FAIL.
    HRESULT hr = get ? get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) : E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_));
        factory->Release();
    }
    if (FAILED(hr) || !object_) {
        object_ = nullptr;
        *error = dllName + L" does not create the object " + clsidText + L" (" + HresultText(hr) + L")";
        return false;   // the library stays loaded: a half-made object may still refer to it
    }
    return true;
}

bool HostedObject::AttachEvent(const std::wstring& event, const std::wstring& function, EventCall call,
                               std::wstring* error) {
    if (!object_) {
        *error = L"no object";
        return false;
    }
    // The sink and its connection are made once, on the first attach; later attaches only add
    // names.
    if (!sink_) {
        IID iid = IID_NULL;
        ITypeInfo* source = SourceTypeInfo(object_, &iid);
        IProvideClassInfo2* info2 = nullptr;
        // Falls back to the default source dispinterface IID when the type information gives none.
        if (iid == IID_NULL && SUCCEEDED(object_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info2)))) {
            info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid);
            info2->Release();
        }
        IConnectionPointContainer* container = nullptr;
        HRESULT hr = object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (SUCCEEDED(hr)) {
            if (iid != IID_NULL) {
                hr = container->FindConnectionPoint(iid, &point_);
            } else {
                IEnumConnectionPoints* points = nullptr;
                hr = container->EnumConnectionPoints(&points);
                if (SUCCEEDED(hr)) {
                    hr = points->Next(1, &point_, nullptr) == S_OK ? S_OK : E_FAIL;
                    points->Release();
                }
                if (point_) point_->GetConnectionInterface(&iid);
            }
            container->Release();
        }
        if (FAILED(hr) || !point_) {
            if (source) source->Release();
            point_ = nullptr;
            *error = L"the object sends no events (" + HresultText(hr) + L")";
            return false;
        }
        // Only the call passed on this first attach is stored; the EventCall of later attaches is
        // not kept.
        sink_ = new Sink(iid);
        sink_->call = std::move(call);
        // Advise gives the connection point its own reference to the sink, and cookie_ is what
        // Close needs to undo it.
        hr = point_->Advise(sink_, &cookie_);
        if (FAILED(hr)) {
            if (source) source->Release();
            *error = L"the object refuses the event sink (" + HresultText(hr) + L")";
            // Close also releases object_, so a refused sink leaves this HostedObject empty.
            Close();
            return false;
        }
        if (source) source->Release();
    }
    // The event's number, when the object's type information gives it.
    DISPID id = DISPID_UNKNOWN;
    IID iid;
    // With no type information, or a name it does not know, id stays DISPID_UNKNOWN and the
    // function becomes the catch-all; a second such attach replaces the first. Attaching the same
    // event again replaces its function.
    if (ITypeInfo* source = SourceTypeInfo(object_, &iid)) {
        LPOLESTR name = const_cast<LPOLESTR>(event.c_str());
        if (FAILED(source->GetIDsOfNames(&name, 1, &id))) id = DISPID_UNKNOWN;
        source->Release();
    }
    sink_->functions[id] = function;
    return true;
}

void HostedObject::Close() {
    if (point_) {
        // Unadvise comes before the releases, so the point drops its reference to the sink first.
        point_->Unadvise(cookie_);
        point_->Release();
    }
    point_ = nullptr;
    cookie_ = 0;
    // The sink may outlive this call while an event is running, since Invoke holds its own
    // reference.
    if (sink_) sink_->Release();
    sink_ = nullptr;
    if (object_) object_->Release();
    object_ = nullptr;
}
