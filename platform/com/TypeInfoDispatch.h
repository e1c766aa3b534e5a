#pragma once
// IDispatch of a dual interface answered from the type library embedded in
// the module: names and calls go through ITypeInfo, so the interface's own
// methods are what late-bound callers reach.
#include <windows.h>
#include <oaidl.h>

namespace com {

class TypeInfoDispatch {
public:
    TypeInfoDispatch() = default;
    ~TypeInfoDispatch();
    TypeInfoDispatch(const TypeInfoDispatch&) = delete;
    TypeInfoDispatch& operator=(const TypeInfoDispatch&) = delete;

    // Loads the type information of `iid` from the module's type library.
    HRESULT Load(HMODULE module, REFGUID iid);
    ITypeInfo* Info() const { return info_; }

    HRESULT GetTypeInfoCount(UINT* count);
    HRESULT GetTypeInfo(UINT index, ITypeInfo** out);
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids);
    // `instance` is the object's pointer of the dual interface itself.
    HRESULT Invoke(void* instance, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError);

private:
    ITypeInfo* info_ = nullptr;
};

// The type information of any type of the module's library (a coclass, an event interface).
HRESULT LoadModuleTypeInfo(HMODULE module, REFGUID guid, ITypeInfo** out);

}  // namespace com
