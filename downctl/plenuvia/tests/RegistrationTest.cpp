// plenuvia.dll registers and unregisters through the system's regsvr32, and
// a script host then creates DownCore by its ProgID.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ComModule.h"
#include "DownCoreIds.h"
#include "EngineFixture.h"
#include "FileUtil.h"
#include "TestProcess.h"

namespace {

// Starts a program from the system folder and waits up to two minutes for it. It returns the exit
// code, 9999 when the program could not be started, and 9998 when it did not end in time, because
// GetExitCodeProcess is only reached after WAIT_OBJECT_0.
DWORD RunAndWait(const std::wstring& program, const std::wstring& arguments) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    HANDLE process = StartProcess(std::wstring(system) + L"\\" + program, arguments);
    if (!process) return 9999;
    DWORD code = 9998;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

std::wstring ClassesText(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t value[MAX_PATH] = {};
    // One wchar_t is held back, so the zero-filled tail keeps the result terminated even when the
    // stored value has no terminator.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return L"<none>";
    LSTATUS status = RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? value : L"<none>";
}

// The steps share one test because each depends on the last: silent registration, the class,
// ProgID, CurVer, AppID and type library keys, a call from cscript, then unregistration.
TEST(DownCoreRegistration, Regsvr32RegistersForScriptsAndUnregisters) {
    std::wstring dll = GetModuleDir() + L"plenuvia.dll";
    std::wstring clsid = L"CLSID\\" + com::GuidText(CLSID_DownCore);
    ASSERT_EQ(RunAndWait(L"regsvr32.exe", L"/s \"" + dll + L"\""), 0u);
    // The server path is compared without regard to letter case.
    EXPECT_EQ(_wcsicmp(ClassesText(clsid + L"\\InprocServer32").c_str(), dll.c_str()), 0);
    EXPECT_EQ(ClassesText(clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ClassesText(clsid), L"DownCore Class");
    EXPECT_EQ(ClassesText(L"plenuvia.DownCore\\CLSID"), com::GuidText(CLSID_DownCore));
    EXPECT_EQ(ClassesText(L"plenuvia.DownCore\\CurVer"), L"plenuvia.DownCore.1");
    EXPECT_EQ(ClassesText(L"plenuvia.DownCore.1\\CLSID"), com::GuidText(CLSID_DownCore));
    EXPECT_EQ(ClassesText(L"AppID\\" + com::GuidText(APPID_Plenuvia)), L"plenuvia");
    EXPECT_NE(ClassesText(L"TypeLib\\" + com::GuidText(LIBID_PlenuviaLib) + L"\\1.0"), L"<none>");

    // The system's script host creates the object by name and calls it.
    std::wstring folder = GetTempDir() + L"downcore-reg-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring script = folder + L"create.js", out = folder + L"out.txt";
    WriteWholeFile(script,
                   "var core = new ActiveXObject('plenuvia.DownCore');\n"
                   "var files = new ActiveXObject('Scripting.FileSystemObject');\n"
                   "var out = files.CreateTextFile(WScript.Arguments(0), true);\n"
                   "out.WriteLine('start:' + typeof core.call('Start'));\n"
                   "out.WriteLine('pause:' + typeof core.call('Pause', 1, 2));\n"
                   "out.Close();\n");
    // //B runs cscript without showing errors or prompts, so a failing script cannot wait for
    // input; the out file then shows how far it got.
    EXPECT_EQ(RunAndWait(L"cscript.exe", L"//nologo //B \"" + script + L"\" \"" + out + L"\""), 0u);
    // Both calls give typeof "undefined", so the methods return nothing to the script, and Pause
    // also takes two arguments; WriteLine ends each line with CRLF.
    EXPECT_EQ(ReadWholeFile(out), "start:undefined\r\npause:undefined\r\n");

    ASSERT_EQ(RunAndWait(L"regsvr32.exe", L"/s /u \"" + dll + L"\""), 0u);
    EXPECT_EQ(ClassesText(clsid + L"\\InprocServer32"), L"<none>");
    EXPECT_EQ(ClassesText(L"plenuvia.DownCore\\CLSID"), L"<none>");
    EXPECT_EQ(ClassesText(L"plenuvia.DownCore.1\\CLSID"), L"<none>");
    EXPECT_EQ(ClassesText(L"AppID\\" + com::GuidText(APPID_Plenuvia)), L"<none>");
    DeleteFileW(script.c_str());
    DeleteFileW(out.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
