#include "KorvessaApp.h"

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include "CrashRpt.h"
#include "FileUtil.h"
#include "KorvessaDlg.h"
#include "MainServices.h"
#include "PhoneSession.h"
#include "PngButton.h"
#include "ProductName.h"
#include "SingleInstance.h"
#include "StartTexts.h"

CkorvessaApp g_korvessaApp;

namespace {

const wchar_t kCrashReportAppName[] = L"tesselar安卓手游助手";
// Built-in values of the page addresses appCrashRpt and appCrashRptPrivacyPolicy:
// the reporter is installed before page.xml is read, so these are what it gets.
const wchar_t kCrashReportUrl[] = L"https://crashrpt.tesselar.com/crashrpt/crashrpt.php";
const wchar_t kPrivacyPolicyUrl[] = L"https://www.tesselar.com/privacy.html";
const wchar_t kNoWindowYetText[] =
    L"tesselar手游助手已在运行，但等了一分钟仍未见到它的窗口。\n\n"
    L"重试：继续等待它的窗口；取消：放弃这次启动。";

// The command line's arguments; freed with the process's other start-up memory.
struct Arguments {
    int argc = 0;
    wchar_t** argv = nullptr;
    Arguments() { argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc); }
    ~Arguments() { if (argv) ::LocalFree(argv); }
    const wchar_t* operator[](int i) const { return i < argc ? argv[i] : L""; }
};

} // namespace

BOOL CkorvessaApp::InitInstance() {
    SetAppName(kProductName);
    if (ProgramPhone().installerOpen.IsOpen()) return FALSE;   // an APK installer owns the program now

    ::SetCurrentDirectoryW(GetModuleDir().c_str());
    InstallCrashReporter();

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ::OleInitialize(nullptr);

    // Owned by the first instance until its process ends, which hands it to
    // a later start waiting for it; that start then runs as the first.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, GetExeName().c_str());
    if (!mutex) return FALSE;
    bool another = ::GetLastError() == ERROR_ALREADY_EXISTS;

    Arguments args;
    if (another && !RunSecondInstance(mutex, args.argc, args.argv)) {
        ::CloseHandle(mutex);
        return FALSE;
    }
    RunFirstInstance(args.argc, args.argv);
    return FALSE;
}

int CkorvessaApp::ExitInstance() {
    CPngButton::StopGdiPlus();
    crUninstall();
    return CWinApp::ExitInstance();
}

void CkorvessaApp::InstallCrashReporter() {
    CR_INSTALL_INFOW info{};
    info.cb = sizeof(info);
    info.pszAppName = kCrashReportAppName;
    info.pszAppVersion = nullptr;
    info.pszUrl = kCrashReportUrl;
    info.dwFlags = 0x805FFF;
    info.pszPrivacyPolicyURL = kPrivacyPolicyUrl;
    if (crInstall(&info) != 0) {
        wchar_t message[256] = {};
        crGetLastErrorMsgW(message, 256);
        ::MessageBoxW(nullptr, message, L"crInstall error", MB_OK);
    }
    crAddScreenshot2(CR_AS_MAIN_WINDOW | CR_AS_USE_JPEG_FORMAT, 95);
}

// The argument reaches a program: the first instance's window once it is up
// (while that one starts), or this start's own when that one ends instead
// (while it closes). Only the user's giving up the wait drops it.
bool CkorvessaApp::RunSecondInstance(HANDLE mutex, int argc, wchar_t** argv) {
    std::optional<std::wstring> text;
    if (argc >= 2) text = ForwardedText(argv[1], argc > 2 ? argv[2] : L"");
    auto keepWaiting = [] {
        return ::MessageBoxW(nullptr, kNoWindowYetText, kProductName, MB_RETRYCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) ==
               IDRETRY;
    };
    return HandOver(mutex, GetExeName(), text, keepWaiting) == HandOverEnd::BecameFirst;
}

void CkorvessaApp::RunFirstInstance(int argc, wchar_t** argv) {
    StartRequest request = ReadStartArgument(argc > 1 ? argv[1] : L"", argc > 2 ? argv[2] : L"");
    g_linkFields = request.fields;
    g_startItem = request.item;
    InstallMainServices();
    CkorvessaDlg dialog(request.mode);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
}
