#pragma once
// Runs JScript through the platform's script engine with named host objects.
// Script errors are kept as text (the last one in LastError) and written to
// the debugger output; they never end the program.
#include <windows.h>
#include <activscp.h>

#include <map>
#include <string>
#include <vector>

class ScriptHost : public IActiveScriptSite, public IActiveScriptSiteWindow {
public:
    ScriptHost() = default;
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    bool Start(HWND window, std::wstring* error);
    // Visible to every script under the name; the host keeps a reference.
    void AddObject(const std::wstring& name, IDispatch* object);
    // Adds a script file's code (run when the engine starts, or at once after).
    bool AddCode(const std::wstring& code, const std::wstring& fileName, std::wstring* error);
    bool Connect(std::wstring* error);   // starts the engine: top-level code runs
    // One statement, for example a handler text "Quit();".
    bool Run(const std::wstring& statement);
    // Calls a global function; false when it does not exist or fails.
    bool Call(const std::wstring& function, const std::vector<VARIANT>& args, VARIANT* result = nullptr);
    bool HasFunction(const std::wstring& function);
    void Close();
    const std::wstring& LastError() const { return lastError_; }

    // IUnknown (the host object lives as long as its owner, not by count).
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IActiveScriptSite
    STDMETHODIMP GetLCID(LCID* lcid) override;
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
    STDMETHODIMP GetDocVersionString(BSTR* version) override;
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }
    // IActiveScriptSiteWindow
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

private:
    IDispatch* Globals();
    void Fail(const std::wstring& text);

    IActiveScript* engine_ = nullptr;
    IActiveScriptParse* parse_ = nullptr;
    HWND window_ = nullptr;
    std::map<std::wstring, IDispatch*> objects_;
    std::wstring lastError_;
};
