/*
 * Loads the plug-in from a path and looks up its three exports by undecorated name. OnProgress and
 * OnUpdate are the callbacks handed to it: each appends a record under one mutex, and Reports and
 * Updates return copies under the same lock, so tests can poll while the plug-in's threads still
 * call back. The records are inline process-wide globals and nothing in this file clears them.
 */
#pragma once
// Loads oxbrin.dll by its path, as the main program does, and
// records what it reports through its callbacks.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "OxbrinExports.h"

namespace harness {

struct Report {
    int code;
    std::wstring p1, p2;
    DWORD thread;
};

// A BSTR becomes its text read by its stored length (null gives ""), VT_I4 becomes "i4:" plus the
// number (42 gives "i4:42"), and any other type becomes "vt:" plus the type number.
inline std::wstring VariantText(const VARIANT& v) {
    if (v.vt == VT_BSTR) return v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : L"";
    if (v.vt == VT_I4) return L"i4:" + std::to_wstring(v.lVal);
    return L"vt:" + std::to_wstring(v.vt);
}

inline std::mutex reportLock;
inline std::vector<Report> reports;
inline std::vector<std::vector<int>> updates;

// The calling thread's id is kept so tests can tell which thread reported.
inline void CALLBACK OnProgress(int code, VARIANT p1, VARIANT p2) {
    std::lock_guard<std::mutex> guard(reportLock);
    reports.push_back({code, VariantText(p1), VariantText(p2), GetCurrentThreadId()});
}

inline void CALLBACK OnUpdate(int state, int value, int count, int a, int c, int b) {
    std::lock_guard<std::mutex> guard(reportLock);
    updates.push_back({state, value, count, a, c, b});
}

inline std::vector<Report> Reports() {
    std::lock_guard<std::mutex> guard(reportLock);
    return reports;
}

inline std::vector<std::vector<int>> Updates() {
    std::lock_guard<std::mutex> guard(reportLock);
    return updates;
}

// The shipped plug-in; the form in "standin" carries the shell with the suite's recording host.
inline std::wstring ShippedPlugin() { return GetModuleDir() + L"..\\korvessa\\oxbrin.dll"; }
inline std::wstring StandinPlugin() { return GetModuleDir() + L"standin\\oxbrin.dll"; }

struct Plugin {
    // Members initialise in declaration order, module first, so each lookup sees the loaded
    // module; a failed load leaves all three null. There is no destructor, so the library stays
    // loaded.
    explicit Plugin(const std::wstring& path = ShippedPlugin()) : module(LoadLibraryW(path.c_str())) {}

    HMODULE module;
    StartPavanelFunction startPavanel =
        module ? reinterpret_cast<StartPavanelFunction>(reinterpret_cast<void*>(GetProcAddress(module, "StartPavanel"))) : nullptr;
    QelGetAppListFunction getAppList =
        module ? reinterpret_cast<QelGetAppListFunction>(reinterpret_cast<void*>(GetProcAddress(module, "QelGetAppList"))) : nullptr;
    StartUpdateFunction startUpdate =
        module ? reinterpret_cast<StartUpdateFunction>(reinterpret_cast<void*>(GetProcAddress(module, "StartUpdate"))) : nullptr;
};

}  // namespace harness
