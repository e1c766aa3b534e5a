// The login as a user meets it in the real program: the start-up login from
// vq.ini, and the login dialog behind the avatar, against a loopback account
// service.
#include <gtest/gtest.h>
#include <windows.h>
#include <initializer_list>
#include "AccountFile.h"
#include "ProgramUnderTest.h"
#include "TestHttpServer.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

// The '&' and the non-ASCII characters test both the encoding of the request and the display of
// the name.
const wchar_t kAccount[] = L"玩家&one";
// The reply the tests use for an accepted login.
const char kAccepted[] = "{\"status\":\"1\",\"info\":{\"uid\":\"7\"}}";

// Reads at most 255 characters.
std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// The window answers a message within two seconds.
bool Answers(HWND window) {
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG returns at once for a window the system thinks is hung; a zero result means
    // there was no answer within 2000 ms.
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0;
}

// Probes the windows now and then while `seconds` pass; false at the first
// one that does not answer.
bool KeepAnswering(std::initializer_list<HWND> windows, int seconds) {
    // Four probes per second, with a 250 ms sleep after each round. A window that has already been
    // destroyed is skipped by IsWindow rather than counted as not answering.
    for (int i = 0; i < seconds * 4; ++i) {
        for (HWND window : windows)
            if (::IsWindow(window) && !Answers(window)) return false;
        ::Sleep(250);
    }
    return true;
}

// The static of a dialog that shows this text; null when none does.
HWND StaticShowing(HWND dialog, const std::wstring& text) {
    for (const uiprobe::Control& child : uiprobe::Children(dialog))
        if (child.visible && child.text == text) return child.hwnd;
    return nullptr;
}

// Null when the static holds no bitmap.
HANDLE Picture(HWND control) {
    return reinterpret_cast<HANDLE>(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

class AccountProgram : public ::testing::Test {
protected:
    // The server starts before the program. The account and avatar URLs point at its root and the
    // update URL at "/soft/box/", and any PNG will do as the avatar.
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        server.AddFile("/avatar.php", ReadFileBytes(L"..\\korvessa\\res\\login\\denglu_btn.png"));
        std::string base = WideToUtf8(server.Url(""));
        program.WriteConfig("[system]\r\naccounturl=" + base + "\r\navatarurl=" + base + "\r\nupdateurl=" + base +
                            "/soft/box/\r\n");
    }
    // The file where AccountFile keeps the remembered account, in the program's folder.
    std::wstring Ini() const { return program.Dir() + L"vq.ini"; }

    TestHttpServer server;
    ProgramUnderTest program{L"account"};
};

TEST_F(AccountProgram, StartUpLoginRunsBesideTheWindowAndShowsTheAccount) {
    // The service keeps the start-up login waiting: the window comes up all the same.
    server.AddFile("/user/loginjsonp/", kAccepted, HttpBehavior{true, 0, -1, -1, 0});
    // The account is remembered and auto-login is on before Start, so the program sends the
    // start-up login by itself.
    AccountFile file(Ini());
    ASSERT_TRUE(file.Remember(kAccount, L"pa&ss"));
    ASSERT_TRUE(file.SetAutoLogin(true));
    ASSERT_TRUE(program.Start());
    HWND name = program.Control(IDC_USER_NAME);
    EXPECT_EQ(Text(name), L"未登录");
    // The request has reached the service while the name still shows its logged-out text.
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsFor("/user/loginjsonp/").empty(); }, 20000));
    // The '&' in both the account and the password goes out as %26, so it stays inside its
    // parameter.
    EXPECT_EQ(server.RequestsFor("/user/loginjsonp/")[0].target,
              "/user/loginjsonp/?json=1&passUserid=%E7%8E%A9%E5%AE%B6%26one&passPwd=pa%26ss");
    EXPECT_EQ(Text(name), L"未登录");
    DWORD_PTR answer = 0;
    // A reply within three seconds while the login is still held shows that the window's messages
    // are not blocked by it.
    EXPECT_TRUE(::SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer))
        << "the window answers while the login waits";
    // The same start with a service that answers.
    ProgramUnderTest again(L"account2");
    // A second program with its own folder; its update URL points to another loopback port, away
    // from this server.
    again.WriteConfig("[system]\r\naccounturl=" + WideToUtf8(server.Url("")) + "\r\navatarurl=" +
                      WideToUtf8(server.Url("")) + "\r\nupdateurl=http://127.0.0.1:9/\r\n");
    server.AddFile("/user/loginjsonp/", kAccepted);
    AccountFile againFile(again.Dir() + L"vq.ini");
    ASSERT_TRUE(againFile.Remember(kAccount, L"pa&ss"));
    ASSERT_TRUE(againFile.SetAutoLogin(true));
    ASSERT_TRUE(again.Start());
    EXPECT_TRUE(WaitUntil([&] { return Text(again.Control(IDC_USER_NAME)) == kAccount; }, 30000));
    EXPECT_NE(Picture(again.Control(IDC_AVATAR)), nullptr);
    // The saved avatar starts with "BM", the bitmap file signature, although the service sent a
    // PNG.
    EXPECT_EQ(ReadFileBytes(again.Dir() + L"avatar_Elliptic.png").substr(0, 2), "BM");
}

