#pragma once
// A store page as the tests see one: the platform's JScript engine running
// a page script, with a named item "window" whose "external" is what the
// control serves to a document at the page's address, and a document object
// whose "Script" is the page's script namespace (where CWebPage looks up
// appUpdateCallback).
#include <windows.h>
#include <activscp.h>

#include <string>

#include "HtmlCtrl.h"

class JScriptPage : public IActiveScriptSite {
public:
    JScriptPage(CHtmlCtrl& control, std::wstring location);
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

private:
    HRESULT Parse(const std::wstring& code, DWORD flags, VARIANT* result);

    CHtmlCtrl& control_;
    std::wstring location_;
    std::wstring error_;
    IActiveScript* script_ = nullptr;
    IActiveScriptParse* parse_ = nullptr;
    IDispatch* window_ = nullptr;
    IDispatch* document_ = nullptr;
};
