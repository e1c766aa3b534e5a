/*
 * Reads a dual interface's type information from the type library embedded in a module and answers
 * IDispatch through it. Load fetches the ITypeInfo once, then GetIDsOfNames and Invoke hand names
 * and calls to it. Every method reports E_NOTIMPL while nothing is loaded.
 */
#include "TypeInfoDispatch.h"

#include <oleauto.h>

namespace com {

HRESULT LoadModuleTypeInfo(HMODULE module, REFGUID guid, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result of MAX_PATH or more means the path was cut short, so it cannot name the file.
    if (!n || n >= MAX_PATH) return E_FAIL;
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library from the file without registering it.
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(guid, out);
    library->Release();
    return hr;
}

TypeInfoDispatch::~TypeInfoDispatch() {
    if (info_) info_->Release();
}

HRESULT TypeInfoDispatch::Load(HMODULE module, REFGUID iid) {
    // A second Load keeps the type information of the first and ignores the new module and IID.
    if (info_) return S_OK;
    return LoadModuleTypeInfo(module, iid, &info_);
}

HRESULT TypeInfoDispatch::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = info_ ? 1 : 0;
    return S_OK;
}

HRESULT TypeInfoDispatch::GetTypeInfo(UINT index, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!info_) return E_NOTIMPL;
    info_->AddRef();
    *out = info_;
    return S_OK;
}

HRESULT TypeInfoDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!info_) return E_NOTIMPL;
    return DispGetIDsOfNames(info_, names, count, ids);
}

HRESULT TypeInfoDispatch::Invoke(void* instance, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!info_) return E_NOTIMPL;
    return info_->Invoke(instance, id, flags, params, result, exception, argError);
}

}  // namespace com
