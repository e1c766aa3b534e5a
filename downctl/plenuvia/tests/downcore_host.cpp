// downcore_host SCRIPT EVENTLOG [switches passed down...]
// Plays the downloader host and its skin for the tests: loads plenuvia.dll
// from its own folder without registration, creates DownCore, runs SCRIPT
// in JScript with the object as "Plenuvia" and a host object "Host"
// (Log(text), Quit(), QuitAfter(ms)), and answers each Notify event by
// writing "event|param1" to EVENTLOG and calling the script's "On<event>".
#include <initguid.h>   // the script-parsing interface id is in no import library

#include <windows.h>
#include <activscp.h>
#include <ocidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DownCoreIds.h"
#include "FileUtil.h"
#include "TextConvert.h"

namespace {

// Passed as the riid of the script's GetIDsOfNames and Invoke, where IDispatch expects IID_NULL.
const IID kNoInterface = {};   // IID_NULL
// The event log path from the command line; each AppendLog reopens it.
std::wstring g_log;
// The JScript engine, global so EventSink can reach the script's functions; EventSink checks it
// for null before use.
IActiveScript* g_script = nullptr;
UINT_PTR g_quitTimer = 0;   // the thread timer QuitAfter set; other thread timers are not ours

// Each line is opened, written and closed at once, so the test can poll the file while the host
// runs. Binary mode keeps "\n" unchanged, and a failed open drops the line.
void AppendLog(const std::wstring& line) {
    std::string utf8 = WideToUtf8(line + L"\n");
    if (FILE* f = _wfopen(g_log.c_str(), L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
}

std::string ReadScript(const wchar_t* path) {
    std::string bytes;
    if (FILE* f = _wfopen(path, L"rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
        fclose(f);
    }
    return bytes;
}

// VariantChangeType to BSTR turns numbers into text, e.g. 100 becomes "100". Empty or
// unconvertible variants give "", and SysStringLen keeps any embedded zeros.
std::wstring Text(const VARIANT& v) {
    VARIANT copy;
    VariantInit(&copy);
    if (v.vt == VT_EMPTY || FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return L"";
    std::wstring text(copy.bstrVal, SysStringLen(copy.bstrVal));
    VariantClear(&copy);
    return text;
}

// A small IDispatch whose methods are numbered by their position in a name list.
class NamedDispatch : public IDispatch {
public:
    // Only the pointers are kept, so the names must outlive the object; both callers pass string
    // literals.
    explicit NamedDispatch(std::vector<const wchar_t*> names) : names_(std::move(names)) {}
    virtual ~NamedDispatch() = default;
    // Also answers DIID__IDownCoreEvents, so an EventSink can be handed to Advise on DownCore's
    // connection point.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID__IDownCoreEvents) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The objects live on wmain's stack for the whole run, so counts are fixed and nothing deletes
    // itself.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Only the first name is looked up, without regard to case. Its DISPID is its 1-based position
    // in the list, e.g. "QuitAfter" in {Log, Quit, QuitAfter} gives 3.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        DISPID id = 1;
        for (const wchar_t* name : names_) {
            if (_wcsicmp(name, names[0]) == 0) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        return DISP_E_UNKNOWNNAME;
    }

private:
    std::vector<const wchar_t*> names_;
};

class HostObject final : public NamedDispatch {
public:
    HostObject() : NamedDispatch({L"Log", L"Quit", L"QuitAfter"}) {}
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // DISPPARAMS stores arguments in reverse, so the script's first argument is the last
        // element. With no arguments, Log and QuitAfter do nothing.
        const VARIANT* first = params->cArgs ? &params->rgvarg[params->cArgs - 1] : nullptr;
        if (id == 1 && first) AppendLog(L"log|" + Text(*first));
        // Posts WM_QUIT, which ends wmain's loop with "host|quit".
        if (id == 2) PostQuitMessage(0);
        // A null-window timer given its own existing id is replaced, so a later QuitAfter
        // overrides an earlier one: QuitAfter(60000) then QuitAfter(1000) quits one second after
        // the second call. Text that is not a number gives 0 ms.
        if (id == 3 && first)
            g_quitTimer = SetTimer(nullptr, g_quitTimer, static_cast<UINT>(_wtoi(Text(*first).c_str())), nullptr);
        return S_OK;
    }
};

// Receives Notify (DISPID 1) and hands it to the script's "On<event>".
class EventSink final : public NamedDispatch {
public:
    EventSink() : NamedDispatch({L"Notify"}) {}
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // Only Notify with exactly three arguments is handled.
        if (id != kDispIdNotify || params->cArgs != 3) return DISP_E_MEMBERNOTFOUND;
        // In reversed order, rgvarg[2] is the event name, rgvarg[1] the first parameter and
        // rgvarg[0] the second; an empty parameter logs as e.g. "Finish|".
        std::wstring event = Text(params->rgvarg[2]);
        AppendLog(event + L"|" + Text(params->rgvarg[1]));
        IDispatch* names = nullptr;
        // The script's namespace is queried on each event; an event with no On<event> function is
        // only logged.
        if (g_script && SUCCEEDED(g_script->GetScriptDispatch(nullptr, &names))) {
            std::wstring function = L"On" + event;
            LPOLESTR name = function.data();
            DISPID handler;
            if (SUCCEEDED(names->GetIDsOfNames(kNoInterface, &name, 1, LOCALE_USER_DEFAULT, &handler))) {
                // Reversing again gives the handler (param1, param2) in script order. The VARIANTs
                // are shallow copies, valid only while the caller's params live.
                VARIANT args[2] = {params->rgvarg[0], params->rgvarg[1]};
                DISPPARAMS call = {args, nullptr, 2, 0};
                names->Invoke(handler, kNoInterface, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &call, nullptr, nullptr,
                              nullptr);
            }
            names->Release();
        }
        return S_OK;
    }
};

class Site final : public IActiveScriptSite {
public:
    Site(IDispatch* plenuvia, IDispatch* host) : plenuvia_(plenuvia), host_(host) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IActiveScriptSite) return E_NOINTERFACE;
        *out = static_cast<IActiveScriptSite*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLCID(LCID* lcid) override {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    // Resolves the two names given to AddNamedItem, handing out an added reference when the engine
    // asks for IUnknown. No type info is offered, and any other name gives TYPE_E_ELEMENTNOTFOUND.
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override {
        if (info) *info = nullptr;
        IDispatch* found = wcscmp(name, L"Plenuvia") == 0 ? plenuvia_ : wcscmp(name, L"Host") == 0 ? host_ : nullptr;
        if (!found) return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
            found->AddRef();
            *item = found;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override {
        *version = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    // A script error is logged as "scripterror|description" ("?" when there is none), and the host
    // keeps running. The EXCEPINFO strings are freed here.
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
        EXCEPINFO info{};
        error->GetExceptionInfo(&info);
        AppendLog(L"scripterror|" + std::wstring(info.bstrDescription ? info.bstrDescription : L"?"));
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

private:
    IDispatch* plenuvia_;
    IDispatch* host_;
};

// Calls DllGetClassObject of the plenuvia.dll beside this program directly, so DownCore needs no
// registry entry. It returns null when the export or the factory fails, and stays null if
// CreateInstance fails; the library is never unloaded.
IDispatch* CreateDownCore() {
    HMODULE library = LoadLibraryW((GetModuleDir() + L"plenuvia.dll").c_str());
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!getClassObject || FAILED(getClassObject(CLSID_DownCore, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IDispatch* object = nullptr;
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    factory->Release();
    return object;
}

}  // namespace

// Exit codes: 2 too few arguments, 3 no DownCore, 4 no event connection, 5 no script engine, 0
// after the message loop.
int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_log = argv[2];
    std::string code = ReadScript(argv[1]);
    CoInitialize(nullptr);
    IDispatch* downCore = CreateDownCore();
    if (!downCore) return 3;
    EventSink sink;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    // The sink is connected before any script runs, so events raised by the script's first calls
    // are already delivered.
    if (FAILED(downCore->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        FAILED(container->FindConnectionPoint(DIID__IDownCoreEvents, &point)) || FAILED(point->Advise(&sink, &cookie)))
        return 4;

    HostObject host;
    Site site(downCore, &host);
    CLSID jscript;
    IActiveScriptParse* parse = nullptr;
    // The site and named items are set before SCRIPTSTATE_CONNECTED, so parsed code can use
    // Plenuvia and Host and runs as soon as it is parsed.
    if (FAILED(CLSIDFromProgID(L"JScript", &jscript)) ||
        FAILED(CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                reinterpret_cast<void**>(&g_script))) ||
        FAILED(g_script->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parse))) ||
        FAILED(g_script->SetScriptSite(&site)) || FAILED(parse->InitNew()) ||
        FAILED(g_script->AddNamedItem(L"Plenuvia", SCRIPTITEM_ISVISIBLE)) ||
        FAILED(g_script->AddNamedItem(L"Host", SCRIPTITEM_ISVISIBLE)) ||
        FAILED(g_script->SetScriptState(SCRIPTSTATE_CONNECTED)))
        return 5;
    std::wstring script = Utf8ToWide(code);
    // Top-level code runs here. Its errors reach Site::OnScriptError, and the HRESULT is ignored.
    parse->ParseScriptText(script.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);

    MSG msg;
    const wchar_t* ended = L"host|quit";
    // GetMessageW returns 0 for WM_QUIT and -1 on error. DownCore's events and the script's work
    // run from messages dispatched here.
    for (BOOL got; (got = GetMessageW(&msg, nullptr, 0, 0)) != 0;) {
        if (got < 0) {
            ended = L"host|error";
            break;
        }
        // Only the QuitAfter timer ends the loop; any other thread timer is dispatched as usual.
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == g_quitTimer) {
            ended = L"host|timer";   // QuitAfter
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    AppendLog(ended);   // why the run ended, for a failed test's message
    AppendLog(L"host|end");
    // The sink is disconnected before the script and DownCore are released, and COM is shut down
    // last.
    point->Unadvise(cookie);
    point->Release();
    container->Release();
    parse->Release();
    g_script->Close();
    g_script->Release();
    downCore->Release();
    CoUninitialize();
    return 0;
}
