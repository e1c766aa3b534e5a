/*
 * Implements DownCore as an aggregatable COM object. Its inner unknown owns the reference count,
 * and its IDispatch is served from the type library. Its one scripted method, call, looks up an
 * upper-cased name in the table filled when the control window is made. Create makes the object
 * with one reference, makes the window, then hands out the interface and drops that first
 * reference. The window procedure passes the stall timer and the five control messages to the
 * object, holding a reference around each one. Events go to every connected sink as Notify(event,
 * param1, param2).
 */
#include "DownCore.h"

#include <new>

#include "ComModule.h"
#include "ControlWindow.h"
#include "DownCoreShared.h"
#include "SysCompat.h"
#include "TextConvert.h"

namespace {

// Set by SetModule before any object is made; the type information and the window class come from
// it.
HMODULE g_module = nullptr;
constexpr wchar_t kWindowClass[] = L"PlenuviaDownCoreControl";

// An empty VT_EMPTY argument, for events that carry no value.
VARIANT EmptyVariant() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

}  // namespace

void CDownCore::SetModule(HMODULE module) { g_module = module; }

HRESULT CDownCore::Create(IUnknown* outer, REFIID iid, void** out) {
    auto* object = new (std::nothrow) CDownCore(outer);
    if (!object) return E_OUTOFMEMORY;
    object->CreateHiddenWindow();
    HRESULT hr = object->inner_.QueryInterface(iid, out);
    // Drops the first reference from refs_ = 1: on success the caller holds the only reference.
    // When the interface is refused, the count falls to 0 and the object is deleted, its window
    // included.
    object->inner_.Release();
    return hr;
}

CDownCore::CDownCore(IUnknown* outer)
    : outer_(outer ? outer : &inner_), events_(this, DIID__IDownCoreEvents), shared_(std::make_shared<Shared>()) {
    inner_.self = this;
    com::LockModule();
    dispatch_.Load(g_module, IID_IDownCore);
    shared_->scope = TestScope();
    // The saved state's key and the message centre's name both get the scope suffix, so test runs
    // use their own.
    state_ = DownloaderState(std::wstring(kDownloaderKey) + shared_->scope);
    center_ = std::make_unique<CMsgCenter>(L"downloader", shared_->scope);
    // The window thread must not hang on a plug-in that stopped answering.
    center_->SetDoneTimeout(2000);
}

CDownCore::~CDownCore() {
    // Detach comes first, so the worker threads stop waiting and post nothing to a window that is
    // being destroyed.
    shared_->Detach();
    if (window_) {
        RemovePropW(window_, kDownCoreWaitsForUser);
        RemovePropW(window_, kDownCoreShowsFailure);
        DestroyWindow(window_);
    }
    if (downloading_) CFileDownloadManager::CancelDownloadFile(WideToAnsi(Address()));
    center_.reset();
    events_.DisconnectAll();
    com::UnlockModule();
}

HRESULT CDownCore::Inner::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown yields inner_ itself, the non-delegating unknown that aggregation needs; every
    // other interface is the object's delegating one.
    if (iid == IID_IUnknown)
        *out = static_cast<IUnknown*>(this);
    else if (iid == IID_IDispatch || iid == IID_IDownCore)
        *out = static_cast<IDownCore*>(self);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(self);
    else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        *out = static_cast<IProvideClassInfo2*>(self);
    else
        return E_NOINTERFACE;
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

ULONG CDownCore::Inner::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&self->refs_)); }

ULONG CDownCore::Inner::Release() {
    LONG left = InterlockedDecrement(&self->refs_);
    if (left == 0) delete self;
    return static_cast<ULONG>(left);
}

HRESULT CDownCore::QueryInterface(REFIID iid, void** out) { return outer_->QueryInterface(iid, out); }
ULONG CDownCore::AddRef() { return outer_->AddRef(); }
ULONG CDownCore::Release() { return outer_->Release(); }

HRESULT CDownCore::GetTypeInfoCount(UINT* count) { return dispatch_.GetTypeInfoCount(count); }
HRESULT CDownCore::GetTypeInfo(UINT index, LCID, ITypeInfo** out) { return dispatch_.GetTypeInfo(index, out); }
HRESULT CDownCore::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return dispatch_.GetIDsOfNames(iid, names, count, ids);
}
HRESULT CDownCore::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* exception, UINT* argError) {
    return dispatch_.Invoke(static_cast<IDownCore*>(this), id, iid, flags, params, result, exception, argError);
}

HRESULT CDownCore::call(BSTR method, VARIANT param1, VARIANT param2, VARIANT* result) {
    if (!method) return E_INVALIDARG;
    std::wstring name(method, SysStringLen(method));
    // Case-insensitive: "init" and "Init" both become "INIT" and reach OnInit. An unknown name
    // returns S_FALSE; param2 and result are not used.
    if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    auto handler = methods_.find(name);
    if (handler == methods_.end()) return S_FALSE;
    // Handlers run events into script; keep the object alive through them.
    AddRef();
    HRESULT hr = (this->*handler->second)(param1);
    Release();
    return hr;
}

