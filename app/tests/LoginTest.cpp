// The login against a loopback account service: the request it sends, what
// each reply does, and what it leaves in vq.ini and the avatar files.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include "AccountFile.h"
#include "Login.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TextConvert.h"

namespace {

std::string ReadAll(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    return bytes;
}

const char kAccepted[] = "{\"status\":\"1\",\"info\":{\"uid\":\"4711\"}}\r\nignored second line";
const wchar_t kAccount[] = L"张三&李四 x";
const wchar_t kPassword[] = L"s3cret&pass=1";

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        places.folder = folder.path();
        places.maskPath = L"..\\korvessa\\res\\login\\zhegai.png";
        places.accountUrl = server.Url("");
        places.avatarUrl = server.Url("/pictures");
        avatar = ReadAll(L"..\\korvessa\\res\\login\\weidenglu.png");
        ASSERT_NE(avatar, "<missing>") << "no pictures in ..\\korvessa\\res\\login?";
        server.AddFile("/pictures/avatar.php", avatar);
        g_loggedIn = 0;
    }
    void Reply(const std::string& body) { server.AddFile("/user/loginjsonp/", body); }
    // An old avatar and an old remembered account, as a previous login left them.
    void LeaveOldLogin() {
        ASSERT_TRUE(WriteBytes(places.AvatarPath(), "old avatar"));
        ASSERT_TRUE(WriteBytes(places.ComposedAvatarPath(), "old composed"));
        AccountFile file(places.IniPath());
        ASSERT_TRUE(file.Remember(L"old", L"oldpass"));
        ASSERT_TRUE(file.SetAutoLogin(false));
    }

    ScratchFolder folder;
    TestHttpServer server;
    AccountPlaces places;
    std::string avatar;
};

// The query the account service reads: its three keys in order, the values
// UTF-8 and percent-encoded, so "&" and "=" stay inside their value.
const char kLoginTarget[] =
    "/user/loginjsonp/?json=1&passUserid=%E5%BC%A0%E4%B8%89%26%E6%9D%8E%E5%9B%9B+x&passPwd=s3cret%26pass%3D1";

TEST(LoginAddressTest, EncodesChineseAndSeparatorsAsUtf8) {
    EXPECT_EQ(LoginAddress(L"https://passport.example", kAccount, kPassword),
              L"https://passport.example" + Utf8ToWide(kLoginTarget));
}

// A reply nested deeper than the JSON reader goes is no answer, never a crash.
TEST(LoginReplyTest, DeeplyNestedReplyIsUnrecognised) {
    std::string objects;
    for (int i = 0; i < 1001; ++i) objects += "{\"info\":";
    objects += "1" + std::string(1001, '}');
    for (const std::string& body : {std::string(1001, '[') + std::string(1001, ']'), objects})
        EXPECT_EQ(ParseLoginReply(body).status, LoginStatus::Unrecognised);
    EXPECT_EQ(ParseLoginReply("{\"status\":\"1\",\"info\":{\"uid\":\"7\"}}").uid, "7");
}

