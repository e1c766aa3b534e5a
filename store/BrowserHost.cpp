// The document-host interface ids are not in the import libraries: defined here.
#include <initguid.h>

#include "BrowserHost.h"

#include <exdispid.h>

#include "PageAddresses.h"

namespace {

// {F38BC242-B950-11D1-8918-00C04FC2C836}: the document host's own commands.
const GUID kDocHostCommandGroup = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// These actions are refused for every page, own or not, and the check runs before the own-page
// allowance, so an own page cannot get past them.
bool IsOverrideSafetyAction(DWORD action) {
    switch (action) {
    case URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY:
    case URLACTION_ACTIVEX_OVERRIDE_DATA_SAFETY:
    case URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY:
    case URLACTION_ACTIVEX_CONFIRM_NOOBJECTSAFETY:
    case URLACTION_SCRIPT_OVERRIDE_SAFETY:
        return true;
    default:
        return false;
    }
}

// These three actions are allowed only for pages that IsOwnPageAddress accepts; any other action,
// or another page, falls back to the default policy.
bool IsAllowedForOwnPages(DWORD action) {
    return action == URLACTION_SCRIPT_RUN || action == URLACTION_ACTIVEX_RUN ||
           action == URLACTION_SCRIPT_SAFE_ACTIVEX;
}

// Allocates by length, so the BSTR's stored length matches the string's size; the caller frees it
// with SysFreeString.
BSTR Bstr(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Argument i in call order of an event (DISPPARAMS holds them last first),
// looking through a by-reference variant.
VARIANT* EventArgument(DISPPARAMS* params, UINT i) {
    // Call-order index i maps to rgvarg[cArgs - 1 - i]. For BeforeNavigate2's seven arguments, i =
    // 1 (the URL) reads rgvarg[5]. A by-reference variant is unwrapped one level only.
    if (!params || i >= params->cArgs) return nullptr;
    VARIANT* arg = &params->rgvarg[params->cArgs - 1 - i];
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    return arg;
}

} // namespace

// Order matters: override actions are refused first, then own-page allowances apply, and anything
// else returns INET_E_DEFAULT_ACTION with nothing written. With no buffer, or one smaller than a
// DWORD, the result is S_FALSE and nothing is written. A disallow returns S_FALSE and an allow
// returns S_OK. Example: ownPage true with URLACTION_SCRIPT_RUN writes URLPOLICY_ALLOW and returns
// S_OK.
HRESULT AnswerUrlAction(bool ownPage, DWORD action, BYTE* policy, DWORD policySize) {
    DWORD answer;
    if (IsOverrideSafetyAction(action)) answer = URLPOLICY_DISALLOW;
    else if (ownPage && IsAllowedForOwnPages(action)) answer = URLPOLICY_ALLOW;
    else return INET_E_DEFAULT_ACTION;
    if (!policy || policySize < sizeof(DWORD)) return S_FALSE;
    memcpy(policy, &answer, sizeof(DWORD));
    return answer == URLPOLICY_ALLOW ? S_OK : S_FALSE;
}

BrowserHost* BrowserHost::Open(BrowserHostOwner& owner) {
    auto* host = new BrowserHost(owner);
    IOleObject* object = nullptr;
    // Every failure below releases the host's own reference before returning nullptr.
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&object)))) {
        host->Release();
        return nullptr;
    }
    host->object_ = object;
    // The client site is set before DoVerb, so the control can query this host's interfaces while
    // it activates in place in the owner's window.
    object->SetClientSite(host);
    RECT client;
    GetClientRect(owner.HostWindow(), &client);
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, host, 0, owner.HostWindow(), &client);
    if (FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&host->browser_)))) {
        host->Close();
        host->Release();
        return nullptr;
    }
    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
        // Events are optional: if Advise fails, the connection point is dropped and the host works
        // without BeforeNavigate2 and CommandStateChange.
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &host->events_)) &&
            FAILED(host->events_->Advise(static_cast<IDispatch*>(host), &host->cookie_))) {
            host->events_->Release();
            host->events_ = nullptr;
        }
        points->Release();
    }
    host->Resize();
    return host;
}

