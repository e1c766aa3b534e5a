// The contacts and messages window over what the fake phone answered:
// conversations as bubbles, the counter, a sent message, the contacts.
#include "PhoneWindowFixture.h"
#include <commctrl.h>
#include "ContactsWindow.h"
#include "MsgGrid.h"
#include "MyPhoneResource.h"
#include "PhoneAgent.h"
#include "PhoneNumGrid.h"
#include "TextConvert.h"

namespace {

// The fixture starts the fake phone and scripts its answers. It gives two conversations, the first
// with three messages flagged 1, 0, 1. It gives two contacts: A with two numbers and two groups,
// and B with one number and none.
struct ContactsWindow : PhoneWindowFixture {
    void SetUp() override {
        PhoneWindowFixture::SetUp();
        StartPhone();
        // Chinese text goes in through WideToAnsi, so the frame holds ANSI bytes.
        phone.Script("SMS_MOB_SMSAGES", FakePhone::Frame(
            R"([{"name":")" + WideToAnsi(L"张三") + R"(","count":3,"phoneNum":"10086","originalMsg":["hi",")" +
            WideToAnsi(L"你好，明天见") + R"(","ok"],"time":["09:00","09:01","09:05"],"whoSayFlag":[1,0,1]},)"
            R"({"name":"Li","count":1,"phoneNum":"13800000000","originalMsg":["yo"],"time":["t"],"whoSayFlag":[1]}])"));
        phone.Script("SMS_MOB_CONTACT", FakePhone::Frame(
            R"([{"name":"A","pos":1,"groupName":["g1"],"phoneNum":["111","222"],)"
            R"("groupInfo":[{"groups":"SIM","groupFlag":1},{"groups":"Work","groupFlag":0}]},)"
            R"({"name":"B","pos":0,"groupInfo":[],"phoneNum":["333"]}])"));
    }
    void TearDown() override {
        // The window is closed before the base fixture's teardown runs.
        CloseContactsAndMessages();
        PhoneWindowFixture::TearDown();
    }
    // Shows the window on the given view over the global conversation and contact lists that the
    // agent fills.
    static void Show(int view) { ShowContactsAndMessages(view, g_smsConversations, g_contacts); }
    // Replaces the input box's text as typing does (the box tells the change).
    static void Type(const std::wstring& text) {
        // Selecting everything first makes EM_REPLACESEL replace the whole text instead of
        // inserting at the caret.
        HWND input = ::GetDlgItem(g_msgPhoneNum->m_hWnd, IDC_MSG_INPUT);
        ::SendMessageW(input, EM_SETSEL, 0, -1);
        ::SendMessageW(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    static std::wstring Text(int id) {
        wchar_t text[128] = {};
        ::GetDlgItemTextW(g_msgPhoneNum->m_hWnd, id, text, 128);
        return text;
    }
    // Reads an item's label into a 64-character buffer, so longer labels come back cut.
    static std::wstring TreeText(HWND tree, HTREEITEM item) {
        wchar_t text[64] = {};
        TVITEMW info{};
        info.mask = TVIF_TEXT;
        info.hItem = item;
        info.pszText = text;
        info.cchTextMax = 64;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
        return text;
    }
};

} // namespace

TEST_F(ContactsWindow, ConversationsCounterAndASentMessage) {
    // The scripted answer fills g_smsConversations, which Show then reads.
    ASSERT_EQ(g_phoneAgent.GetSmsConversations(), 1);
    Show(CMsgPhoneNum::kMessages);
    ASSERT_TRUE(g_msgPhoneNum);
    CMsgPhoneNum& window = *g_msgPhoneNum;
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_EQ(window.View(), CMsgPhoneNum::kMessages);
    ASSERT_EQ(window.ConversationList().Count(), 2);
    EXPECT_EQ(window.ConversationList().ItemText(0), L"张三(10086)");
    ASSERT_TRUE(window.ConversationGrid());
    EXPECT_EQ(window.ConversationGrid()->GetNumberRows(), 3);
    // Row 1 is the message with whoSayFlag 0, shown as sent by me.
    EXPECT_NE(window.ConversationGrid()->QuickGetText(0, 1).find(L"我"), std::wstring::npos);
    EXPECT_EQ(Text(IDC_MSG_COUNTER), L"你已经输入了0个字符，0条短信");
    // Send stays disabled while the input is empty.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window.m_hWnd, IDC_MSG_SEND)));

    // The second conversation replaces the grid.
    window.ConversationList().SetCurSel(1);
    ::SendMessageW(window.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MSG_CONVERSATIONS, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(window.ConversationList().m_hWnd));
    // SetCurSel raises no notification, so the test sends LBN_SELCHANGE itself.
    EXPECT_EQ(window.ShownConversation(), 1);
    EXPECT_EQ(window.ConversationGrid()->GetNumberRows(), 1);

    // 70 characters still fit in one message.
    Type(std::wstring(70, L'好'));
    EXPECT_EQ(Text(IDC_MSG_COUNTER), L"你已经输入了70个字符，1条短信");
    Type(L"see you at 9");
    // Typing replaces the text, so the count restarts at 12 characters.
    EXPECT_EQ(Text(IDC_MSG_COUNTER), L"你已经输入了12个字符，1条短信");
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(window.m_hWnd, IDC_MSG_SEND)));
    Shot(window.m_hWnd, L"contacts-messages");

    ::SendMessageW(window.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MSG_SEND, BN_CLICKED), 0);
    // Sending clears the input and the counter at once. The phone request is awaited through
    // Sending() and WaitRequests.
    EXPECT_EQ(Text(IDC_MSG_INPUT), L"");
    EXPECT_EQ(Text(IDC_MSG_COUNTER), L"你已经输入了0个字符，0条短信");
    ASSERT_TRUE(Pump(10000, [&] { return !window.Sending(); }));
    ASSERT_TRUE(phone.WaitRequests(2, 10000));
    FakePhone::Request sent = phone.Requests().back();
    EXPECT_EQ(sent.code, "SMS_MOB_SENDMSG");
    // The message goes to the number of the conversation shown, 13800000000, as JSON with a
    // trailing newline.
    EXPECT_EQ(sent.body, "{\"content\":\"see you at 9\",\"phoneNum\":[\"13800000000\"]}\n");
}

