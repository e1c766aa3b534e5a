/*
 * Hosts the platform's JScript engine for one window. Start creates the engine and its parser and
 * makes this object the engine's site. AddObject and AddCode then feed the engine named objects
 * and script text, and Connect runs the top-level code. Afterwards Run parses single statements,
 * while Call and HasFunction look up globals through the engine's script dispatch. Errors the
 * engine reports arrive in OnScriptError, which stores them in lastError_ through Fail; AddCode
 * and Connect clear that text first and prefer it to the bare result code. Close releases
 * everything, and the destructor calls it.
 */
#include "ScriptHost.h"

#include "HresultText.h"

ScriptHost::~ScriptHost() { Close(); }

void ScriptHost::Fail(const std::wstring& text) {
    lastError_ = text;
    OutputDebugStringW((L"skin script: " + text + L"\n").c_str());
}

// Each step runs only if every earlier one succeeded, so hr carries the first failure, and Close
// then releases whichever of engine_ and parse_ were obtained. error must not be null. The window
// is kept for GetWindow.
bool ScriptHost::Start(HWND window, std::wstring* error) {
    window_ = window;
    CLSID jscript;
    HRESULT hr = CLSIDFromProgID(L"JScript", &jscript);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                              reinterpret_cast<void**>(&engine_));
    if (SUCCEEDED(hr)) hr = engine_->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parse_));
    if (SUCCEEDED(hr)) hr = engine_->SetScriptSite(this);
    if (SUCCEEDED(hr)) hr = parse_->InitNew();
    if (FAILED(hr)) {
        *error = L"the script engine cannot start (" + HresultText(hr) + L")";
        Close();
        return false;
    }
    return true;
}

void ScriptHost::AddObject(const std::wstring& name, IDispatch* object) {
    // Does nothing before Start, for a null object, or for a name already taken, so the first
    // object under a name stays. AddNamedItem only registers the name; the engine fetches the
    // object later through GetItemInfo, which looks it up in objects_.
    if (!engine_ || !object || objects_.count(name)) return;
    object->AddRef();
    objects_[name] = object;
    engine_->AddNamedItem(name.c_str(), SCRIPTITEM_ISVISIBLE);
}

bool ScriptHost::AddCode(const std::wstring& code, const std::wstring& fileName, std::wstring* error) {
    // Cleared so that only an error the engine reports through OnScriptError during this parse is
    // shown; without one the message falls back to the result code in hex.
    lastError_.clear();
    EXCEPINFO info = {};
    HRESULT hr = parse_ ? parse_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &info)
                        : E_UNEXPECTED;
    // The EXCEPINFO strings are freed unread because the error text comes from OnScriptError; the
    // ones left null by the zero initialisation are accepted by SysFreeString.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (FAILED(hr)) {
        *error = L"script " + fileName + L": " + (lastError_.empty() ? HresultText(hr) : lastError_);
        return false;
    }
    return true;
}

bool ScriptHost::Connect(std::wstring* error) {
    lastError_.clear();
    HRESULT hr = engine_ ? engine_->SetScriptState(SCRIPTSTATE_CONNECTED) : E_UNEXPECTED;
    // A success code is not enough: an error thrown by top-level code while the engine connects is
    // reported through OnScriptError, so any text stored in lastError_ also counts as failure.
    if (FAILED(hr) || !lastError_.empty()) {
        *error = L"the skin's scripts fail to start: " + (lastError_.empty() ? HresultText(hr) : lastError_);
        return false;
    }
    return true;
}

bool ScriptHost::Run(const std::wstring& statement) {
    // Failure only gives false; an engine error is still logged and stored through OnScriptError.
    if (!parse_ || statement.empty()) return false;
    EXCEPINFO info = {};
    HRESULT hr = parse_->ParseScriptText(statement.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return SUCCEEDED(hr);
}

// The returned dispatch carries a reference the caller must release; it is null before Start or
// after Close.
IDispatch* ScriptHost::Globals() {
    IDispatch* globals = nullptr;
    if (engine_) engine_->GetScriptDispatch(nullptr, &globals);
    return globals;
}

bool ScriptHost::HasFunction(const std::wstring& function) {
    IDispatch* globals = Globals();
    if (!globals) return false;
    LPOLESTR name = const_cast<LPOLESTR>(function.c_str());
    DISPID id;
    bool found = SUCCEEDED(globals->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    globals->Release();
    return found;
}

bool ScriptHost::Call(const std::wstring& function, const std::vector<VARIANT>& args, VARIANT* result) {
    IDispatch* globals = Globals();
    if (!globals) return false;
    LPOLESTR name = const_cast<LPOLESTR>(function.c_str());
    DISPID id;
    HRESULT hr = globals->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        // IDispatch expects arguments last first, so {a, b, c} goes in as {c, b, a}. The VARIANTs
        // are copied bitwise and never cleared here, so the caller keeps ownership of what they
        // hold.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // Invoke always gets somewhere to put a return value, even when the caller wants none;
        // that value is cleared afterwards.
        VARIANT ignored;
        VariantInit(&ignored);
        EXCEPINFO info = {};
        hr = globals->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result ? result : &ignored,
                             &info, nullptr);
        // A script exception comes back as DISP_E_EXCEPTION with its description in info; any
        // other failure code only shows in the returned false.
        if (hr == DISP_E_EXCEPTION)
            Fail(function + L": " + (info.bstrDescription ? info.bstrDescription : L"script error"));
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        VariantClear(&ignored);
    } else {
        Fail(L"no function " + function);
    }
    globals->Release();
    return SUCCEEDED(hr);
}

void ScriptHost::Close() {
    // The engine is closed before its interfaces are released, and the host's own references to
    // the named objects go last.
    if (engine_) engine_->Close();
    if (parse_) parse_->Release();
    if (engine_) engine_->Release();
    parse_ = nullptr;
    engine_ = nullptr;
    for (auto& [name, object] : objects_) object->Release();
    objects_.clear();
}

STDMETHODIMP ScriptHost::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(IActiveScriptSite)) {
        *object = static_cast<IActiveScriptSite*>(this);
    } else if (riid == __uuidof(IActiveScriptSiteWindow)) {
        *object = static_cast<IActiveScriptSiteWindow*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

STDMETHODIMP ScriptHost::GetLCID(LCID* lcid) {
    if (lcid) *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
}

STDMETHODIMP ScriptHost::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    if (info) *info = nullptr;
    if (item) *item = nullptr;
    auto it = objects_.find(name ? name : L"");
    if (it == objects_.end()) return TYPE_E_ELEMENTNOTFOUND;
    // The object is handed out only when the engine asks for its IUnknown, with a reference added
    // for the engine; type information is never supplied.
    if (mask & SCRIPTINFO_IUNKNOWN) {
        if (!item) return E_POINTER;
        it->second->AddRef();
        *item = it->second;
    }
    return S_OK;
}

STDMETHODIMP ScriptHost::GetDocVersionString(BSTR* version) {
    if (version) *version = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptHost::OnScriptError(IActiveScriptError* error) {
    EXCEPINFO info = {};
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetExceptionInfo(&info);
    error->GetSourcePosition(&context, &line, &column);
    wchar_t where[48];
    swprintf(where, 48, L"line %lu, column %ld: ", line + 1, column + 1);
    Fail(where + std::wstring(info.bstrDescription ? info.bstrDescription : L"script error"));
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Returns S_OK without ending anything; the error is only recorded.
    return S_OK;
}

STDMETHODIMP ScriptHost::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
}