// Events are unadvised first, so none arrive while the browser is torn down.
// SetClientSite(nullptr) after Close drops the control's hold on this host. Clearing owner_ last
// makes later callbacks do nothing. Each member is checked and nulled, so a second Close does
// nothing.
void BrowserHost::Close() {
    if (events_) {
        events_->Unadvise(cookie_);
        events_->Release();
        events_ = nullptr;
    }
    if (browser_) {
        browser_->Stop();
        browser_->Release();
        browser_ = nullptr;
    }
    if (object_) {
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_->Release();
        object_ = nullptr;
    }
    owner_ = nullptr;
}

HWND BrowserHost::Window() const { return owner_ ? owner_->HostWindow() : nullptr; }

// The empty variants ask for the default flags, frame, post data and headers. The BSTR is an
// in-parameter, so it stays owned here and is freed after the call.
void BrowserHost::Navigate(const std::wstring& url) {
    if (!browser_) return;
    BSTR address = Bstr(url);
    VARIANT none;
    VariantInit(&none);
    browser_->Navigate(address, &none, &none, &none, &none);
    SysFreeString(address);
}

void BrowserHost::GoBack() {
    if (browser_) browser_->GoBack();
}

void BrowserHost::GoForward() {
    if (browser_) browser_->GoForward();
}

void BrowserHost::Refresh() {
    if (browser_) browser_->Refresh();
}

// Both rectangles are the whole client area, so the control fills the owner's window. Without an
// object or an owner, nothing is done.
void BrowserHost::Resize() {
    HWND window = Window();
    if (!object_ || !window) return;
    RECT client;
    GetClientRect(window, &client);
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        inPlace->SetObjectRects(&client, &client);
        inPlace->Release();
    }
}

// The caller receives a counted reference and must release it; the result is null when there is no
// browser or the call fails.
IDispatch* BrowserHost::Document() {
    IDispatch* document = nullptr;
    if (browser_ && FAILED(browser_->get_Document(&document))) document = nullptr;
    return document;
}

// Returns "" when there is no browser, the call fails or the URL is null.
std::wstring BrowserHost::Location() {
    BSTR url = nullptr;
    if (!browser_ || FAILED(browser_->get_LocationURL(&url)) || !url) return L"";
    std::wstring text(url, SysStringLen(url));
    SysFreeString(url);
    return text;
}

// One object carries every interface, so each request returns a cast of this. IUnknown always maps
// through IOleClientSite, keeping one identity. DWebBrowserEvents2 is answered with the IDispatch
// that Open advised. Each success adds a reference.
HRESULT BrowserHost::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler || iid == IID_IDocHostUIHandler2) *out = static_cast<IDocHostUIHandler2*>(this);
    else if (iid == IID_IDocHostShowUI) *out = static_cast<IDocHostShowUI*>(this);
    else if (iid == IID_IInternetSecurityManager) *out = static_cast<IInternetSecurityManager*>(this);
    else if (iid == IID_IServiceProvider) *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IOleCommandTarget) *out = static_cast<IOleCommandTarget*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) *out = static_cast<IDispatch*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG BrowserHost::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

