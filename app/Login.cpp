/*
 * Sends the account login and keeps the account's files. A login GETs an address built from the
 * configured service root, the account and the password, and reads the reply's first line as JSON
 * into a LoginReply. An accepted login then fetches the avatar into temporary files, which are
 * moved into place. AskLoginService does the network half and ApplyLogin the local half
 * (g_loggedIn and vq.ini), so a dialog can run the first on a worker and the second on its own
 * thread; Login runs both in turn. StartAutoLogin runs the vq.ini login on a pinned thread and
 * posts its heap result to the main window, where OnAutoLoginDone takes it back.
 */
#include "Login.h"

#include <json/json.h>
#include <memory>
#include "AccountFile.h"
#include "OutsideJson.h"
#include "FileUtil.h"
#include "MainMessages.h"
#include "PictureHelpers.h"
#include "PinnedThread.h"
#include "Settings.h"
#include "TextConvert.h"
#include "WebRequest.h"
#include "resource.h"

// Atomic because it is written both on the automatic login's worker and on the login dialog's
// thread.
std::atomic<int> g_loggedIn{0};

namespace {

const wchar_t kDefaultAccountUrl[] = L"https://passport.tesselar.cn";
const wchar_t kDefaultAvatarUrl[] = L"https://avatar.tesselar.cn";
const wchar_t kDefaultRegisterUrl[] = L"https://bbs.tesselar.cn";
const wchar_t kDefaultLostPasswordUrl[] = L"https://bbs2.tesselar.cn";
// The limit passed to FetchUrl for a login reply; ParseLoginReply reads only the reply's first
// line.
constexpr size_t kMaxReplyBytes = 64 * 1024;
const wchar_t kSilentServerText[] = L"登录服务器没有响应，请检查网络连接后重试。";
// The piece size passed to FetchToFile for the avatar download.
constexpr DWORD kAvatarChunk = 1023;

std::wstring WithoutTrailingSlash(std::wstring url) {
    while (!url.empty() && url.back() == L'/') url.pop_back();
    return url;
}

// A file of its own in the folder, so that two logins never share one.
std::wstring NewTempFile(const std::wstring& folder) {
    wchar_t name[MAX_PATH] = {};
    // GetTempFileNameW with a unique value of 0 makes the file itself under a fresh name; on
    // failure the empty result makes FetchAvatar fail before downloading.
    if (!::GetTempFileNameW(folder.c_str(), L"acc", 0, name)) return {};
    return name;
}

bool Replace(const std::wstring& from, const std::wstring& to) {
    // The temporary files are made in places.folder, the same folder as the targets.
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Download(const std::wstring& url, const std::wstring& path) {
    WebOptions options;
    // Binary transfer, so the picture's bytes are written unchanged.
    options.flags |= INTERNET_FLAG_TRANSFER_BINARY;
    return FetchToFile(url, path, kAvatarChunk, 0, options);
}

// A member as text, whether the service sent a string or an integer: {"status": 1} and {"status":
// "1"} both give "1". A non-object, a missing member or any other type gives "".
std::string MemberText(const Json::Value& object, const char* name) {
    if (!object.isObject()) return {};
    const Json::Value& value = object[name];
    if (value.isString()) return value.asString();
    if (value.isIntegral()) return std::to_string(value.asLargestInt());
    return {};
}

} // namespace

AccountPlaces AccountPlaces::ForProgram() {
    AccountPlaces places;
    places.folder = GetModuleDir();
    // Joined without a separator: it relies on the module folder ending in a backslash.
    places.maskPath = places.folder + L"res\\login\\zhegai.png";
    places.accountUrl = WithoutTrailingSlash(ConfigRead(L"accounturl", kDefaultAccountUrl, kAddressChars));
    places.avatarUrl = WithoutTrailingSlash(ConfigRead(L"avatarurl", kDefaultAvatarUrl, kAddressChars));
    return places;
}

std::wstring RegisterPageUrl(const AccountPlaces& places) {
    // The referer is the account root with one "/" put back, encoded by QueryValue so that it
    // travels as a single query value.
    return WithoutTrailingSlash(ConfigRead(L"registerurl", kDefaultRegisterUrl, kAddressChars)) +
           L"/member.php?mod=register&referer=" + Utf8ToWide(QueryValue(places.accountUrl + L"/"));
}

std::wstring LostPasswordPageUrl() {
    return WithoutTrailingSlash(ConfigRead(L"lostpasswordurl", kDefaultLostPasswordUrl, kAddressChars)) +
           L"/member.php?mod=logging&action=login&viewlostpw=1";
}

std::wstring LoginAddress(const std::wstring& accountUrl, const std::wstring& account, const std::wstring& password) {
    return accountUrl + L"/user/loginjsonp/?json=1&passUserid=" + Utf8ToWide(QueryValue(account)) + L"&passPwd=" +
           Utf8ToWide(QueryValue(password));
}

LoginReply ParseLoginReply(const std::string& body) {
    LoginReply reply;
    // Starts as Unrecognised, so unparsable JSON, a non-object, or a status other than "1" or "-1"
    // all stay Unrecognised.
    reply.status = LoginStatus::Unrecognised;
    // With no newline, find gives npos and substr takes the whole body.
    std::string line = body.substr(0, body.find('\n'));
    Json::Value root;
    if (!ParseOutsideJson(line, root) || !root.isObject()) return reply;
    std::string status = MemberText(root, "status");
    if (status == "1") {
        reply.status = LoginStatus::Accepted;
        // An accepted reply without info.uid leaves uid empty, and FetchAvatar then fetches
        // nothing.
        reply.uid = MemberText(root["info"], "uid");
    } else if (status == "-1") {
        reply.status = LoginStatus::Refused;
    }
    return reply;
}

std::wstring LoginConnectionText(DWORD error) {
    // A silent server is the common case: said in words, not as a code.
    if (error == ERROR_INTERNET_TIMEOUT) return kSilentServerText;
    wchar_t text[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                               ::GetModuleHandleW(L"wininet.dll"), error, 0, text, ARRAYSIZE(text), nullptr);
    // wininet.dll's own message table is tried first and the system table second; when neither
    // knows the code, n stays 0 and only the number in brackets is shown.
    if (n == 0)
        n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             ARRAYSIZE(text), nullptr);
    return L"无法连接登录服务器（" + std::to_wstring(error) + L"）" + (n ? L"\r\n" + std::wstring(text) : L"");
}

