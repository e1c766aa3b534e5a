#pragma once
// The phone's text-message conversations and contacts in a window of their
// own, with two views: messages (conversation list, the conversation as chat
// bubbles, an input box with a counter, send) and contacts (group tree,
// contact list, details of the contact clicked). One window for the whole
// program; it shows the lists the phone manager loaded.
#include <functional>
#include <memory>
#include "Dialog.h"
#include "MultiLineListBox.h"
#include "PngButton.h"

class MSGGrid;
class PhoneNumGrid;

// Creates the window when needed, sets up the view (0 messages, 1 contacts)
// from the program's lists and shows it. Runs on the user-interface thread.
void ShowContactsAndMessages(HWND owner, int view);

// What the window asks of the phone manager; an empty slot does nothing.
struct ContactsWindowActions {
    // Load (when not loaded yet) and show the conversations / the contacts;
    // the manager calls ShowContactsAndMessages when they are ready.
    std::function<void()> showSms;
    std::function<void()> showContacts;
    // Forget what was loaded, so the next show asks the phone again.
    std::function<void()> forgetSms;
    std::function<void()> forgetContacts;
};
extern ContactsWindowActions g_contactsWindowActions;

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
    // Sets the contact grid up again from the program's list.
    void ReloadContacts();

    int View() const { return m_view; }
    // The conversation shown (-1 none) and its grid, for the window and tests.
    int ShownConversation() const { return m_shownConversation; }
    MSGGrid* ConversationGrid() const { return m_smsGrid.get(); }
    PhoneNumGrid* ContactGrid() const { return m_contactGrid.get(); }
    CMultiLineListBox& ConversationList() { return m_conversations; }

    // Sends the input box's text to the selected conversation's number;
    // false when nothing was sent.
    bool SendInput();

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

    int m_view = kMessages;
    int m_smsTabSelected = 0, m_contactsTabSelected = 0;
    int m_shownConversation = -1;
    CPngButton m_icon, m_minimise, m_close, m_contactsTab, m_smsTab;
    CMultiLineListBox m_conversations;
    std::unique_ptr<MSGGrid> m_smsGrid;
    std::unique_ptr<PhoneNumGrid> m_contactGrid;
    HFONT m_font = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
};

// The program's window; null until the first show.
extern CMsgPhoneNum* g_msgPhoneNum;
