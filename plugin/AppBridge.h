#pragma once
// The plug-in's link to the installed emulator's hub library: loads it from
// the emulator's folder without registration, creates its object, and is the
// object's event sink. The hub object belongs to the apartment of the thread
// that built the bridge: only that thread calls it, and events arrive there
// while it pumps messages.
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <functional>
#include <string>

#include "HubInterfaces.h"

// (event name, param1, param2), the values borrowed for the call.
using AppEventFunction = std::function<void(const std::wstring& name, const VARIANT& param1, const VARIANT& param2)>;

// The event sink: an IDispatch that answers only the interfaces it implements
// and takes DISPID 1 with exactly (BSTR name, VARIANT, VARIANT).
class CBridgeInterface : public IDispatch {
public:
    explicit CBridgeInterface(AppEventFunction onEvent) : onEvent_(std::move(onEvent)) {}
    virtual ~CBridgeInterface() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    // The bridge's life is not governed by references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT* argError) override;

private:
    AppEventFunction onEvent_;
};

class CAppBridge : public CBridgeInterface {
public:
    // Loads hubPath, creates the object, calls "SetProDir" and "Init" and
    // connects the events. A failure at any step leaves a bridge whose calls
    // do nothing (no events when only the connection failed).
    CAppBridge(const std::wstring& hubPath, AppEventFunction onEvent);
    ~CAppBridge() override;
    CAppBridge(const CAppBridge&) = delete;
    CAppBridge& operator=(const CAppBridge&) = delete;

    bool IsUsable() const { return appMgr_ != nullptr; }
    bool IsConnected() const { return cookie_ != 0; }
    // Invokes method with the two values (cleared afterwards); 0 without an
    // object. Call it only on the thread that built the bridge.
    HRESULT call(const std::wstring& method, VARIANT param1, VARIANT param2, VARIANT* result);

private:
    bool CreateObject(const std::wstring& hubPath);
    void Connect();

    bool comInitialised_ = false;
    VARIANT result_;
    IAppMgr* appMgr_ = nullptr;
    DWORD cookie_ = 0;
    IConnectionPointContainer* container_ = nullptr;
    IConnectionPoint* point_ = nullptr;
};

// VT_BSTR of text, VT_I4 of value: values the caller clears.
VARIANT BstrVariant(const std::wstring& text);
VARIANT IntVariant(int value);
