#include "ScriptExternal.h"

#include <string>
#include <vector>

#include "HtmlCtrl.h"

namespace {

struct MethodInfo {
    const wchar_t* name;
    UINT arguments;
};

// In dispatch id order, starting at 1.
const MethodInfo kMethods[] = {
    {L"HttpDownloadFile", 6}, {L"AppDetail", 1}, {L"AppStatus", 2}, {L"extCall", 1}, {L"PageInit", 1},
    {L"PageType", 1}, {L"keydemo", 1}, {L"copykahao", 1}, {L"refreshURL", 1},
};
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
    text.assign(converted.bstrVal ? converted.bstrVal : L"", SysStringLen(converted.bstrVal));
    VariantClear(&converted);
    return S_OK;
}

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

} // namespace

HRESULT ScriptExternal::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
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

HRESULT ScriptExternal::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT n = 0; n < count; ++n) ids[n] = DISPID_UNKNOWN;   // no named arguments
    for (DISPID id = 1; id <= kMethodCount; ++id)
        if (names[0] && wcscmp(names[0], kMethods[id - 1].name) == 0) ids[0] = id;
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT ScriptExternal::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO*, UINT* argError) {
    if (id < 1 || id > kMethodCount) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs < kMethods[id - 1].arguments) return DISP_E_BADPARAMCOUNT;
    // A page that is not the store's own (the control went elsewhere) is refused.
    if (!owner_.ServesExternal()) return E_ACCESSDENIED;

    if (id == kPageType) {
        int code = 0;
        HRESULT hr = IntArgument(*params, 0, code, argError);
        if (FAILED(hr)) return hr;
        owner_.PageType(code);
        return S_OK;
    }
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
