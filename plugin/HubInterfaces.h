#pragma once
// The emulator's hub library as this plug-in calls it: one object created
// through the library's class factory, methods invoked by name with two
// values, events with a name and two values through a connection point.
#include <windows.h>
#include <oaidl.h>

inline constexpr CLSID kAppMgrClassId = {0xC5907DB2, 0x4FB9, 0x41AF, {0xB9, 0x93, 0x74, 0x13, 0x2A, 0xB3, 0xB7, 0x5A}};
inline constexpr IID kAppMgrInterfaceId = {0x10140DFF, 0xB93A, 0x432E, {0xA1, 0x13, 0x90, 0x34, 0x20, 0xF5, 0x03, 0x51}};
inline constexpr IID kAppMgrEventsId = {0xB709F5E2, 0x1FBD, 0x444F, {0x93, 0x5F, 0x90, 0xAC, 0x67, 0x15, 0x1E, 0x29}};
constexpr DISPID kAppMgrEventDispId = 1;

// A dual interface: the seven methods of IDispatch, then call.
struct IAppMgr : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE call(BSTR method, VARIANT param1, VARIANT param2, VARIANT* result) = 0;
};

constexpr wchar_t kHubLibraryName[] = L"kestrune.dll";
