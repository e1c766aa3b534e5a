/*
 * Gives C++ callables a script-facing IDispatch face, and converts arguments and results between
 * VARIANTs and C++ values. GetIDsOfNames turns a name into a member's position plus one, and
 * Invoke uses that number to pick the member. Invoke then gathers the arguments in written order
 * and calls the method, setter or getter. The Arg helpers read those arguments with coercion and a
 * fallback, and the Set helpers fill the result VARIANT that Invoke has already initialised.
 */
#include "DispObject.h"

namespace {

// Leaves out as VT_EMPTY on every failure path, so callers read it only on true. Empty, null and
// VT_ERROR (how a missing optional argument arrives) count as absent, as does an index past the
// end. A value that cannot convert, such as L"abc" asked for as VT_I4, also yields false.
bool Coerce(const DispArgs& args, size_t i, VARTYPE type, VARIANT* out) {
    VariantInit(out);
    if (i >= args.size()) return false;
    const VARIANT* v = args[i];
    if (V_VT(v) == VT_EMPTY || V_VT(v) == VT_ERROR || V_VT(v) == VT_NULL) return false;
    return SUCCEEDED(VariantChangeType(out, const_cast<VARIANT*>(v), 0, type));
}

}  // namespace

std::wstring ArgText(const DispArgs& args, size_t i) {
    VARIANT v;
    if (!Coerce(args, i, VT_BSTR, &v)) return L"";
    // A null BSTR stands for empty text, so it gives L"" rather than passing a null pointer to the
    // constructor.
    std::wstring text(V_BSTR(&v) ? V_BSTR(&v) : L"", V_BSTR(&v) ? SysStringLen(V_BSTR(&v)) : 0);
    // The coerced BSTR is a fresh allocation owned here, and the text has already been copied out
    // of it.
    VariantClear(&v);
    return text;
}

int ArgInt(const DispArgs& args, size_t i, int fallback) {
    VARIANT v;
    return Coerce(args, i, VT_I4, &v) ? V_I4(&v) : fallback;
}

bool ArgBool(const DispArgs& args, size_t i, bool fallback) {
    VARIANT v;
    // Any nonzero VARIANT_BOOL counts as true.
    return Coerce(args, i, VT_BOOL, &v) ? V_BOOL(&v) != VARIANT_FALSE : fallback;
}

void SetText(VARIANT* result, const std::wstring& text) {
    if (!result) return;
    V_VT(result) = VT_BSTR;
    // The caller owns the new BSTR and frees it, as with any VARIANT, through VariantClear.
    V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void SetInt(VARIANT* result, int value) {
    if (!result) return;
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

void SetBool(VARIANT* result, bool value) {
    if (!result) return;
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetObject(VARIANT* result, IDispatch* object) {
    if (!result) return;
    if (!object) {
        // A null object reaches the script as null rather than as an empty dispatch pointer.
        V_VT(result) = VT_NULL;
        return;
    }
    object->AddRef();
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = object;
}

void DispObject::AddMethod(const std::wstring& name, Method method) {
    // Each member's DISPID is its position plus one, so adding a member never changes an earlier
    // member's id.
    members_.push_back({name, std::move(method), nullptr, nullptr});
}

void DispObject::AddProperty(const std::wstring& name, Getter get, Setter set) {
    members_.push_back({name, nullptr, std::move(get), std::move(set)});
}

STDMETHODIMP DispObject::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispObject::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) DispObject::Release() {
    LONG n = InterlockedDecrement(&refs_);
    // refs_ starts at 1, so the creator holds the first reference, and the object deletes itself
    // when the count reaches zero.
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP DispObject::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
}

STDMETHODIMP DispObject::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP DispObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT n = 0; n < count; ++n) {
        ids[n] = DISPID_UNKNOWN;
        // Only names[0] is a member name; later entries stay DISPID_UNKNOWN and make the call
        // return DISP_E_UNKNOWNNAME. The loop does not stop at a match, so with two members of the
        // same name, the one added later wins.
        for (size_t i = 0; i < members_.size() && n == 0; ++i)
            if (lstrcmpiW(members_[i].name.c_str(), names[n]) == 0) ids[n] = static_cast<DISPID>(i + 1);
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP DispObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO*, UINT* argError) {
    // Ids start at 1, so 0 and negative ids such as DISPID_UNKNOWN are rejected.
    if (id < 1 || static_cast<size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    Member& member = members_[id - 1];
    DispArgs args;
    if (params)
        for (UINT i = params->cArgs; i > 0; --i) {
            const VARIANT* v = &params->rgvarg[i - 1];
            // A by-reference VARIANT is followed once, so handlers see the value itself.
            if (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
            args.push_back(v);
        }
    if (result) VariantInit(result);
    AddRef();   // a handler may drop the last outside reference
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    // Handlers are tried in the order method, put, get, so a call flagged both METHOD and
    // PROPERTYGET goes to the method when there is one.
    if (member.method && (flags & DISPATCH_METHOD)) {
        hr = member.method(args, result);
    } else if (member.set && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
        // The put value is rgvarg[0], which after the reversal is args.back().
        hr = args.empty() ? DISP_E_PARAMNOTOPTIONAL : member.set(*args.back());
    } else if (member.get && (flags & DISPATCH_PROPERTYGET)) {
        // A getter cannot fail, so a get always reports S_OK.
        member.get(result);
        hr = S_OK;
    }
    Release();
    return hr;
}
