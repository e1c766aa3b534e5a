// The kit library's COM side: the manager object and its class factory.
#include "FuiManager.h"

#include <objbase.h>
#include <ole2.h>

#include <memory>

#include "GdiPlus.h"
#include "ModulePath.h"
#include "SkinApp.h"

namespace {

// Counts live manager objects; DllCanUnloadNow reports the library busy while this or g_locks is
// nonzero.
LONG g_objects = 0;
LONG g_locks = 0;

// Holds the SkinApp once InitUIManager has run, and keeps the last error text for GetErrorText.
class FuiManager final : public IFUIManager {
public:
    FuiManager() { InterlockedIncrement(&g_objects); }
    ~FuiManager() {
        // The app is torn down first, while OLE is still running on this thread.
        app_.reset();
        // Only a successful OleInitialize is balanced, so a failed start is never uninitialised.
        if (oleStarted_) OleUninitialize();
        InterlockedDecrement(&g_objects);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IFUIManager) {
            *object = static_cast<IFUIManager*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    // Must run before LoadSkin, which fails with E_UNEXPECTED while app_ is empty. A failed OLE
    // start does not fail this call, but a failed GDI+ start does.
    STDMETHODIMP InitUIManager() override {
        // The folder dialog needs OLE on this thread.
        oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
        if (!GdiPlus::Start()) {
            error_ = L"GDI+ cannot start";
            return E_FAIL;
        }
        app_ = std::make_unique<SkinApp>(ModuleFolder(nullptr));
        return S_OK;
    }

    STDMETHODIMP LoadSkin(const wchar_t* packagePath, const wchar_t* mainXml) override {
        if (!app_) {
            error_ = L"the kit is not initialised";
            return E_UNEXPECTED;
        }
        if (!packagePath || !mainXml) return E_POINTER;
        // Cleared first so that after a success GetErrorText returns empty text. A null argument
        // returns E_POINTER and keeps the old text.
        error_.clear();
        if (app_->Load(packagePath, mainXml)) return S_OK;
        error_ = app_->Error();
        return E_FAIL;
    }

    STDMETHODIMP RunMessageLoop(int* exitCode) override {
        MSG msg;
        BOOL got;
        // GetMessageW returns 0 on WM_QUIT and -1 on failure, and either one ends the loop.
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // On WM_QUIT, wParam is the code given to PostQuitMessage; after a GetMessageW failure the
        // code is -1.
        if (exitCode) *exitCode = got == 0 ? static_cast<int>(msg.wParam) : -1;
        // The skin is unloaded on either exit, while app_ itself stays until the manager is
        // destroyed.
        if (app_) app_->Unload();
        return S_OK;
    }

    STDMETHODIMP GetErrorText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = SysAllocStringLen(error_.data(), static_cast<UINT>(error_.size()));
        return S_OK;
    }

private:
    LONG refs_ = 1;
    bool oleStarted_ = false;
    std::unique_ptr<SkinApp> app_;
    std::wstring error_;
};

class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is one static object for the whole library, so its count is fixed and Release
    // never deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* manager = new (std::nothrow) FuiManager;
        if (!manager) return E_OUTOFMEMORY;
        // The new manager holds one reference and QueryInterface adds the caller's. The Release
        // below drops the first, so on success the caller owns the only reference, and on failure
        // the manager is deleted.
        HRESULT hr = manager->QueryInterface(riid, object);
        manager->Release();
        return hr;
    }
    // The lock count feeds DllCanUnloadNow.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only the manager class is served, and the factory is handed out through QueryInterface, so
    // an unknown riid gives E_NOINTERFACE.
    if (clsid != CLSID_FUIManager) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
