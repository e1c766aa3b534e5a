#pragma once
// window.external of a store page: the automation object through which the
// page's scripts call the program. Its nine methods have fixed dispatch ids
// (1 to 9, in the order of ScriptMethod); every argument is taken as text,
// except PageType's number. It lives inside its control, which owns it.
#include <windows.h>
#include <oaidl.h>

class CHtmlCtrl;

enum ScriptMethod : DISPID {
    kHttpDownloadFile = 1, kAppDetail, kAppStatus, kExtCall, kPageInit, kPageType,
    kKeydemo, kCopykahao, kRefreshURL,
};

class ScriptExternal : public IDispatch {
public:
    explicit ScriptExternal(CHtmlCtrl& owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // The control owns the object: references do not end its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT* argError) override;

private:
    CHtmlCtrl& owner_;
};
