#pragma once
// The window kit's manager object, as a host program sees it: the kit
// library exports DllGetClassObject, whose class factory creates the
// manager. The host builds the window from a skin package and runs the
// message loop until a script quits it.
#include <windows.h>
#include <unknwn.h>

// {151E164E-9233-4619-B06D-86AFB0B50624}
inline constexpr CLSID CLSID_FUIManager = {0x151E164E, 0x9233, 0x4619, {0xB0, 0x6D, 0x86, 0xAF, 0xB0, 0xB5, 0x06, 0x24}};
// {284E8FA2-E4FF-47D1-B866-0620267B85D9}
inline constexpr IID IID_IFUIManager = {0x284E8FA2, 0xE4FF, 0x47D1, {0xB8, 0x66, 0x06, 0x20, 0x26, 0x7B, 0x85, 0xD9}};

struct IFUIManager : public IUnknown {
    // Prepares the kit on the calling thread (which has COM initialised).
    virtual HRESULT STDMETHODCALLTYPE InitUIManager() = 0;
    // Builds the theme, the window and its controls from the package's main
    // file, registers the script objects and runs the skin's OnInit.
    virtual HRESULT STDMETHODCALLTYPE LoadSkin(const wchar_t* packagePath, const wchar_t* mainXml) = 0;
    // Runs the message loop until a script calls FUIManager.Quit(); *exitCode
    // gets the quit code.
    virtual HRESULT STDMETHODCALLTYPE RunMessageLoop(int* exitCode) = 0;
    // Why the last call failed, in words (the caller frees the text); empty when it did not.
    virtual HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* text) = 0;
};
