/*
 * Reaches a loaded document's script through late binding: GetDispatchProperty resolves a name to
 * a DISPID and reads it as a property, and CallJScript uses it to fetch the document's Script
 * object, then invokes a named function there with one string argument. SetDocument keeps one
 * counted reference in document_, which CallJScript reads and the destructor drops.
 */
#include "WebPage.h"

HRESULT GetDispatchProperty(IDispatch* object, const wchar_t* name, VARIANT* value) {
    if (!object) return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{};
    // Initialised only after the name resolves, so on a lookup failure *value is left untouched
    // and callers must not clear it.
    VariantInit(value);
    return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                          nullptr, nullptr);
}

void CWebPage::SetDocument(IDispatch* document) {
    // AddRef comes before Release because passing the document already held would otherwise free
    // it before it is stored.
    if (document) document->AddRef();
    if (document_) document_->Release();
    document_ = document;
}

bool CWebPage::CallJScript(const std::wstring& function, const std::wstring& argument) {
    VARIANT script;
    if (FAILED(GetDispatchProperty(document_, L"Script", &script))) return false;
    bool called = false;
    if (script.vt == VT_DISPATCH && script.pdispVal) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(function.c_str())};
        if (SUCCEEDED(script.pdispVal->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
            VARIANT arg;
            arg.vt = VT_BSTR;
            arg.bstrVal = SysAllocStringLen(argument.data(), static_cast<UINT>(argument.size()));
            DISPPARAMS params{&arg, nullptr, 1, 0};
            VARIANT result;
            VariantInit(&result);
            called = SUCCEEDED(script.pdispVal->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD,
                                                       &params, &result, nullptr, nullptr));
            VariantClear(&result);
            VariantClear(&arg);
        }
    }
    VariantClear(&script);
    return called;
}
