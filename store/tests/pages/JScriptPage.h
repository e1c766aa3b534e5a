#pragma once
// A store page as the tests see one: the platform's JScript engine running
// a page script, with a named item "window" whose "external" is what the
// control serves to the top document, and whose "document" has the page's
// address ("URL") and its script namespace ("Script", where CWebPage looks
// up appUpdateCallback). As the browser's script site does, the page tells a
// callee its window (the window service), so a page can be a frame of
// another address inside the control's top document.
#include <windows.h>
#include <activscp.h>

#include <string>

#include "HtmlCtrl.h"

class JScriptPage : public IActiveScriptSite, public IServiceProvider {
public:
    // topLocation: the document the page is a frame of (empty: the page is the top document).
    JScriptPage(CHtmlCtrl& control, std::wstring location, std::wstring topLocation = {});
    ~JScriptPage();
    bool Ready() const { return script_ != nullptr; }

    // Runs statements; false (and LastError()) when they throw or fail to parse.
    bool Run(const std::wstring& code);
    // The value of an expression as text ("undefined", "null", ...).
    std::wstring Eval(const std::wstring& expression);
    const std::wstring& LastError() const { return error_; }
    const std::wstring& Location() const { return location_; }

    // The document object (a new reference).
    IDispatch* Document();

    // IActiveScriptSite
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLCID(LCID* lcid) override;
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override;
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override;
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

    // IServiceProvider: the page's window, as the browser's window service.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** out) override;

private:
    HRESULT Parse(const std::wstring& code, DWORD flags, VARIANT* result);

    CHtmlCtrl& control_;
    std::wstring location_;
    std::wstring topLocation_;
    std::wstring error_;
    IActiveScript* script_ = nullptr;
    IActiveScriptParse* parse_ = nullptr;
    IDispatch* window_ = nullptr;
    IDispatch* document_ = nullptr;
};
