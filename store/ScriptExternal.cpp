/*
 * Exposes nine program methods to page scripts through IDispatch and IDispatchEx, each name mapped
 * to a fixed dispatch id by its place in kMethods. Invoke and InvokeEx first ask the owning
 * control whether it serves external calls. InvokeEx also reads the calling document's address
 * through the browser's window service and refuses any origin that is not the store's. Both then
 * go through Call, which checks the flags and arguments, converts the arguments and forwards them
 * to the matching method of the owning control.
 */
#include "ScriptExternal.h"

#include <string>
#include <vector>

#include "HtmlCtrl.h"
#include "PageAddresses.h"

// IDispatchEx's interface id is in no import library: defined here.
EXTERN_C const IID DECLSPEC_SELECTANY IID_IDispatchEx = {
    0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

namespace {

// arguments is the least count a call must pass; Call refuses fewer, and any extra ones are
// ignored.
struct MethodInfo {
    const wchar_t* name;
    UINT arguments;
};

// In dispatch id order, starting at 1.
const MethodInfo kMethods[] = {
    {L"HttpDownloadFile", 6}, {L"AppDetail", 1}, {L"AppStatus", 2}, {L"extCall", 1}, {L"PageInit", 1},
    {L"PageType", 1}, {L"keydemo", 1}, {L"copykahao", 1}, {L"refreshURL", 1},
};
// Nine entries, so the valid ids run from 1 to 9 and must match the ScriptMethod values.
constexpr DISPID kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

// Argument i in call order (DISPPARAMS holds them last first), as text.
HRESULT TextArgument(const DISPPARAMS& params, UINT i, std::wstring& text, UINT* argError) {
    VARIANT converted;
    VariantInit(&converted);
    UINT index = params.cArgs - 1 - i;
    HRESULT hr = VariantChangeType(&converted, &params.rgvarg[index], 0, VT_BSTR);
    if (FAILED(hr)) {
        if (argError) *argError = index;
        return DISP_E_TYPEMISMATCH;
    }
    // A null BSTR, which VariantChangeType may give for an empty string, becomes empty text, since
    // SysStringLen returns 0 for it.
    text.assign(converted.bstrVal ? converted.bstrVal : L"", SysStringLen(converted.bstrVal));
    VariantClear(&converted);
    return S_OK;
}

// VT_I4 holds no allocation, so the converted variant needs no clearing.
HRESULT IntArgument(const DISPPARAMS& params, UINT i, int& value, UINT* argError) {
    VARIANT converted;
    VariantInit(&converted);
    UINT index = params.cArgs - 1 - i;
    if (FAILED(VariantChangeType(&converted, &params.rgvarg[index], 0, VT_I4))) {
        if (argError) *argError = index;
        return DISP_E_TYPEMISMATCH;
    }
    value = converted.lVal;
    return S_OK;
}

// The match is exact and case-sensitive, so "pageinit" gets DISPID_UNKNOWN.
DISPID MethodId(const wchar_t* name) {
    if (!name) return DISPID_UNKNOWN;
    for (DISPID id = 1; id <= kMethodCount; ++id)
        if (wcscmp(name, kMethods[id - 1].name) == 0) return id;
    return DISPID_UNKNOWN;
}

// {332C4427-26CB-11D0-B483-00C04FD90119}: the browser's window service,
// through which a script's caller tells its window.
const GUID kHtmlWindowService = {0x332c4427, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};

// Returns true only when both the name lookup and the property get succeed; value is initialised
// first, so the caller may clear it in every case.
bool GetProperty(IDispatch* object, const wchar_t* name, VARIANT& value) {
    VariantInit(&value);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                    nullptr, nullptr));
}

} // namespace

// The result is empty text, not nullopt, when the window is there but its document or URL cannot
// be read; InvokeEx then refuses the call, because IsOwnPageAddress finds no origin in empty text.
std::optional<std::wstring> CallerDocumentUrl(IServiceProvider* caller) {
    IDispatch* window = nullptr;
    if (!caller || FAILED(caller->QueryService(kHtmlWindowService, IID_IDispatch, reinterpret_cast<void**>(&window))) ||
        !window)
        return std::nullopt;
    std::wstring url;
    VARIANT document;
    if (GetProperty(window, L"document", document) && document.vt == VT_DISPATCH && document.pdispVal) {
        VARIANT address;
        if (GetProperty(document.pdispVal, L"URL", address) && address.vt == VT_BSTR && address.bstrVal)
            url.assign(address.bstrVal, SysStringLen(address.bstrVal));
        VariantClear(&address);
    }
    VariantClear(&document);
    window->Release();
    return url;
}

