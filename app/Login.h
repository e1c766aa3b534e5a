#pragma once
// The account login: the request to the account service, the avatar, and
// what a login leaves on disk. Only an accepted login writes anything: the
// remembered account and the automatic-login choice in vq.ini, and a new
// avatar once it has been fetched and composed completely.
#include <windows.h>
#include <atomic>
#include <string>

// 1 after an accepted login (dialog or automatic), 0 before and after a refused one.
extern std::atomic<int> g_loggedIn;

// Where the account lives and whom the login talks to.
struct AccountPlaces {
    std::wstring folder;       // vq.ini, avatar.png and avatar_Elliptic.png; ends in "\"
    std::wstring maskPath;     // the picture laid over the avatar
    std::wstring accountUrl;   // the account service's root, "https://host[:port]"
    std::wstring avatarUrl;    // the avatar service's root

    // The program folder, and the service addresses of config.ini
    // ("accounturl", "avatarurl") with the built-in ones as defaults.
    static AccountPlaces ForProgram();
    std::wstring IniPath() const { return folder + L"vq.ini"; }
    std::wstring AvatarPath() const { return folder + L"avatar.png"; }
    std::wstring ComposedAvatarPath() const { return folder + L"avatar_Elliptic.png"; }
};

// The two forum pages the login dialog opens ("registerurl", "lostpasswordurl").
std::wstring RegisterPageUrl(const AccountPlaces& places);
std::wstring LostPasswordPageUrl();

enum class LoginStatus {
    Accepted,       // status "1"
    Refused,        // status "-1": wrong account or password
    Unrecognised,   // any other status, no status, or no JSON
    NoConnection,   // the request could not be sent
};

struct LoginReply {
    LoginStatus status = LoginStatus::NoConnection;
    std::string uid;   // the account's user id when accepted
    DWORD error = 0;   // the system's error when there was no connection
};

// The address the login GETs: the account service's root, then
// "/user/loginjsonp/?json=1&passUserid=..&passPwd=..", the values as UTF-8,
// percent-encoded.
std::wstring LoginAddress(const std::wstring& accountUrl, const std::wstring& account, const std::wstring& password);
// What the login dialog tells when the request got no reply (the system's
// error of LoginStatus::NoConnection).
std::wstring LoginConnectionText(DWORD error);
LoginReply SendLogin(const AccountPlaces& places, const std::wstring& account, const std::wstring& password);
// The first line of a reply as the service means it.
LoginReply ParseLoginReply(const std::string& body);

// Fetches the avatar of `uid` and composes the round picture. avatar.png and
// avatar_Elliptic.png are replaced only when both new files are complete;
// false (and both untouched) otherwise.
bool FetchAvatar(const AccountPlaces& places, const std::string& uid);

struct LoginOutcome {
    LoginReply reply;
    std::wstring account;
    bool avatarReady = false;   // avatar_Elliptic.png is this account's
};

// The dialog's login. Accepted: remembers the account (or forgets it when
// `remember` is off), stores the automatic-login choice, fetches the avatar
// and raises g_loggedIn. Refused: lowers g_loggedIn. Nothing else is written.
LoginOutcome Login(const AccountPlaces& places, const std::wstring& account, const std::wstring& password,
                   bool remember, bool autoLogin);
// Login in two halves, for a dialog that waits on a worker: the exchange
// with the services (the request and the avatar; nothing else is written),
// then on the dialog's thread what the outcome changes.
LoginOutcome AskLoginService(const AccountPlaces& places, const std::wstring& account, const std::wstring& password);
void ApplyLogin(const AccountPlaces& places, const LoginOutcome& outcome, const std::wstring& password, bool remember,
                bool autoLogin);
// The start's login from vq.ini; false (and nothing sent) when the file asks
// for none. Writes nothing but the avatar.
bool LoginFromFile(const AccountPlaces& places, LoginOutcome& outcome);

// Shows the account's picture and name in the main window (its statics
// 1174 and 1166). Runs on the window's thread.
void ShowAccount(HWND mainWindow, const AccountPlaces& places, const LoginOutcome& outcome);

// Runs LoginFromFile on a worker; its outcome is posted to the main window
// as WM_AUTO_LOGIN_DONE, handled by OnAutoLoginDone.
void StartAutoLogin(HWND mainWindow);
void OnAutoLoginDone(HWND mainWindow, LPARAM outcome);
