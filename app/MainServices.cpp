#include "MainServices.h"
#include "AutoUpdater.h"
#include "Login.h"
#include "LoginDia.h"

MainServices& Services() {
    static MainServices services;
    return services;
}

namespace {

void InstallAccount(MainServices& s) {
    s.autoLogin = StartAutoLogin;
    s.autoLoginDone = OnAutoLoginDone;
    s.runLogin = [](HWND mainWindow) {
        LoginDia dialog(CWnd::FromHandle(mainWindow), mainWindow);
        dialog.DoModal();
    };
    s.loggedIn = [] { return g_loggedIn.load() == 1; };
}

void InstallUpdateCheck(MainServices& s) {
    s.startUpdateCheck = StartUpdateCheckThread;
    s.checkVersion = CheckVersionNow;
}

} // namespace

// The place where the phone link, the update check and the login plug in;
// a slot left empty does nothing.
void InstallMainServices() {
    InstallAccount(Services());
    InstallUpdateCheck(Services());
}