TEST_F(ContactsWindow, ContactsTreeAndDetails) {
    ASSERT_EQ(g_phoneAgent.GetContacts(), 1);
    Show(CMsgPhoneNum::kContacts);
    ASSERT_TRUE(g_msgPhoneNum);
    CMsgPhoneNum& window = *g_msgPhoneNum;
    EXPECT_EQ(window.View(), CMsgPhoneNum::kContacts);
    ASSERT_TRUE(window.ContactGrid());
    EXPECT_EQ(window.ContactGrid()->GetNumberRows(), 2);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window.m_hWnd, IDC_MSG_CONVERSATIONS)));

    HWND tree = ::GetDlgItem(window.m_hWnd, IDC_MSG_GROUP_TREE);
    auto root = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // The root counts every contact. Its first child is the phone node, followed by the SIM card
    // node.
    EXPECT_EQ(TreeText(tree, root), L"全部联系人(2)");
    auto phoneNode = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    auto simNode = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(phoneNode)));
    EXPECT_EQ(TreeText(tree, phoneNode), L"Phone");
    EXPECT_EQ(TreeText(tree, simNode), L"SIM卡");

    // A contact with one number shows "无" as its second.
    window.ContactGrid()->OnLClicked(3, 1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Text(IDC_MSG_NAME), L"B");
    EXPECT_EQ(Text(IDC_MSG_FIRST_NUMBER), L"333");
    EXPECT_EQ(Text(IDC_MSG_SECOND_NUMBER), L"无");
    EXPECT_EQ(Text(IDC_MSG_ACCOUNT), L"Phone");
    // Clicking a row also ticks it.
    EXPECT_TRUE(window.ContactGrid()->IsTicked(1));
    window.ContactGrid()->OnLClicked(3, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Text(IDC_MSG_SECOND_NUMBER), L"222");
    // A, with pos 1, shows 手机 as its account, while B, with pos 0, showed Phone.
    EXPECT_EQ(Text(IDC_MSG_ACCOUNT), L"手机");
    EXPECT_EQ(Text(IDC_MSG_GROUP), L"g1");
    // The first contact's groups: flagged ones under the SIM card, the others under the phone.
    auto simGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(simNode)));
    auto phoneGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(phoneNode)));
    EXPECT_EQ(TreeText(tree, simGroup), L"SIM");
    EXPECT_EQ(TreeText(tree, phoneGroup), L"Work");
    Shot(window.m_hWnd, L"contacts-list");
}

TEST_F(ContactsWindow, EmptyListsShowAnEmptyWindow) {
    Show(CMsgPhoneNum::kContacts);
    ASSERT_TRUE(g_msgPhoneNum);
    // No Get call ran in this test, so the global lists stay empty.
    EXPECT_EQ(g_msgPhoneNum->ContactGrid()->GetNumberRows(), 0);
    g_msgPhoneNum->ContactGrid()->OnLClicked(3, 0, 0, nullptr, nullptr, 0);   // no row to click
    EXPECT_EQ(Text(IDC_MSG_NAME), L"");
    Show(CMsgPhoneNum::kMessages);
    EXPECT_EQ(g_msgPhoneNum->ConversationList().Count(), 0);
    // With no conversation there is no conversation grid at all.
    EXPECT_EQ(g_msgPhoneNum->ConversationGrid(), nullptr);
    EXPECT_FALSE(g_msgPhoneNum->SendInput());   // nothing selected, nothing sent
    // Lets queued messages run before teardown.
    Pump(100);
}