// The same pointer serves all three interfaces, and no AddRef is needed because the reference
// count is fixed.
HRESULT ScriptExternal::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDispatchEx) {
        *out = static_cast<IDispatchEx*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ScriptExternal::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ScriptExternal::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// Any name after the first would name an argument. None are accepted, so the call fails, though
// ids[0] still holds the method's id when the method is known.
HRESULT ScriptExternal::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT n = 0; n < count; ++n) ids[n] = DISPID_UNKNOWN;   // no named arguments
    ids[0] = MethodId(names[0]);
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT ScriptExternal::GetDispID(BSTR name, DWORD, DISPID* id) {
    if (!id) return E_POINTER;
    *id = MethodId(name);
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT ScriptExternal::GetMemberName(DISPID id, BSTR* name) {
    if (!name) return E_POINTER;
    *name = id >= 1 && id <= kMethodCount ? SysAllocString(kMethods[id - 1].name) : nullptr;
    return *name ? S_OK : DISP_E_UNKNOWNNAME;
}

// Enumeration starts at 1 from DISPID_STARTENUM and ends with S_FALSE after id 9.
HRESULT ScriptExternal::GetNextDispID(DWORD, DISPID id, DISPID* next) {
    if (!next) return E_POINTER;
    *next = id == DISPID_STARTENUM ? 1 : id + 1;
    if (*next >= 1 && *next <= kMethodCount) return S_OK;
    *next = DISPID_UNKNOWN;
    return S_FALSE;
}

HRESULT ScriptExternal::GetNameSpaceParent(IUnknown** parent) {
    if (parent) *parent = nullptr;
    return E_NOTIMPL;
}

// The control must show a store page; a caller that names itself must be a
// store page too (not another site's frame inside one).
HRESULT ScriptExternal::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO*, UINT* argError) {
    // This path has no caller to check, so only the control's document decides.
    if (!owner_.ServesExternal()) return E_ACCESSDENIED;
    return Call(id, flags, params, result, argError);
}

HRESULT ScriptExternal::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                 IServiceProvider* caller) {
    if (!owner_.ServesExternal()) return E_ACCESSDENIED;
    std::optional<std::wstring> callerUrl = CallerDocumentUrl(caller);
    // With nullopt (no window offered) the call goes on; with any address outside the store's
    // origins, empty included, it is refused.
    if (callerUrl && !IsOwnPageAddress(*callerUrl)) return E_ACCESSDENIED;
    return Call(id, flags, params, result, nullptr);
}

HRESULT ScriptExternal::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    // Only method calls are served, so a property get on a method name fails here.
    if (id < 1 || id > kMethodCount) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs < kMethods[id - 1].arguments) return DISP_E_BADPARAMCOUNT;

    // PageType is the one method whose argument is converted to an int rather than to text.
    if (id == kPageType) {
        int code = 0;
        HRESULT hr = IntArgument(*params, 0, code, argError);
        if (FAILED(hr)) return hr;
        owner_.PageType(code);
        return S_OK;
    }
    // Only the declared count is converted; each conversion stops the call at the first argument
    // that cannot become text.
    std::vector<std::wstring> args(kMethods[id - 1].arguments);
    for (UINT i = 0; i < args.size(); ++i) {
        HRESULT hr = TextArgument(*params, i, args[i], argError);
        if (FAILED(hr)) return hr;
    }
    switch (id) {
    case kHttpDownloadFile: owner_.HttpDownloadFile(args[0], args[1], args[2], args[3], args[4], args[5]); break;
    case kAppDetail: owner_.AppDetail(args[0]); break;
    case kAppStatus: {
        bool offered = owner_.AppStatus(args[0], args[1]);
        // A caller that passes no result still gets the call made; the answer is simply not
        // returned.
        if (result) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = offered ? VARIANT_TRUE : VARIANT_FALSE;
        }
        break;
    }
    case kExtCall: owner_.extCall(args[0]); break;
    case kPageInit: owner_.PageInit(args[0]); break;
    case kKeydemo: owner_.keydemo(args[0]); break;
    case kCopykahao: owner_.copykahao(args[0]); break;
    case kRefreshURL: owner_.refreshURL(args[0]); break;
    }
    return S_OK;
}
