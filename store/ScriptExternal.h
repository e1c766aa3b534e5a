#pragma once
// window.external of a store page: the automation object through which the
// page's scripts call the program. Its nine methods have fixed dispatch ids
// (1 to 9, in the order of ScriptMethod); every argument is taken as text,
// except PageType's number. It lives inside its control, which owns it.
//
// Only a store page may call it: the control must show one, and a script
// that names its caller (IDispatchEx::InvokeEx, as the browser's scripts
// do) must run in a document of the store's own origin, so a frame of
// another site inside a store page is refused.
#include <windows.h>
#include <dispex.h>
#include <oaidl.h>

#include <optional>
#include <string>

class CHtmlCtrl;

enum ScriptMethod : DISPID {
    kHttpDownloadFile = 1, kAppDetail, kAppStatus, kExtCall, kPageInit, kPageType,
    kKeydemo, kCopykahao, kRefreshURL,
};

// The address of the document whose script is the caller, as the browser's
// window service tells it (window.document.URL; empty when that cannot be
// read); nothing when the caller offers no window (a script engine outside a
// browser): then the control's document decides alone.
std::optional<std::wstring> CallerDocumentUrl(IServiceProvider* caller);

class ScriptExternal : public IDispatchEx {
public:
    explicit ScriptExternal(CHtmlCtrl& owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // The control owns the object: references do not end its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    // A caller that does not name itself: the control's document decides.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT* argError) override;

    // IDispatchEx: the script engines' way in, naming the calling document.
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD, DISPID* id) override;
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                       EXCEPINFO*, IServiceProvider* caller) override;
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID id, DISPID* next) override;
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override;

private:
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError);

    CHtmlCtrl& owner_;
};