LoginReply SendLogin(const AccountPlaces& places, const std::wstring& account, const std::wstring& password) {
    // The address carries the password: it is never cached, and a redirect
    // may take it only to the same host and never from https to http.
    WebReply web = FetchUrl(LoginAddress(places.accountUrl, account, password), kMaxReplyBytes);
    // Any reply at all counts as answered and goes to the parser. Only a failed request gives
    // NoConnection, and it keeps the system's error for LoginConnectionText.
    if (!web.answered) return LoginReply{LoginStatus::NoConnection, {}, web.error};
    return ParseLoginReply(web.body);
}

bool FetchAvatar(const AccountPlaces& places, const std::string& uid) {
    if (uid.empty()) return false;
    std::wstring picture = NewTempFile(places.folder), composed = NewTempFile(places.folder);
    // The chain stops at the first failing step. The avatar is downloaded, composed with the mask,
    // and only then are the two files moved over avatar.png and avatar_Elliptic.png, in that
    // order.
    bool ok = !picture.empty() && !composed.empty() &&
              Download(places.avatarUrl + L"/avatar.php?uid=" + Utf8ToWide(QueryValue(Utf8ToWide(uid))) + L"&size=small",
                       picture) &&
              ComposeAvatar(picture, places.maskPath, composed).IsValid() &&
              Replace(picture, places.AvatarPath()) && Replace(composed, places.ComposedAvatarPath());
    // Both temporary names are deleted whatever happened; after a successful move the name no
    // longer exists, and the delete simply fails.
    if (!picture.empty()) ::DeleteFileW(picture.c_str());
    if (!composed.empty()) ::DeleteFileW(composed.c_str());
    return ok;
}

namespace {

// An accepted login raises the flag, a refused one lowers it; others leave it.
void NoteLoginStatus(const LoginReply& reply) {
    // NoConnection and Unrecognised leave the flag as it was.
    if (reply.status == LoginStatus::Accepted) g_loggedIn = 1;
    else if (reply.status == LoginStatus::Refused) g_loggedIn = 0;
}

} // namespace