TEST_F(AccountProgram, TheLoginDialogRefusesThenLogsIn) {
    server.AddFile("/user/loginjsonp/", "{\"status\":\"-1\"}");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(uiprobe::ClickAt(program.Control(IDC_AVATAR)));
    // The login dialog is the one that has an account field.
    HWND dialog = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                         [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Text(::GetDlgItem(dialog, IDC_LOGIN_REMEMBER)), L"记住密码");
    EXPECT_EQ(Text(::GetDlgItem(dialog, IDC_LOGIN_AUTO)), L"自动登陆");
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_ACCOUNT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kAccount));
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"wrong"));
    // Remember is ticked before the refused login, so the check below shows that a refusal stores
    // nothing even when asked to remember.
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_REMEMBER)));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_BUTTON)));
    // Any other dialog of the process is taken to be the message box.
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                      [&](HWND d) { return d != dialog && d != program.Main(); });
    ASSERT_TRUE(box);
    EXPECT_EQ(uiprobe::MessageText(box), L"用户名或密码错误");
    uiprobe::PressId(box, IDOK);
    EXPECT_EQ(AccountFile(Ini()).Account(), L"") << "a refused login remembers nothing";

    server.AddFile("/user/loginjsonp/", kAccepted);
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"right"));
    // Waits for the dialog to be enabled again after the box before clicking a second time.
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(dialog) != FALSE; }, 10000));
    ASSERT_TRUE(uiprobe::Click(::GetDlgItem(dialog, IDC_LOGIN_BUTTON)));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 20000));
    EXPECT_TRUE(program.Running()) << "the program survives the login";
    EXPECT_TRUE(WaitUntil([&] { return Text(program.Control(IDC_USER_NAME)) == kAccount; }, 10000));
    // SS_NOPREFIX makes the static show '&' as a character.
    EXPECT_TRUE(::GetWindowLongPtrW(program.Control(IDC_USER_NAME), GWL_STYLE) & SS_NOPREFIX)
        << "the \"&\" of the name is shown, not taken for a mnemonic";
    AccountFile file(Ini());
    EXPECT_EQ(file.Account(), kAccount);
    EXPECT_EQ(file.Password(), L"right");
    // The password reads back through AccountFile, but the bytes of vq.ini do not hold it as plain
    // text.
    EXPECT_EQ(ReadFileBytes(Ini()).find("right"), std::string::npos);
}