// A server that never answers is said in words; other failures name their error.
TEST(LoginConnectionTextTest, ASilentServerIsSaidInWords) {
    std::wstring silent = LoginConnectionText(ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(silent, L"登录服务器没有响应，请检查网络连接后重试。");
    EXPECT_EQ(silent.find(L"12002"), std::wstring::npos);
    EXPECT_EQ(LoginConnectionText(ERROR_INTERNET_CANNOT_CONNECT).rfind(L"无法连接登录服务器（12029）", 0), 0u);
}

TEST_F(LoginTest, SendsAGetWithTheAccountInTheQuery) {
    Reply(kAccepted);
    Login(places, kAccount, kPassword, true, false);
    auto requests = server.RequestsFor("/user/loginjsonp/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kLoginTarget);
    EXPECT_EQ(requests[0].body, "");
    auto avatarRequests = server.RequestsFor("/pictures/avatar.php");
    ASSERT_EQ(avatarRequests.size(), 1u);
    EXPECT_EQ(avatarRequests[0].target, "/pictures/avatar.php?uid=4711&size=small");
}

TEST_F(LoginTest, AcceptedLoginRemembersTheAccountProtectedAndShowsTheAvatar) {
    Reply(kAccepted);
    LoginOutcome outcome = Login(places, kAccount, kPassword, true, true);
    EXPECT_EQ(outcome.reply.status, LoginStatus::Accepted);
    EXPECT_EQ(outcome.reply.uid, "4711");
    EXPECT_TRUE(outcome.avatarReady);
    EXPECT_EQ(g_loggedIn, 1);

    AccountFile file(places.IniPath());
    EXPECT_EQ(file.Account(), kAccount);
    EXPECT_EQ(file.Password(), kPassword);
    EXPECT_TRUE(file.AutoLogin());
    // The file holds the password neither as UTF-16 nor as ANSI text.
    std::string ini = ReadAll(places.IniPath());
    std::wstring password = kPassword;
    std::string wide(reinterpret_cast<const char*>(password.data()), password.size() * sizeof(wchar_t));
    EXPECT_EQ(ini.find("s3cret"), std::string::npos) << ini;
    EXPECT_EQ(ini.find(wide), std::string::npos);

    EXPECT_EQ(ReadAll(places.AvatarPath()), avatar);
    std::string composed = ReadAll(places.ComposedAvatarPath());
    EXPECT_EQ(composed.substr(0, 2), "BM");
}

TEST_F(LoginTest, AcceptedLoginWithoutRememberForgetsTheAccount) {
    LeaveOldLogin();
    Reply(kAccepted);
    Login(places, kAccount, kPassword, false, false);
    AccountFile file(places.IniPath());
    EXPECT_EQ(file.Account(), L"");
    EXPECT_EQ(file.Password(), L"");
    EXPECT_FALSE(file.AutoLogin());
}

// Refused, unreadable and unanswered logins write nothing and keep the old avatar.
TEST_F(LoginTest, ALoginThatIsNotAcceptedWritesNothing) {
    struct Case {
        const char* name;
        const char* reply;   // null: nothing listens
        LoginStatus status;
        int loggedIn;        // g_loggedIn afterwards, starting from 1
    };
    for (const Case& c : {Case{"refused", "{\"status\":\"-1\"}", LoginStatus::Refused, 0},
                          Case{"other status", "{\"status\":\"0\"}", LoginStatus::Unrecognised, 1},
                          Case{"no JSON", "<html>busy</html>", LoginStatus::Unrecognised, 1},
                          Case{"no status", "{\"info\":{}}", LoginStatus::Unrecognised, 1},
                          Case{"refused connection", nullptr, LoginStatus::NoConnection, 1}}) {
        SCOPED_TRACE(c.name);
        LeaveOldLogin();
        std::string iniBefore = ReadAll(places.IniPath());
        AccountPlaces target = places;
        TestHttpServer closed;
        if (c.reply) {
            Reply(c.reply);
        } else {
            ASSERT_TRUE(closed.Start());
            target.accountUrl = closed.Url("");
            closed.Stop();   // the port answers no more
        }
        g_loggedIn = 1;
        LoginOutcome outcome = Login(target, kAccount, kPassword, true, true);
        EXPECT_EQ(outcome.reply.status, c.status);
        EXPECT_EQ(g_loggedIn, c.loggedIn);
        EXPECT_EQ(ReadAll(places.IniPath()), iniBefore);
        EXPECT_EQ(ReadAll(places.AvatarPath()), "old avatar");
        EXPECT_EQ(ReadAll(places.ComposedAvatarPath()), "old composed");
    }
    EXPECT_TRUE(server.RequestsFor("/pictures/avatar.php").empty());
}

// The login counts when the avatar cannot be had; the old pictures stay whole.
TEST_F(LoginTest, AnAvatarThatFailsLeavesTheOldOne) {
    LeaveOldLogin();
    Reply(kAccepted);
    for (const char* body : {"", "not a picture"}) {
        if (*body)
            server.AddFile("/pictures/avatar.php", body);
        else
            server.SetBehavior("/pictures/avatar.php", HttpBehavior{true, 404});
        LoginOutcome outcome = Login(places, kAccount, kPassword, true, false);
        EXPECT_EQ(outcome.reply.status, LoginStatus::Accepted);
        EXPECT_FALSE(outcome.avatarReady);
        EXPECT_EQ(g_loggedIn, 1);
        EXPECT_EQ(ReadAll(places.AvatarPath()), "old avatar");
        EXPECT_EQ(ReadAll(places.ComposedAvatarPath()), "old composed");
    }
    // Nothing half-written is left beside them.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder.path() + L"*.tmp").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
}

TEST_F(LoginTest, StartUpLoginFollowsTheFile) {
    Reply(kAccepted);
    LoginOutcome outcome;
    EXPECT_FALSE(LoginFromFile(places, outcome)) << "no vq.ini";
    AccountFile file(places.IniPath());
    ASSERT_TRUE(file.Remember(kAccount, kPassword));
    ASSERT_TRUE(file.SetAutoLogin(false));
    EXPECT_FALSE(LoginFromFile(places, outcome)) << "automatic login off";
    EXPECT_TRUE(server.RequestsFor("/user/loginjsonp/").empty());

    ASSERT_TRUE(file.SetAutoLogin(true));
    ASSERT_TRUE(LoginFromFile(places, outcome));
    EXPECT_EQ(outcome.reply.status, LoginStatus::Accepted);
    EXPECT_EQ(outcome.account, kAccount);
    auto requests = server.RequestsFor("/user/loginjsonp/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kLoginTarget);
}

TEST(AccountFileTest, APasswordThatCannotBeUnprotectedReadsAsEmpty) {
    ScratchFolder folder;
    AccountFile file(folder / L"vq.ini");
    ASSERT_TRUE(file.Remember(L"name", L"pw"));
    ::WritePrivateProfileStringW(L"user", L"mima", L"cHc=", file.Path().c_str());   // "pw" in Base64, unprotected
    EXPECT_EQ(file.Password(), L"");
    ::WritePrivateProfileStringW(L"user", L"mima", L"pw", file.Path().c_str());
    EXPECT_EQ(file.Password(), L"");
    EXPECT_EQ(UnprotectPassword(ProtectPassword(L"密码 & more")), L"密码 & more");
}

} // namespace
