// A stand-in for the download control object of the downloader window: the
// same class id, one late-bound method "call" and one event "Notify". It
// records every call in downcore-calls.txt beside itself and plays a
// download on a timer: progress every 100 ms, a finish at the end.
//   FAKEDOWNCORE_STEP   bytes of 1,000,000 per tick (default 10,000)
//   FAKEDOWNCORE_LABEL  a module label to send with "SetModule"
//   FAKEDOWNCORE_FAIL   a reason: the first tick fails the download with it
// "-hd" and "-pd <folder>" on the command line act as the real object's do.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ModulePath.h"

namespace {

// {E49DFCC6-A7E7-45C9-9B0D-CB9379BB3D41}
const CLSID kClsid = {0xE49DFCC6, 0xA7E7, 0x45C9, {0x9B, 0x0D, 0xCB, 0x93, 0x79, 0xBB, 0x3D, 0x41}};
// {206CD9AD-C830-4234-9A66-36ED631DCFD3}
const IID kEventsIid = {0x206CD9AD, 0xC830, 0x4234, {0x9A, 0x66, 0x36, 0xED, 0x63, 0x1D, 0xCF, 0xD3}};
// Gives the message-only window a fixed title, so another process can find it and post kActivate
// or kQuit to it.
const wchar_t kWindowTitle[] = L"{F5A7D6D5-1F1C-4640-9FD2-40F0260A0195}";
constexpr UINT kActivate = 33771, kQuit = 33772;
// The fixed size of every played download; progress is reported against it.
constexpr long long kTotal = 1000000;
HMODULE g_module;

// Opens, appends and closes on each call, so the log file is never held open between calls.
void Log(const std::wstring& line) {
    std::wstring path = ModuleFolder(g_module) + L"downcore-calls.txt";
    FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f) return;
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator from the -1 length, hence n - 1 bytes of text.
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    fprintf(f, "%s\n", utf8.c_str());
    fclose(f);
}

// An unset variable gives the fallback; a set but non-numeric one gives 0.
long long EnvNumber(const wchar_t* name, long long fallback) {
    wchar_t text[32] = {};
    return GetEnvironmentVariableW(name, text, 32) ? _wtoi64(text) : fallback;
}

