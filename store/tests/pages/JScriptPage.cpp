/*
 * Runs page scripts for the tests in the platform's JScript engine, with this object as the
 * engine's script site. Two PropertyObject instances stand in for the browser's window and
 * document, each answering read-only properties through getters that read the page's state. The
 * engine reaches the window as the named item "window" through GetItemInfo, and callees reach it
 * through QueryService. The constructor builds both objects before starting the engine, and the
 * destructor closes the engine before releasing them. Parse clears the last error before running
 * text, and OnScriptError fills in the error that Run and LastError report.
 */
#include <initguid.h>   // the script-parsing interface id is in no import library

#include "JScriptPage.h"

#include <functional>
#include <map>

namespace {

// An object with read-only properties, each answered by a function.
class PropertyObject final : public IDispatch {
public:
    using Getter = std::function<HRESULT(VARIANT*)>;
    explicit PropertyObject(std::map<std::wstring, Getter> properties) : properties_(std::move(properties)) {}
    virtual ~PropertyObject() = default;

    // Only IUnknown and IDispatch are given; both are this object, with a reference added for the
    // caller.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // DISPIDs are positions in the map's sorted order, starting at 1. For window, "document" is 1
    // and "external" is 2, since 'd' sorts before 'e'; for the document, "Script" is 1 and "URL"
    // is 2. Only names[0] is looked up, and the match is case-sensitive.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        DISPID id = 1;
        for (const auto& property : properties_) {
            if (property.first == names[0]) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Only property reads with a result slot are answered, so a call or an assignment finds no
        // member. The same sorted walk as in GetIDsOfNames turns the id back into its getter.
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        DISPID n = 1;
        for (const auto& property : properties_)
            if (n++ == id) return property.second(result);
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // Starts at 1 for the reference held by whoever called new, given back with Release.
    LONG refs_ = 1;
    std::map<std::wstring, Getter> properties_;
};

} // namespace

JScriptPage::JScriptPage(CHtmlCtrl& control, std::wstring location, std::wstring topLocation)
    : control_(control), location_(std::move(location)), topLocation_(std::move(topLocation)) {
    // With no top location, the page is its own top document, so external is asked for by its own
    // address.
    if (topLocation_.empty()) topLocation_ = location_;
    document_ = new PropertyObject({{L"Script", [this](VARIANT* out) {
        VariantInit(out);
        IDispatch* names = nullptr;
        // The engine's global dispatch, where the page's script functions are found; without an
        // engine there is none to give.
        if (!script_ || FAILED(script_->GetScriptDispatch(nullptr, &names))) return E_FAIL;
        out->vt = VT_DISPATCH;
        out->pdispVal = names;
        return S_OK;
    }}, {L"URL", [this](VARIANT* out) {
        VariantInit(out);
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(location_.data(), static_cast<UINT>(location_.size()));
        return S_OK;
    }}});
    window_ = new PropertyObject({{L"external", [this](VARIANT* out) {
        IDispatch* external = nullptr;
        // When the control gives nothing, the property reads as VT_NULL rather than as a null
        // dispatch.
        control_.GetExternalFor(topLocation_, &external);   // the host answers for its top document
        VariantInit(out);
        out->vt = external ? VT_DISPATCH : VT_NULL;
        out->pdispVal = external;
        return S_OK;
    }}, {L"document", [this](VARIANT* out) {
        VariantInit(out);
        // The variant hands the caller a reference of its own, which the caller frees by clearing
        // it.
        document_->AddRef();
        out->vt = VT_DISPATCH;
        out->pdispVal = document_;
        return S_OK;
    }}});

    CLSID jscript;
    // When JScript cannot be found or made, script_ stays null: Ready() is false and Parse returns
    // E_FAIL.
    if (FAILED(CLSIDFromProgID(L"JScript", &jscript))) return;
    if (FAILED(CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                reinterpret_cast<void**>(&script_))))
        return;
    // A failing step releases both interfaces and nulls them, leaving the page as if no engine
    // existed. "window" is added as a global visible to scripts, and the engine asks GetItemInfo
    // for its object.
    if (FAILED(script_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parse_))) ||
        FAILED(script_->SetScriptSite(this)) || FAILED(parse_->InitNew()) ||
        FAILED(script_->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE)) ||
        FAILED(script_->SetScriptState(SCRIPTSTATE_CONNECTED))) {
        if (parse_) parse_->Release();
        parse_ = nullptr;
        script_->Release();
        script_ = nullptr;
    }
}

