#pragma once
// The phone's text-message conversations and contacts in a window of their
// own, with two views: messages (conversation list, the conversation as chat
// bubbles, an input box with a counter, send) and contacts (group tree,
// contact list, details of the contact clicked). One window for the whole
// program; it shows the lists the first phone manager window loaded, and its
// tabs and refresh buttons ask that window for them.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "Dialog.h"
#include "MultiLineListBox.h"
#include "PhoneRecords.h"
#include "PngButton.h"
#include "WaitDlg.h"

class MSGGrid;
class PhoneNumGrid;

// Creates the window when needed, sets the view (0 messages, 1 contacts) up
// from the list given for it (the phone manager's copies; the other view's
// list is taken only when the window is new) and shows it. Runs on the
// user-interface thread.
void ShowContactsAndMessages(int view, const std::vector<SmsConversation>& conversations,
                             const std::vector<ContactInfo>& contacts);
// Closes the program's window: a phone manager starts without one.
void CloseContactsAndMessages();

class CMsgPhoneNum : public CDialogEx {
public:
    enum View { kMessages = 0, kContacts = 1 };
    static constexpr int kWidth = 850, kHeight = 588;

    CMsgPhoneNum();
    ~CMsgPhoneNum() override;

    void ShowSmsView();
    void ShowContactsView();
    void ListConversations();
    void FillContactTree();
    void SetConversations(const std::vector<SmsConversation>& conversations) { m_conversationList = conversations; }
    // Sets the contact grid up again from the list.
    void SetContacts(const std::vector<ContactInfo>& contacts);

    int View() const { return m_view; }
    // The conversation shown (-1 none) and its grid, for the window and tests.
    int ShownConversation() const { return m_shownConversation; }
    MSGGrid* ConversationGrid() const { return m_smsGrid.get(); }
    PhoneNumGrid* ContactGrid() const { return m_contactGrid.get(); }
    CMultiLineListBox& ConversationList() { return m_conversations; }

    // Sends the input box's text to the selected conversation's number on
    // a worker; the phone manager shows the conversations again when it is
    // done. False when nothing was sent.
    bool SendInput();
    bool Sending() const { return m_sending.Up(); }
    CWaitDlg& BusyIndicator() { return m_wait; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceControls();
    void OnCommand(int id, int code);
    void ShowConversation(int index);
    void OnInputChanged();
    void ShowContactDetails(const struct ContactInfo& contact);
    void ShowGroup(std::initializer_list<int> ids, bool show);
    void Paint(HDC dc);
    void OnSent();
    void JoinSend();
    void LetSendGo();

    int m_view = kMessages;
    int m_smsTabSelected = 0, m_contactsTabSelected = 0;
    int m_shownConversation = -1;
    CPngButton m_icon, m_minimise, m_close, m_contactsTab, m_smsTab;
    CMultiLineListBox m_conversations;
    std::unique_ptr<MSGGrid> m_smsGrid;
    std::unique_ptr<PhoneNumGrid> m_contactGrid;
    HFONT m_font = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    std::vector<SmsConversation> m_conversationList;
    std::vector<ContactInfo> m_contactList;
    CWaitDlg m_wait;
    BusyFlag m_sending;   // the indicator's flag; written here only
    std::thread m_sendThread;
};

// The program's window; null until the first show.
extern CMsgPhoneNum* g_msgPhoneNum;
