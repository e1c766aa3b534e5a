#pragma once
// Identifiers of the type library "PlenuviaLib" (plenuvia.idl) and the C++
// form of its dual interface; the vtable order is the library's.
#include <windows.h>
#include <oaidl.h>

inline constexpr GUID LIBID_PlenuviaLib = {0xC7BA673B, 0x9CBC, 0x4404, {0xBC, 0xEF, 0x1D, 0x26, 0xC8, 0x9E, 0xA7, 0x73}};
inline constexpr GUID IID_IDownCore = {0x333338A2, 0xCCE2, 0x46CE, {0x83, 0x44, 0xA0, 0x77, 0x65, 0x57, 0xE1, 0x11}};
inline constexpr GUID DIID__IDownCoreEvents = {0x206CD9AD, 0xC830, 0x4234, {0x9A, 0x66, 0x36, 0xED, 0x63, 0x1D, 0xCF, 0xD3}};
inline constexpr GUID CLSID_DownCore = {0xE49DFCC6, 0xA7E7, 0x45C9, {0x9B, 0x0D, 0xCB, 0x93, 0x79, 0xBB, 0x3D, 0x41}};
inline constexpr GUID APPID_Plenuvia = {0x8E8F3A73, 0x4E7C, 0x4FB5, {0xB4, 0xBE, 0xD6, 0x86, 0x9D, 0x41, 0x11, 0x3A}};

inline constexpr wchar_t kDownCoreProgId[] = L"plenuvia.DownCore.1";
inline constexpr wchar_t kDownCoreVersionlessProgId[] = L"plenuvia.DownCore";
inline constexpr DISPID kDispIdCall = 1;     // IDownCore::call
inline constexpr DISPID kDispIdNotify = 1;   // _IDownCoreEvents::Notify

struct IDownCore : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE call(BSTR method, VARIANT param1, VARIANT param2, VARIANT* result) = 0;
};
