#pragma once
// DownCore: the download control object of the emulator downloader. The
// skin's scripts drive it through `call` and receive its `Notify` events; a
// hidden control window takes the messages of its own threads and of other
// programs; progress also goes to the plug-in through the message centre.
#include <windows.h>
#include <ocidl.h>

#include <map>
#include <memory>
#include <string>

#include "ConnectionPoint.h"
#include "DownCoreIds.h"
#include "DownloaderState.h"
#include "FileDownloadManager.h"
#include "MsgCenter.h"
#include "TypeInfoDispatch.h"

// Why a download ended without an installer: param1 of the "DownloadFailed"
// event, which the window shows with an offer to close.
enum DownloadFailure {
    kFailCannotDownload = 1,   // no address, no usable download library, or the transfer failed or stalled
    kFailIncomplete = 2,       // the downloaded installer is not whole
    kFailUntrusted = 3,        // the downloaded installer is not signed by the emulator's maker
    kFailStalled = 4,          // the download stopped bringing bytes (the connection may stay open)
};

// Longest the download may go without a new byte, its first one included.
// The engine reports every 300 ms whether anything moved or not: only bytes count.
inline constexpr UINT kStallTimeoutMs = 30000;

class CDownCore final : public IDownCore,
                        public IConnectionPointContainer,
                        public IProvideClassInfo2,
                        private FileDownloadEvent {
public:
    // The class factory's creator; `outer` aggregates the object.
    static HRESULT Create(IUnknown* outer, REFIID iid, void** out);
    static void SetModule(HMODULE module);

    // IUnknown, delegating to the controlling unknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch over the type library
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;
    // IDownCore
    HRESULT STDMETHODCALLTYPE call(BSTR method, VARIANT param1, VARIANT param2, VARIANT* result) override;
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;
    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

    // Fires Notify to every connected sink; the last sink's result, S_OK without one.
    HRESULT Fire_Notify(const wchar_t* event, const VARIANT& param1, const VARIANT& param2);

    // What the object's worker threads share with it; outlives the object
    // while a thread still runs.
    struct Shared;

private:
    explicit CDownCore(IUnknown* outer);
    ~CDownCore();

    // The non-delegating unknown: the object's own reference count.
    struct Inner final : IUnknown {
        CDownCore* self;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
    };

    using Handler = HRESULT (CDownCore::*)(const VARIANT& param1);

    void CreateHiddenWindow();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnControlMessage(UINT message, WPARAM wParam);

    HRESULT Fire(const wchar_t* event);
    HRESULT Fire(const wchar_t* event, int value);
    HRESULT Fire(const wchar_t* event, const std::wstring& text);
    void SendProgress(const std::wstring& text);

    // The flow behind the four methods (DownloadFlow.cpp).
    HRESULT OnInit(const VARIANT&);
    HRESULT OnDownloadFile(const VARIANT& folder);
    HRESULT OnPause(const VARIANT&);
    HRESULT OnContinue(const VARIANT&);
    void ParseCommandLine();
    void SendModuleLabel();
    bool LoadSavedState();
    void StartWorkers(bool askForAddress);
    void StartDownload();
    void OnEvent(FileDownloadEventData* data) override;
    void FinishDownload(const std::wstring& target);
    void UpdateRunTime(bool begin);
    void AwaitBytes();
    void OnStall();
    void Fail(DownloadFailure why);
    void SetFailed(bool failed);
    void WatchOwner();
    std::wstring Address() const;
    std::wstring TargetPath() const;

    Inner inner_;
    IUnknown* outer_;   // the controlling unknown: inner_ when not aggregated
    LONG refs_ = 1;
    com::TypeInfoDispatch dispatch_;
    com::ConnectionPoint events_;
    HWND window_ = nullptr;
    std::map<std::wstring, Handler> methods_;

    std::shared_ptr<Shared> shared_;
    std::wstring saveFolder_;
    std::wstring moduleLabel_;
    int hidden_ = 0;
    bool initialised_ = false;
    bool folderChosen_ = false;
    bool startPending_ = false;
    bool downloading_ = false;
    int bytesDone_ = 0;        // of the download under way, as the engine last reported
    bool failed_ = false;      // reported as failed; only a new request starts again
    std::unique_ptr<CMsgCenter> center_;
    DownloaderState state_;
};