// A service that takes the login and never answers: the dialog says it is
// logging in, both windows keep answering, and closing the dialog ends the
// wait. Without an account or a password nothing is sent.
TEST_F(AccountProgram, ASilentServiceKeepsNoWindowWaiting) {
    server.AddFile("/user/loginjsonp/", "", HttpBehavior{.silent = true});
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(uiprobe::ClickAt(program.Control(IDC_AVATAR)));
    HWND dialog = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                         [](HWND d) { return ::GetDlgItem(d, IDC_LOGIN_ACCOUNT) != nullptr; });
    ASSERT_TRUE(dialog);
    HWND login = ::GetDlgItem(dialog, IDC_LOGIN_BUTTON);
    // The fields are still empty, so this click brings up a prompt box and sends nothing.
    ASSERT_TRUE(uiprobe::Click(login));
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 20000,
                                      [&](HWND d) { return d != dialog && d != program.Main(); });
    ASSERT_TRUE(box);
    EXPECT_EQ(uiprobe::MessageText(box), L"请输入用户名");
    uiprobe::PressId(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }, 10000));

    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_ACCOUNT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kAccount));
    ::SendMessageW(::GetDlgItem(dialog, IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"pass"));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(dialog) != FALSE; }, 10000));
    // Checked after the fields are filled and before the second click, so only the empty-field
    // attempt can have sent anything.
    EXPECT_TRUE(server.RequestsFor("/user/loginjsonp/").empty()) << "nothing went without both";
    ASSERT_TRUE(uiprobe::Click(login));
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsFor("/user/loginjsonp/").empty(); }, 20000));
    // The dialog shows its waiting text while the service holds the request.
    EXPECT_TRUE(WaitUntil([&] { return StaticShowing(dialog, L"正在登录，请稍候…") != nullptr; }, 10000));
    EXPECT_FALSE(::IsWindowEnabled(login)) << "one login at a time";
    // Eight seconds of probes on both windows while the request is pending.
    EXPECT_TRUE(KeepAnswering({program.Main(), dialog}, 8)) << "a window waited on the silent service";

    // Closing the dialog ends the wait; the main window answers and is still logged out.
    ASSERT_TRUE(uiprobe::PressId(dialog, IDC_LOGIN_CLOSE));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }, 10000));
    EXPECT_TRUE(Answers(program.Main()));
    EXPECT_EQ(Text(program.Control(IDC_USER_NAME)), L"未登录");
}

// The check-for-update command against a folder that never answers: the
// window keeps answering while the check waits, and the check ends in a box
// that says it failed.
TEST_F(AccountProgram, AManualUpdateCheckKeepsTheWindowAnsweringAndSaysItFailed) {
    server.AddFile("/soft/box/update.txt", "", HttpBehavior{.silent = true});
    ASSERT_TRUE(program.Start());
    // Drops the requests made during start-up, so the wait below sees only the command's request.
    server.ClearRequests();
    // Posted rather than sent, so the test thread is not held while the command runs.
    ASSERT_TRUE(uiprobe::Post(program.Main(), WM_COMMAND, IDC_CHECK_UPDATE));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(program.Control(IDC_CHECK_UPDATE)); }, 20000))
        << "one check at a time";
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsFor("/soft/box/update.txt").empty(); }, 20000));
    // A silent folder ends the check after 30 seconds without a byte; the
    // window answers all the while.
    HWND box = nullptr;
    bool answered = true;
    // Each poll probes the main window and looks for the failure box without waiting. answered
    // stays false after any probe that failed. 90 seconds leaves room for the 30-second silence.
    ASSERT_TRUE(WaitUntil([&] {
        answered = answered && Answers(program.Main());
        box = uiprobe::WaitForDialog(program.ProcessId(), 0, [&](HWND d) {
            return d != program.Main() && uiprobe::MessageText(d) == L"检查更新失败，请检查网络连接后重试。";
        });
        return box != nullptr;
    }, 90000));
    EXPECT_TRUE(answered) << "the window waited on the update folder";
    uiprobe::PressId(box, IDOK);
    // The command is enabled again once the box is closed.
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(program.Control(IDC_CHECK_UPDATE)) != FALSE; }, 10000));
}

} // namespace