JScriptPage::~JScriptPage() {
    if (parse_) parse_->Release();
    if (script_) {
        // The engine is closed and released before window_, which it was handed through
        // GetItemInfo, and document_ are released.
        script_->Close();
        script_->Release();
    }
    window_->Release();
    document_->Release();
}

IDispatch* JScriptPage::Document() {
    document_->AddRef();
    return document_;
}

HRESULT JScriptPage::Parse(const std::wstring& code, DWORD flags, VARIANT* result) {
    // Cleared first, so an error recorded now comes from this text alone.
    error_.clear();
    if (!parse_) return E_FAIL;
    // Zeroed, so fields the engine leaves unset are null, and SysFreeString on null does nothing.
    EXCEPINFO exception{};
    HRESULT hr = parse_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, flags, result, &exception);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// Both checks are needed: the HRESULT, and any error the engine reported through OnScriptError
// during the call.
bool JScriptPage::Run(const std::wstring& code) { return SUCCEEDED(Parse(code, 0, nullptr)) && error_.empty(); }

std::wstring JScriptPage::Eval(const std::wstring& expression) {
    VARIANT result;
    VariantInit(&result);
    // Wrapping the expression in String() makes the value come back as text, so an undefined value
    // reads "undefined". A result that is not a BSTR gives an empty string.
    if (FAILED(Parse(L"String(" + expression + L")", SCRIPTTEXT_ISEXPRESSION, &result))) return L"<error>";
    std::wstring text;
    if (result.vt == VT_BSTR && result.bstrVal) text.assign(result.bstrVal, SysStringLen(result.bstrVal));
    VariantClear(&result);
    return text;
}

HRESULT JScriptPage::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // No AddRef is taken, because this site's AddRef does nothing.
    if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) *out = static_cast<IActiveScriptSite*>(this);
    else if (iid == IID_IServiceProvider) *out = static_cast<IServiceProvider*>(this);
    else return E_NOINTERFACE;
    return S_OK;
}

HRESULT JScriptPage::QueryService(REFGUID service, REFIID iid, void** out) {
    // {332C4427-26CB-11D0-B483-00C04FD90119}: the window service.
    static const GUID kWindowService = {0x332c4427, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the window service is served, as the window object through its own QueryInterface,
    // which adds the reference.
    if (service != kWindowService) return E_NOINTERFACE;
    return window_->QueryInterface(iid, out);
}

HRESULT JScriptPage::GetLCID(LCID* lcid) {
    *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT JScriptPage::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    if (info) *info = nullptr;
    if (item) *item = nullptr;
    // Outputs are cleared first. Only "window" is known, and only its object is given, never type
    // information.
    if (wcscmp(name, L"window") != 0) return TYPE_E_ELEMENTNOTFOUND;
    if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
        window_->AddRef();
        *item = window_;
    }
    return S_OK;
}

HRESULT JScriptPage::GetDocVersionString(BSTR* version) {
    *version = nullptr;
    return E_NOTIMPL;
}

HRESULT JScriptPage::OnScriptError(IActiveScriptError* error) {
    EXCEPINFO info{};
    error->GetExceptionInfo(&info);
    // info starts zeroed, so a failed GetExceptionInfo still yields the fallback text.
    error_ = info.bstrDescription ? info.bstrDescription : L"script error";
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return S_OK;
}