// Deletes at zero, so the host must not be touched after a Release that returns 0.
ULONG BrowserHost::Release() {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT BrowserHost::GetMoniker(DWORD, DWORD, IMoniker** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserHost::GetContainer(IOleContainer** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

// Fails with E_FAIL once Close has cleared the owner.
HRESULT BrowserHost::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = Window();
    return *window ? S_OK : E_FAIL;
}

// The frame handed out is this host, with a reference added because it is an out-parameter. There
// is no separate document window. Position and clip are both the client area, the frame window is
// the root ancestor, and there are no accelerators.
HRESULT BrowserHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    if (!frame || !document || !position || !clip || !info) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    HWND window = Window();
    if (window) {
        GetClientRect(window, position);
    } else {
        SetRectEmpty(position);
    }
    *clip = *position;
    info->fMDIApp = FALSE;
    info->hwndFrame = window ? GetAncestor(window, GA_ROOT) : nullptr;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

HRESULT BrowserHost::GetHostInfo(DOCHOSTUIINFO* info) {
    if (!info) return E_POINTER;
    // The owner adjusts the flags, starting from those the browser passed in.
    if (owner_) info->dwFlags = owner_->HostFlags(info->dwFlags);
    return S_OK;
}

HRESULT BrowserHost::GetOptionKeyPath(LPOLESTR* key, DWORD) {
    if (key) *key = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserHost::GetDropTarget(IDropTarget*, IDropTarget** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserHost::GetExternal(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The owner picks window.external by the current location, so different pages may get
    // different objects or none. Without an owner the result is S_FALSE with null.
    return owner_ ? owner_->GetExternalFor(Location(), out) : S_FALSE;
}

HRESULT BrowserHost::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
    if (out) *out = nullptr;
    return S_FALSE;
}

HRESULT BrowserHost::FilterDataObject(IDataObject*, IDataObject** out) {
    if (out) *out = nullptr;
    return S_FALSE;
}

HRESULT BrowserHost::GetOverrideKeyPath(LPOLESTR* key, DWORD) {
    if (key) *key = nullptr;
    // S_OK with a null key: no override key path is supplied.
    return S_OK;
}

HRESULT BrowserHost::ShowMessage(HWND, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR, DWORD,
                                 LRESULT* result) {
    // Without an owner, S_FALSE leaves the message to the browser; otherwise the owner's button
    // becomes the dialog's result.
    if (!owner_) return S_FALSE;
    int button = owner_->OnShowMessage(text ? text : L"", caption ? caption : L"", type);
    if (result) *result = button;
    return S_OK;
}

HRESULT BrowserHost::ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE*, DWORD,
                                      DWORD, DWORD) {
    // A null URL counts as not one of the own pages.
    return AnswerUrlAction(url && IsOwnPageAddress(url), action, policy, policySize);
}

HRESULT BrowserHost::QueryService(REFGUID service, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only a request for the security manager's own id is answered, and that is what routes URL
    // actions to ProcessUrlAction.
    if (service == IID_IInternetSecurityManager && iid == IID_IInternetSecurityManager) {
        *out = static_cast<IInternetSecurityManager*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT BrowserHost::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) {
    // Only the document host group's script-error command is handled; returning S_OK marks the
    // error handled here, and every other command gets OLECMDERR_E_NOTSUPPORTED.
    if (!group || *group != kDocHostCommandGroup) return OLECMDERR_E_NOTSUPPORTED;
    if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
    if (out) {
        VariantClear(out);
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;   // keep running the page's scripts
    }
    return S_OK;
}

// No type information is offered, so callers must use DISPIDs directly.
HRESULT BrowserHost::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT BrowserHost::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserHost::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    // Once the owner is gone, every event is ignored but still reported as handled.
    if (!owner_) return S_OK;
    switch (id) {
    case DISPID_BEFORENAVIGATE2: {
        VARIANT* url = EventArgument(params, 1);
        // Cancel is the last argument in call order, so it is rgvarg[0], read only when all seven
        // arguments are there. It is only ever set to true, never cleared. A null URL BSTR becomes
        // an empty string because SysStringLen(null) is 0.
        VARIANT* cancel = params && params->cArgs == 7 ? &params->rgvarg[0] : nullptr;
        if (url && url->vt == VT_BSTR && cancel && cancel->vt == (VT_BYREF | VT_BOOL) &&
            owner_->CancelsNavigation(std::wstring(url->bstrVal ? url->bstrVal : L"", SysStringLen(url->bstrVal))))
            *cancel->pboolVal = VARIANT_TRUE;
        return S_OK;
    }
    case DISPID_COMMANDSTATECHANGE: {
        // The command id (VT_I4) comes first and the enabled flag (VT_BOOL) second; anything of
        // another type is ignored.
        VARIANT* command = EventArgument(params, 0);
        VARIANT* enabled = EventArgument(params, 1);
        if (command && enabled && command->vt == VT_I4 && enabled->vt == VT_BOOL)
            owner_->CommandStateChange(command->lVal, enabled->boolVal != VARIANT_FALSE);
        return S_OK;
    }
    default:
        return S_OK;   // DocumentComplete and the rest: nothing to do
    }
}
