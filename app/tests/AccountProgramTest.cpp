// The login as a user meets it in the real program: the start-up login from
// vq.ini, and the login dialog behind the avatar, against a loopback account
// service.
#include <gtest/gtest.h>
#include <windows.h>
#include "AccountFile.h"
#include "ProgramUnderTest.h"
#include "TestHttpServer.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

const wchar_t kAccount[] = L"玩家&one";
const char kAccepted[] = "{\"status\":\"1\",\"info\":{\"uid\":\"7\"}}";

std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

HANDLE Picture(HWND control) {
    return reinterpret_cast<HANDLE>(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

class AccountProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        server.AddFile("/avatar.php", ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png"));
        std::string base = WideToUtf8(server.Url(""));
        program.WriteConfig("[system]\r\naccounturl=" + base + "\r\navatarurl=" + base + "\r\n");
    }
    std::wstring Ini() const { return program.Dir() + L"vq.ini"; }

    TestHttpServer server;
    ProgramUnderTest program{L"account"};
};

TEST_F(AccountProgram, StartUpLoginRunsBesideTheWindowAndShowsTheAccount) {
    // The service keeps the start-up login waiting: the window comes up all the same.
    server.AddFile("/user/loginjsonp/", kAccepted, HttpBehavior{true, 0, -1, -1, 0});
    AccountFile file(Ini());
    ASSERT_TRUE(file.Remember(kAccount, L"pa&ss"));
    ASSERT_TRUE(file.SetAutoLogin(true));
    ASSERT_TRUE(program.Start());
    HWND name = program.Control(IDC_USER_NAME);
    EXPECT_EQ(Text(name), L"未登录");
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsFor("/user/loginjsonp/").empty(); }, 20000));
    EXPECT_EQ(server.RequestsFor("/user/loginjsonp/")[0].body, "json=1&passUserid=%E7%8E%A9%E5%AE%B6%26one&passPwd=pa%26ss");
    EXPECT_EQ(Text(name), L"未登录");
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer))
        << "the window answers while the login waits";
    // The same start with a service that answers.
    ProgramUnderTest again(L"account2");
    again.WriteConfig("[system]\r\naccounturl=" + WideToUtf8(server.Url("")) + "\r\navatarurl=" +
                      WideToUtf8(server.Url("")) + "\r\n");
    server.AddFile("/user/loginjsonp/", kAccepted);
    AccountFile againFile(again.Dir() + L"vq.ini");
    ASSERT_TRUE(againFile.Remember(kAccount, L"pa&ss"));
    ASSERT_TRUE(againFile.SetAutoLogin(true));
    ASSERT_TRUE(again.Start());
    EXPECT_TRUE(WaitUntil([&] { return Text(again.Control(IDC_USER_NAME)) == kAccount; }, 30000));
    EXPECT_NE(Picture(again.Control(IDC_AVATAR)), nullptr);
    EXPECT_EQ(ReadFileBytes(again.Dir() + L"avatar_Elliptic.png").substr(0, 2), "BM");
}

TEST_F(AccountProgram, TheLoginDialogRefusesThenLogsIn) {
    server.AddFile("/user/loginjsonp/", "{\"status\":\"-1\"}");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(uiprobe::ClickAt(program.Control(IDC_AVATAR)));
    HWND dialog = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                         [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
    ASSERT_TRUE(dialog);
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_ACCOUNT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kAccount));
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"wrong"));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_REMEMBER)));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_BUTTON)));
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                      [&](HWND d) { return d != dialog && d != program.Main(); });
    ASSERT_TRUE(box);
    EXPECT_EQ(uiprobe::MessageText(box), L"用户名或密码错误");
    uiprobe::PressId(box, IDOK);
    EXPECT_EQ(AccountFile(Ini()).Account(), L"") << "a refused login remembers nothing";

    server.AddFile("/user/loginjsonp/", kAccepted);
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"right"));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(dialog) != FALSE; }, 10000));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_BUTTON)));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 20000));
    EXPECT_TRUE(program.Running()) << "the program survives the login";
    EXPECT_TRUE(WaitUntil([&] { return Text(program.Control(IDC_USER_NAME)) == kAccount; }, 10000));
    EXPECT_TRUE(::GetWindowLongPtrW(program.Control(IDC_USER_NAME), GWL_STYLE) & SS_NOPREFIX)
        << "the \"&\" of the name is shown, not taken for a mnemonic";
    AccountFile file(Ini());
    EXPECT_EQ(file.Account(), kAccount);
    EXPECT_EQ(file.Password(), L"right");
    EXPECT_EQ(ReadFileBytes(Ini()).find("right"), std::string::npos);
}

} // namespace
