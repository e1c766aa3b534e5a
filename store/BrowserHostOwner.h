#pragma once
// What the browser's document host asks of the window it sits in: the host
// is the COM side, the owner makes the decisions. The owner outlives the
// host's use of it (it closes the host before it goes).
#include <windows.h>
#include <oaidl.h>

#include <string>

class BrowserHostOwner {
public:
    // The window the browser is placed in (null when there is none).
    virtual HWND HostWindow() const = 0;
    virtual DWORD HostFlags(DWORD flags) const = 0;
    // window.external for a document at documentUrl: S_OK with an object, or S_FALSE.
    virtual HRESULT GetExternalFor(const std::wstring& documentUrl, IDispatch** out) = 0;
    virtual bool CancelsNavigation(const std::wstring& url) const = 0;   // true: do not go there
    virtual void CommandStateChange(long command, bool enabled) = 0;
    virtual int OnShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) = 0;

protected:
    ~BrowserHostOwner() = default;
};