LoginOutcome AskLoginService(const AccountPlaces& places, const std::wstring& account, const std::wstring& password) {
    LoginOutcome outcome;
    outcome.account = account;
    outcome.reply = SendLogin(places, account, password);
    // The avatar is fetched only for an accepted login; otherwise avatarReady stays false and
    // ShowAccount leaves the picture alone.
    if (outcome.reply.status == LoginStatus::Accepted) outcome.avatarReady = FetchAvatar(places, outcome.reply.uid);
    return outcome;
}

void ApplyLogin(const AccountPlaces& places, const LoginOutcome& outcome, const std::wstring& password, bool remember,
                bool autoLogin) {
    NoteLoginStatus(outcome.reply);
    // A refused or failed login returns after the flag is set, so vq.ini is written only for an
    // accepted one.
    if (outcome.reply.status != LoginStatus::Accepted) return;
    AccountFile file(places.IniPath());
    if (remember)
        file.Remember(outcome.account, password);
    else
        file.Forget();
    file.SetAutoLogin(autoLogin);
}

LoginOutcome Login(const AccountPlaces& places, const std::wstring& account, const std::wstring& password,
                   bool remember, bool autoLogin) {
    LoginOutcome outcome = AskLoginService(places, account, password);
    ApplyLogin(places, outcome, password, remember, autoLogin);
    return outcome;
}

bool LoginFromFile(const AccountPlaces& places, LoginOutcome& outcome) {
    AccountFile file(places.IniPath());
    std::wstring account = file.Account();
    // No request is made without both a stored account and the automatic-login choice.
    if (account.empty() || !file.AutoLogin()) return false;
    outcome = AskLoginService(places, account, file.Password());
    // The flag is set here on the worker rather than through ApplyLogin: vq.ini already holds the
    // choices, so it is not rewritten. The function returns true whatever the outcome.
    NoteLoginStatus(outcome.reply);
    return true;
}

void ShowAccount(HWND mainWindow, const AccountPlaces& places, const LoginOutcome& outcome) {
    if (outcome.reply.status != LoginStatus::Accepted) return;
    // Without a fresh avatar, the static keeps the picture it had.
    if (outcome.avatarReady)
        SetStaticPicture(::GetDlgItem(mainWindow, IDC_AVATAR), places.ComposedAvatarPath().c_str(), 10, 15, 50, 50,
                         Gdiplus::Color(0, 0, 0, 0));
    // An account name is shown as typed: "&" is no mnemonic there.
    HWND name = ::GetDlgItem(mainWindow, IDC_USER_NAME);
    ::SetWindowLongPtrW(name, GWL_STYLE, ::GetWindowLongPtrW(name, GWL_STYLE) | SS_NOPREFIX);
    ::SetWindowTextW(name, outcome.account.c_str());
}

namespace {

// Allocated on the worker and passed in the message's LPARAM. It carries the places too, so the
// window thread works with the same places the worker used.
struct AutoLoginResult {
    AccountPlaces places;
    LoginOutcome outcome;
};

} // namespace

void StartAutoLogin(HWND mainWindow) {
    // The places are built on the calling thread and copied into the worker.
    AccountPlaces places = AccountPlaces::ForProgram();
    HANDLE worker = StartPinnedThread([mainWindow, places] {
        auto result = std::make_unique<AutoLoginResult>();
        result->places = places;
        // Nothing is posted when vq.ini asks for no login. When the post succeeds, release hands
        // ownership to the message; when it fails, the unique_ptr frees the result on return.
        if (!LoginFromFile(places, result->outcome)) return;
        // A refused or failed start-up login shows nothing; the window learns the outcome all the same.
        if (::PostMessageW(mainWindow, WM_AUTO_LOGIN_DONE, 0, reinterpret_cast<LPARAM>(result.get())))
            result.release();
    });
    // The worker is not waited for: its handle is closed at once while the thread runs on.
    if (worker) ::CloseHandle(worker);
}

void OnAutoLoginDone(HWND mainWindow, LPARAM outcome) {
    // Takes back ownership of the result StartAutoLogin posted and frees it on return; a zero
    // LPARAM shows nothing.
    std::unique_ptr<AutoLoginResult> result(reinterpret_cast<AutoLoginResult*>(outcome));
    if (result) ShowAccount(mainWindow, result->places, result->outcome);
}