HRESULT CDownCore::EnumConnectionPoints(IEnumConnectionPoints** out) { return com::EnumOnePoint(events_, out); }
HRESULT CDownCore::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    return com::FindOnePoint(events_, iid, out);
}

HRESULT CDownCore::GetClassInfo(ITypeInfo** out) { return com::LoadModuleTypeInfo(g_module, CLSID_DownCore, out); }

HRESULT CDownCore::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = DIID__IDownCoreEvents;
    return S_OK;
}

HRESULT CDownCore::Fire_Notify(const wchar_t* event, const VARIANT& param1, const VARIANT& param2) {
    HRESULT hr = S_OK;
    for (IDispatch* sink : events_.Sinks()) {
        VARIANT args[3];
        for (auto& arg : args) VariantInit(&arg);
        // DISPPARAMS holds arguments from last to first. Notify("DownloadFailed", 3) therefore
        // puts the empty param2 in args[0], 3 in args[1] and the event name in args[2].
        VariantCopy(&args[0], const_cast<VARIANT*>(&param2));
        VariantCopy(&args[1], const_cast<VARIANT*>(&param1));
        args[2].vt = VT_BSTR;
        args[2].bstrVal = SysAllocString(event);
        DISPPARAMS params = {args, nullptr, 3, 0};
        VARIANT result;
        VariantInit(&result);
        hr = sink->Invoke(kDispIdNotify, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                          nullptr);
        VariantClear(&result);
        for (auto& arg : args) VariantClear(&arg);
        sink->Release();
    }
    return hr;
}

HRESULT CDownCore::Fire(const wchar_t* event) { return Fire_Notify(event, EmptyVariant(), EmptyVariant()); }

HRESULT CDownCore::Fire(const wchar_t* event, int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return Fire_Notify(event, v, EmptyVariant());
}

HRESULT CDownCore::Fire(const wchar_t* event, const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = Fire_Notify(event, v, EmptyVariant());
    VariantClear(&v);
    return hr;
}

// Progress goes to the member "oxbrin" as "state|percent" text: "0|37" while the file downloads,
// "1|100" at the end.
void CDownCore::SendProgress(const std::wstring& text) { center_->SendText(text, L"oxbrin", IPC_SETUP_PROGRESS); }

void CDownCore::CreateHiddenWindow() {
    WNDCLASSEXW windowClass = {sizeof windowClass};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = g_module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);   // fails harmlessly when already registered
    // The title carries the scope as the plug-in's lookup does: a plug-in of
    // another scope never quits this downloader.
    std::wstring title = kDownCoreWindowTitle + shared_->scope;
    // A message-only window. `this` travels as the creation parameter, and WindowProc stores it on
    // WM_NCCREATE; if creation fails, window_ stays null.
    window_ = CreateWindowExW(0, kWindowClass, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, this);
    shared_->SetWindow(window_);
    // The plug-in runs in the main program, which is not elevated, and must
    // reach the elevated downloader with its quit message. Every other
    // message stays closed to lower levels (a start, above all).
    if (window_) AllowMessageFromLowerLevels(window_, WM_DOWNCORE_QUIT);
    // Keys are upper case to match the names that call() upper-cases.
    methods_[L"INIT"] = &CDownCore::OnInit;
    methods_[L"DOWNLOADFILE"] = &CDownCore::OnDownloadFile;
    methods_[L"PAUSE"] = &CDownCore::OnPause;
    methods_[L"CONTINUE"] = &CDownCore::OnContinue;
}

LRESULT CALLBACK CDownCore::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Messages before WM_NCCREATE find no object and go to DefWindowProcW.
    auto* self = reinterpret_cast<CDownCore*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self) {
        // Cleared on WM_NCDESTROY, so no later message reaches the object and the destructor finds
        // no window left to destroy.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
    }
    if (self && message == WM_TIMER && wParam == kStallTimer) {
        // The handlers fire events into script, which may drop its last reference; this extra one
        // keeps the object alive until they return.
        self->AddRef();
        self->OnStall();
        self->Release();
        return 0;
    }
    // The five control messages are WM_APP+1000 to +1004, so one range test covers them all.
    if (self && message >= WM_DOWNCORE_VTXCHECK && message <= WM_DOWNCORE_QUIT) {
        self->AddRef();
        self->OnControlMessage(message, wParam);
        self->Release();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool CDownCore::OnControlMessage(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_DOWNCORE_VTXCHECK:
        Fire(L"VTXCheckFinish", static_cast<int>(wParam));
        return true;
    case WM_DOWNCORE_URLREADY:
        // The address may arrive after the user chose a folder.
        if (startPending_) StartDownload();
        return true;
    case WM_DOWNCORE_START:
        // A start from any sender still goes through StartDownload's checks of folder, address and
        // state.
        StartDownload();
        return true;
    case WM_DOWNCORE_ACTIVATE:
        if (!hidden_) Fire(L"ActiveMainWnd");
        return true;
    case WM_DOWNCORE_QUIT:
        Fire(L"Quit");
        return true;
    }
    return false;
}