// One object serves as dispatch target, connection-point container, the single connection point
// and class info; each QueryInterface and FindConnectionPoint hands out this same object.
class DownCore final : public IDispatch, public IConnectionPointContainer, public IConnectionPoint, public IProvideClassInfo2 {
public:
    DownCore() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = g_module;
        wc.lpszClassName = L"FakeDownCoreWindow";
        RegisterClassW(&wc);
        // A message-only window; its timer and the posted messages are handled by the message loop
        // of the thread that created the object.
        window_ = CreateWindowW(wc.lpszClassName, kWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
        // The pointer is stored after creation, so messages sent during CreateWindowW see null in
        // WindowProc and go to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        for (int i = 0; argv && i < argc; ++i) {
            if (lstrcmpW(argv[i], L"-hd") == 0) hidden_ = true;
            if (lstrcmpW(argv[i], L"-pd") == 0 && i + 1 < argc) folder_ = argv[i + 1];
        }
        LocalFree(argv);
        // Without "-pd" the folder stays the default until DownloadFile replaces it.
        if (folder_.empty()) folder_ = L"C:\\Download";
    }
    ~DownCore() {
        if (window_) DestroyWindow(window_);
        if (sink_) sink_->Release();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) *object = static_cast<IDispatch*>(this);
        else if (riid == IID_IConnectionPointContainer) *object = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) *object = static_cast<IProvideClassInfo2*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        // Starts at 1 from construction; the object deletes itself when the last reference goes.
        if (n == 0) delete this;
        return n;
    }

    // IDispatch: the one method "call".
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        // Only the single name "call", in any case, maps to DISPID 1.
        if (count != 1 || lstrcmpiW(names[0], L"call") != 0) return ids[0] = DISPID_UNKNOWN, DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id != 1) return DISP_E_MEMBERNOTFOUND;
        // DISPPARAMS holds arguments in reverse order, so the last element is the first argument:
        // the method name as a BSTR.
        if (!p || p->cArgs < 1 || V_VT(&p->rgvarg[p->cArgs - 1]) != VT_BSTR) return E_INVALIDARG;
        std::wstring method = V_BSTR(&p->rgvarg[p->cArgs - 1]);
        // The second argument, when given, is param1.
        const VARIANT* param1 = p->cArgs >= 2 ? &p->rgvarg[p->cArgs - 2] : nullptr;
        if (result) VariantInit(result);
        // Call's S_FALSE for an unknown method or a bad DownloadFile parameter is passed straight
        // back to the caller.
        return Call(method, param1);
    }

    // IConnectionPointContainer with one point, for the events.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (riid != kEventsIid) return *point = nullptr, CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP GetConnectionInterface(IID* iid) override { return *iid = kEventsIid, S_OK; }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** c) override {
        *c = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        // Only one sink at a time; a second Advise is refused until Unadvise.
        if (sink_) return CONNECT_E_ADVISELIMIT;
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink_)))) return CONNECT_E_CANNOTCONNECT;
        *cookie = 1;
        Log(L"Advise");
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD) override {
        if (sink_) sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // IProvideClassInfo2: no type library, only the events' interface.
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override { return *info = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        *guid = kEventsIid;
        return S_OK;
    }

private:
    // "Init" sends the start-up events; "DownloadFile" takes the folder and starts ticking;
    // "Pause" and "Continue" stop and restart the timer. Names are matched without regard to case.
    HRESULT Call(const std::wstring& method, const VARIANT* param1) {
        if (lstrcmpiW(method.c_str(), L"Init") == 0) {
            Log(L"Init");
            // Sends 1 when started with "-hd", else 0; a hidden start also fires "Download" at
            // once.
            Fire(L"ShowWnd", hidden_ ? 1 : 0);
            wchar_t label[260] = {};
            if (GetEnvironmentVariableW(L"FAKEDOWNCORE_LABEL", label, 260)) Fire(L"SetModule", label);
            Fire(L"SetPath", folder_);
            if (hidden_) Fire(L"Download");
        } else if (lstrcmpiW(method.c_str(), L"DownloadFile") == 0) {
            if (!param1 || V_VT(param1) != VT_BSTR) return S_FALSE;
            folder_ = V_BSTR(param1);
            Log(L"DownloadFile " + folder_);
            // Timer id 1 at 100 ms; setting the same id again replaces the timer rather than
            // adding a second one.
            SetTimer(window_, 1, 100, nullptr);
        } else if (lstrcmpiW(method.c_str(), L"Pause") == 0) {
            Log(L"Pause");
            KillTimer(window_, 1);
        } else if (lstrcmpiW(method.c_str(), L"Continue") == 0) {
            Log(L"Continue");
            SetTimer(window_, 1, 100, nullptr);
        } else {
            Log(L"unknown " + method);
            return S_FALSE;
        }
        return S_OK;
    }

    // With the default step of 10,000 the finish comes after 100 ticks, about 10 s. With a step of
    // 300,000 the totals run 300,000, 600,000, 900,000, then 1,200,000 clamped to 1,000,000,
    // finishing on the fourth tick.
    void Tick() {
        done_ += EnvNumber(L"FAKEDOWNCORE_STEP", 10000);
        // Checked on every tick, so a nonzero reason fails the first tick before any progress is
        // sent.
        if (long long reason = EnvNumber(L"FAKEDOWNCORE_FAIL", 0)) {
            KillTimer(window_, 1);
            Log(L"Failed");
            Fire(L"DownloadFailed", int(reason));
            return;
        }
        if (done_ > kTotal) done_ = kTotal;
        wchar_t text[64];
        // The progress text is three numbers joined by "|"; the last two are bytes done and bytes
        // total.
        swprintf(text, 64, L"%d|%lld|%lld", 512, done_, kTotal);
        Fire(L"UpdatePro", text);
        if (done_ == kTotal) {
            KillTimer(window_, 1);
            Log(L"Finish");
            Fire(L"Finish");
        }
    }

    void Fire(const std::wstring& event, const std::wstring& text) {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text.c_str());
        Fire(event, &v);
        VariantClear(&v);
    }
    void Fire(const std::wstring& event, int value) {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        // VT_I4 owns no memory, so no VariantClear is needed here.
        Fire(event, &v);
    }
    // Sends the event to the sink as "Notify"(name, param1, empty) through DISPID 1; with no sink
    // it does nothing.
    void Fire(const std::wstring& event, const VARIANT* param1 = nullptr) {
        if (!sink_) return;
        // Reverse order again: args[2] is the event name, args[1] the parameter and args[0] stays
        // VT_EMPTY.
        VARIANT args[3];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        if (param1) VariantCopy(&args[1], const_cast<VARIANT*>(param1));
        V_VT(&args[2]) = VT_BSTR;
        V_BSTR(&args[2]) = SysAllocString(event.c_str());
        DISPPARAMS params = {args, nullptr, 3, 0};
        IDispatch* sink = sink_;
        // Holds its own reference across Invoke so a sink that unadvises from inside the event
        // stays alive until the call returns.
        sink->AddRef();
        sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        sink->Release();
        for (VARIANT& a : args) VariantClear(&a);
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<DownCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_TIMER) {
            self->Tick();
            return 0;
        }
        if (self && msg == kActivate) {
            Log(L"activate");
            // A hidden instance logs the activation but fires no "ActiveMainWnd".
            if (!self->hidden_) self->Fire(L"ActiveMainWnd");
            return 0;
        }
        if (self && msg == kQuit) {
            Log(L"quit");
            self->Fire(L"Quit");
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    ULONG refs_ = 1;
    HWND window_ = nullptr;
    IDispatch* sink_ = nullptr;
    bool hidden_ = false;
    std::wstring folder_;
    long long done_ = 0;
};

// A single static object: AddRef and Release return constants and never delete it.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) return *object = this, S_OK;
        return *object = nullptr, E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* core = new DownCore;
        // The new object starts at 1, QueryInterface adds the caller's reference, and Release
        // drops the construction one; if QueryInterface fails, that Release deletes the object.
        HRESULT hr = core->QueryInterface(riid, object);
        core->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
} g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (clsid != kClsid) return *object = nullptr, CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

// Always S_FALSE, so COM never unloads this library on its own.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
