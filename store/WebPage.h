#pragma once
// Calls a script function of a loaded document: the document's "Script"
// property is the page's script namespace, where the function is looked up
// by name.
#include <windows.h>
#include <oaidl.h>

#include <string>

class CWebPage {
public:
    CWebPage() = default;
    ~CWebPage() { SetDocument(nullptr); }
    CWebPage(const CWebPage&) = delete;
    CWebPage& operator=(const CWebPage&) = delete;

    // Holds a reference to the document (none clears it).
    void SetDocument(IDispatch* document);
    // Calls function(argument). False when there is no document, the document
    // has no such function, or the call fails.
    bool CallJScript(const std::wstring& function, const std::wstring& argument);

private:
    IDispatch* document_ = nullptr;
};

// One property read by name through IDispatch; S_OK fills *value.
HRESULT GetDispatchProperty(IDispatch* object, const wchar_t* name, VARIANT* value);
