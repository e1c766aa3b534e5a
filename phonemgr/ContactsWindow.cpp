/*
 * Shows the phone's message conversations and contacts in one program-wide window, switching
 * between a messages view and a contacts view by showing one group of controls and hiding the
 * other. The window is built on first show from the lists handed to ShowContactsAndMessages; later
 * calls replace only the list for the view asked for. Sending runs on a worker thread that touches
 * only copied values and the window handle. The worker posts WM_MSG_SMS_SENT back, and OnSent
 * joins it, lowers the busy flag and asks the first phone manager to show the conversations again.
 */
#include "ContactsWindow.h"
#include <commctrl.h>
#include <windowsx.h>
#include "ContactsPictures.h"
#include "FaceFont.h"
#include "MobileDlg.h"
#include "MsgGrid.h"
#include "MyPhoneResource.h"
#include "PhoneAgent.h"
#include "PhoneLock.h"
#include "PhoneManagerRes.h"
#include "PhoneNumGrid.h"
#include "PhoneTexts.h"
#include "PictureHelpers.h"
#include "WindowBackground.h"
#include "WindowMessages.h"

CMsgPhoneNum* g_msgPhoneNum = nullptr;

namespace {

// The phone stores a sent message before the conversations are shown again.
constexpr DWORD kAfterSendMs = 100;

const RECT kSmsGridPlace{213, 66, 213 + 638, 66 + 390};
const RECT kContactGridPlace{212, 65, 212 + 330, 65 + 523};
const COLORREF kSelectedItem = RGB(151, 151, 151);

// The message view's own controls, and the contact view's.
const std::initializer_list<int> kSmsControls = {IDC_MSG_COUNTER, IDC_MSG_CONVERSATIONS, IDC_MSG_INPUT, IDC_MSG_SEND};
const std::initializer_list<int> kContactControls = {IDC_MSG_NEW_CONTACT, IDC_MSG_CONTACT_IMPORT,
                                                     IDC_MSG_CONTACT_DELETE, IDC_MSG_CONTACT_REFRESH,
                                                     IDC_MSG_GROUP_TREE};
const std::initializer_list<int> kDetailControls = {
    IDC_MSG_AVATAR, IDC_MSG_NAME_LABEL, IDC_MSG_ACCOUNT_LABEL, IDC_MSG_GROUP_LABEL, IDC_MSG_NUMBER_LABEL,
    IDC_MSG_HOME_LABEL, IDC_MSG_NAME, IDC_MSG_ACCOUNT, IDC_MSG_GROUP, IDC_MSG_FIRST_NUMBER, IDC_MSG_SECOND_NUMBER};

// The conversations and the contacts come through the first phone manager.
CMobileDlg* PhoneManager() { return CMobileDlg::Instance(0); }

void SetStrip(CPngButton& button, const wchar_t* picture) {
    if (auto strip = SharedPicture(ContactsPicture(picture))) button.ShareImage(strip);
}

HTREEITEM InsertNode(HWND tree, HTREEITEM parent, const std::wstring& text) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

} // namespace

void ShowContactsAndMessages(int view, const std::vector<SmsConversation>& conversations,
                             const std::vector<ContactInfo>& contacts) {
    // On the first call both lists are stored before Create, so OnInitDialog builds the contact
    // grid from them; if Create fails the unique_ptr deletes the window and the global stays null.
    if (!g_msgPhoneNum) {
        auto window = std::make_unique<CMsgPhoneNum>();
        window->SetConversations(conversations);
        window->SetContacts(contacts);
        if (!window->Create(IDD_MSG_PHONE_NUM, nullptr)) return;
        // Ownership passes to the global; CloseContactsAndMessages takes it back and deletes the
        // window.
        g_msgPhoneNum = window.release();   // one window for the program's life
    } else if (view == CMsgPhoneNum::kContacts) {
        g_msgPhoneNum->SetContacts(contacts);
    } else {
        g_msgPhoneNum->SetConversations(conversations);
    }
    if (view == CMsgPhoneNum::kContacts) {
        g_msgPhoneNum->ShowContactsView();
    } else {
        g_msgPhoneNum->ShowSmsView();
    }
    g_msgPhoneNum->ShowWindow(SW_SHOW);
    ::SetForegroundWindow(g_msgPhoneNum->m_hWnd);
}

// Nulls the global before destroying, so any show request during DestroyWindow builds a new window
// instead of reusing the dying one. The object is deleted when the unique_ptr leaves scope.
void CloseContactsAndMessages() {
    if (!g_msgPhoneNum) return;
    std::unique_ptr<CMsgPhoneNum> window(g_msgPhoneNum);
    g_msgPhoneNum = nullptr;
    window->DestroyWindow();
}

CMsgPhoneNum::CMsgPhoneNum() : CDialogEx(IDD_MSG_PHONE_NUM), m_wait(this) {
    m_font = CreateFaceFont(L"宋体", 14, {.weight = 200});
    m_background = LoadPicture(ContactsPicture(L"vq_mp_bg.png"));
}

CMsgPhoneNum::~CMsgPhoneNum() {
    // A std::thread that is still joinable when destroyed calls std::terminate, so a send still
    // running is detached first.
    LetSendGo();
    if (g_msgPhoneNum == this) g_msgPhoneNum = nullptr;
    if (m_font) ::DeleteObject(m_font);
}

BOOL CMsgPhoneNum::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(L"联系人和短信");
    // Centres the window on the work area: a 1920 by 1040 area at the origin gives x = (1920 -
    // 850) / 2 = 535 and y = (1040 - 588) / 2 = 226.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - kWidth) / 2,
                   work.top + (work.bottom - work.top - kHeight) / 2, kWidth, kHeight, SWP_NOZORDER);
    PlaceControls();
    // The contact grid lives as long as the window and is only shown or hidden. The message grid
    // is rebuilt for each conversation shown.
    m_contactGrid = std::make_unique<PhoneNumGrid>();
    m_contactGrid->onContactClicked = [this](const ContactInfo& contact) { ShowContactDetails(contact); };
    m_contactGrid->SetContacts(m_contactList);
    m_contactGrid->CreateGrid(0, kContactGridPlace, m_hWnd, IDC_MSG_CONTACT_GRID);
    // Shown while a message is on its way to the phone.
    m_wait.Create(IDD_WAIT, this);
    // The indicator stays idle until m_sending is raised by SendInput.
    m_wait.WatchBusyFlag(&m_sending);
    m_wait.ShowWindow(SW_HIDE);
    ::EnableWindow(GetDlgItem(IDC_MSG_SEND), FALSE);
    // The details appear only after a contact is clicked, through the grid's onContactClicked.
    ShowGroup(kDetailControls, false);
    if (m_view == kContacts) ShowContactsView(); else ShowSmsView();
    return TRUE;
}

void CMsgPhoneNum::PlaceControls() {
    // Each place holds left, top, width and height in RECT's fields, which is why right and bottom
    // go to MoveWindow as width and height.
    struct { CPngButton& button; int id; const wchar_t* picture; RECT place; } buttons[] = {
        {m_icon, IDC_MSG_ICON, L"vq_mp_icon.png", {5, 5, 120, 20}},
        {m_minimise, IDC_MSG_MINIMISE, L"vq_mp_minsize.png", {788, 0, 25, 26}},
        {m_close, IDC_MSG_CLOSE, L"vq_mp_close.png", {821, 0, 29, 26}},
        {m_contactsTab, IDC_MSG_CONTACTS_TAB, L"lianxiren.png", {235, 4, 184, 29}},
        {m_smsTab, IDC_MSG_SMS_TAB, L"duanxinxi.png", {435, 4, 184, 29}},
    };
    for (auto& b : buttons) {
        b.button.SubclassDlgItem(b.id, this);
        b.button.MoveWindow(b.place.left, b.place.top, b.place.right, b.place.bottom);
        SetStrip(b.button, b.picture);
    }
    m_contactsTab.SetSelectionFlag(&m_contactsTabSelected);
    m_smsTab.SetSelectionFlag(&m_smsTabSelected);

    m_conversations.SubclassDlgItem(IDC_MSG_CONVERSATIONS, this);
    m_conversations.SetFont(m_font);
    // The conversation list and the group tree share one place; each belongs to a different view's
    // control group, so only one is ever shown.
    struct { int id; int x, y, width, height; } places[] = {
        {IDC_MSG_CONVERSATIONS, 0, 65, 210, 523}, {IDC_MSG_GROUP_TREE, 0, 65, 210, 523},
        {IDC_MSG_COUNTER, 220, 462, 200, 15},     {IDC_MSG_INPUT, 212, 480, 508, 100},
        {IDC_MSG_SEND, 723, 480, 125, 100},       {IDC_MSG_AVATAR, 580, 80, 78, 77},
        {IDC_MSG_NAME_LABEL, 677, 80, 30, 20},    {IDC_MSG_NAME, 707, 80, 140, 20},
        {IDC_MSG_ACCOUNT_LABEL, 677, 110, 30, 20}, {IDC_MSG_ACCOUNT, 707, 110, 140, 20},
        {IDC_MSG_GROUP_LABEL, 677, 140, 30, 20},  {IDC_MSG_GROUP, 707, 140, 140, 20},
        {IDC_MSG_NUMBER_LABEL, 580, 200, 60, 20}, {IDC_MSG_FIRST_NUMBER, 640, 200, 200, 20},
        {IDC_MSG_HOME_LABEL, 580, 230, 60, 20},   {IDC_MSG_SECOND_NUMBER, 640, 230, 200, 20},
        // The contact view's toolbar, on the strip above the lists.
        {IDC_MSG_NEW_CONTACT, 600, 39, 80, 22},   {IDC_MSG_CONTACT_IMPORT, 684, 39, 64, 22},
        {IDC_MSG_CONTACT_DELETE, 752, 39, 44, 22}, {IDC_MSG_CONTACT_REFRESH, 800, 39, 44, 22},
    };
    for (auto& p : places) {
        HWND control = GetDlgItem(p.id);
        ::MoveWindow(control, p.x, p.y, p.width, p.height, FALSE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    SetStaticPicture(GetDlgItem(IDC_MSG_AVATAR), ContactsPicture(L"datouxiang.png").c_str(), 580, 80, 78, 77);
}

void CMsgPhoneNum::ShowGroup(std::initializer_list<int> ids, bool show) {
    for (int id : ids) ::ShowWindow(GetDlgItem(id), show ? SW_SHOW : SW_HIDE);
}

// The view is set before ListConversations because ShowConversation creates the grid visible only
// when m_view is kMessages.
void CMsgPhoneNum::ShowSmsView() {
    m_smsTabSelected = 1;
    m_contactsTabSelected = 0;
    m_view = kMessages;
    ListConversations();
    ShowGroup(kContactControls, false);
    ShowGroup(kDetailControls, false);
    if (m_contactGrid) m_contactGrid->ShowWindow(SW_HIDE);
    ShowGroup(kSmsControls, true);
    if (m_smsGrid) {
        m_smsGrid->ShowWindow(SW_SHOW);
        ::SetFocus(m_smsGrid->m_hWnd);
    }
    Invalidate();
}

// The detail controls are left as they were, so a contact's details shown earlier stay on screen.
void CMsgPhoneNum::ShowContactsView() {
    m_contactsTabSelected = 1;
    m_smsTabSelected = 0;
    m_view = kContacts;
    ShowGroup(kSmsControls, false);
    if (m_smsGrid) m_smsGrid->ShowWindow(SW_HIDE);
    FillContactTree();
    ShowGroup(kContactControls, true);
    if (m_contactGrid) {
        m_contactGrid->ShowWindow(SW_SHOW);
        ::SetFocus(m_contactGrid->m_hWnd);
    }
    Invalidate();
}

// Each entry reads "name(number)". The first conversation is selected and shown; with no
// conversations ShowConversation(-1) just removes the old grid.
void CMsgPhoneNum::ListConversations() {
    m_conversations.ResetContent();
    for (const SmsConversation& c : m_conversationList)
        m_conversations.AddItem(c.name + L"(" + c.phoneNumber + L")", kSelectedItem);
    if (m_conversations.Count() > 0) {
        m_conversations.SetCurSel(0);
        ShowConversation(0);
    } else {
        ShowConversation(-1);
    }
}

// The old grid is always destroyed first, so an invalid index or a failed CreateGrid leaves no
// grid and -1 as the shown index.
void CMsgPhoneNum::ShowConversation(int index) {
    if (m_smsGrid) m_smsGrid->DestroyWindow();
    m_smsGrid.reset();
    m_shownConversation = -1;
    if (index < 0 || index >= static_cast<int>(m_conversationList.size())) return;
    m_smsGrid = std::make_unique<MSGGrid>(m_conversationList[static_cast<size_t>(index)]);
    if (!m_smsGrid->CreateGrid(m_view == kMessages ? WS_VISIBLE : 0, kSmsGridPlace, m_hWnd, IDC_MSG_SMS_GRID)) {
        m_smsGrid.reset();
        return;
    }
    m_shownConversation = index;
}

void CMsgPhoneNum::SetContacts(const std::vector<ContactInfo>& contacts) {
    m_contactList = contacts;
    // Before the window exists the list is only stored; OnInitDialog passes it to the grid.
    // Afterwards the details are hidden because the contact they showed may be gone.
    if (!m_hWnd) return;
    if (m_contactGrid) m_contactGrid->SetContacts(m_contactList);
    ShowGroup(kDetailControls, false);
}

void CMsgPhoneNum::FillContactTree() {
    HWND tree = GetDlgItem(IDC_MSG_GROUP_TREE);
    ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The tree is rebuilt from scratch; with 12 contacts the root reads "全部联系人(12)".
    HTREEITEM root = InsertNode(tree, TVI_ROOT, L"全部联系人(" + std::to_wstring(m_contactList.size()) + L")");
    HTREEITEM phone = InsertNode(tree, root, L"Phone");
    HTREEITEM sim = InsertNode(tree, root, L"SIM卡");
    // The groups come from the first contact alone. A group with a nonzero flag goes under the SIM
    // node, and one without a flag under Phone; groups {A, B} with flags {0, 1} put A under Phone
    // and B under SIM.
    if (!m_contactList.empty()) {
        const ContactInfo& first = m_contactList.front();
        for (size_t i = 0; i < first.groups.size(); ++i) {
            bool onSim = i < first.groupFlags.size() && first.groupFlags[i] != 0;
            InsertNode(tree, onSim ? sim : phone, first.groups[i]);
        }
    }
    for (HTREEITEM node : {root, phone, sim})
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
}

void CMsgPhoneNum::ShowContactDetails(const ContactInfo& contact) {
    const std::vector<std::wstring>& numbers = contact.phoneNumbers;
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_NAME, contact.name.c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_ACCOUNT, contact.position != 0 ? L"手机" : L"Phone");
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_GROUP, contact.groupNames.empty() ? L"" : contact.groupNames.front().c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_FIRST_NUMBER, numbers.empty() ? L"" : numbers[0].c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_SECOND_NUMBER, numbers.size() < 2 ? L"无" : numbers[1].c_str());
    ShowGroup(kDetailControls, true);
}

void CMsgPhoneNum::OnInputChanged() {
    size_t n = static_cast<size_t>(::GetWindowTextLengthW(GetDlgItem(IDC_MSG_INPUT)));
    ::SetDlgItemTextW(m_hWnd, IDC_MSG_COUNTER, SmsCounterText(n).c_str());
    ::EnableWindow(GetDlgItem(IDC_MSG_SEND), n > 0);
    // This is the counter's own place (220, 462, 200 by 15). It is erased and repainted because
    // the counter's text is drawn transparent, and the old text would otherwise stay beneath the
    // new.
    RECT counter{220, 462, 420, 477};
    ::InvalidateRect(m_hWnd, &counter, TRUE);
}

bool CMsgPhoneNum::SendInput() {
    int index = m_conversations.CurSel();
    // The send is refused when no conversation is selected, when the selection is outside the
    // list, or while an earlier send is still running.
    if (index < 0 || index >= static_cast<int>(m_conversationList.size()) || Sending()) return false;
    std::vector<std::wstring> numbers{m_conversationList[static_cast<size_t>(index)].phoneNumber};
    HWND input = GetDlgItem(IDC_MSG_INPUT);
    // The buffer gets one extra slot for GetWindowTextW's terminator and is then cut to the count
    // actually copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(input)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(input, text.data(), static_cast<int>(text.size()))));
    if (text.empty()) return false;
    ::SetWindowTextW(input, L"");
    OnInputChanged();   // a multi-line box tells no change of a text set from here
    // Assigning to a joinable std::thread calls std::terminate, so any finished earlier worker is
    // joined before a new one is stored.
    JoinSend();
    // The flag is raised before the worker starts, so the indicator is woken even if the send
    // returns at once.
    m_sending.Raise();
    HWND window = m_hWnd;
    // The worker captures the window handle and its own copies of the numbers and text, never
    // this, so it stays valid after the window is gone.
    m_sendThread = std::thread([window, numbers = std::move(numbers), text = std::move(text)] {
        int sent = 0;
        {
            // The phone lock is held only for SendSms; the pause and the post happen after it is
            // released.
            PhoneLockGuard hold;
            sent = g_phoneAgent.SendSms(numbers, text);
        }
        ::Sleep(kAfterSendMs);
        ::PostMessageW(window, WM_MSG_SMS_SENT, sent > 0 ? 1 : 0, 0);
    });
    return true;
}

void CMsgPhoneNum::JoinSend() {
    if (m_sendThread.joinable()) m_sendThread.join();
}

void CMsgPhoneNum::LetSendGo() {
    // The worker holds only its own copies; its late post finds no window.
    if (m_sendThread.joinable()) m_sendThread.detach();
}

void CMsgPhoneNum::OnSent() {
    // The worker has already posted, so the join ends at once; the flag is lowered only afterwards
    // so Sending stays true until the thread is joined.
    JoinSend();
    m_sending.Lower();
    // The conversations as the phone manager has them (no new request).
    if (CMobileDlg* manager = PhoneManager()) manager->OnShowSms();
}

void CMsgPhoneNum::OnCommand(int id, int code) {
    switch (id) {
    case IDC_MSG_MINIMISE: ::ShowWindow(m_hWnd, SW_MINIMIZE); break;
    // Closing only hides the window; the object and its lists stay for the next show.
    case IDC_MSG_CLOSE: ShowWindow(SW_HIDE); break;
    case IDC_MSG_CONTACTS_TAB:
        // The tabs and refresh buttons change nothing here themselves; they ask the first phone
        // manager, and do nothing when there is none.
        if (CMobileDlg* manager = PhoneManager()) manager->OnShowContacts();
        break;
    case IDC_MSG_SMS_TAB:
        if (CMobileDlg* manager = PhoneManager()) manager->OnShowSms();
        break;
    case IDC_MSG_SMS_REFRESH:
        if (CMobileDlg* manager = PhoneManager()) manager->Refresh(kMobileSms);
        break;
    case IDC_MSG_CONTACT_REFRESH:
        if (CMobileDlg* manager = PhoneManager()) manager->Refresh(kMobileContacts);
        break;
    case IDC_MSG_SEND: SendInput(); break;
    case IDC_MSG_CONVERSATIONS:
        if (code == LBN_SELCHANGE) ShowConversation(m_conversations.CurSel());
        break;
    case IDC_MSG_INPUT:
        if (code == EN_CHANGE) OnInputChanged();
        break;
    default: break;   // new, import and delete do nothing yet
    }
}

void CMsgPhoneNum::Paint(HDC dc) {
    PaintPicture(dc, m_background.get(), kWidth, kHeight);
    // The frame sits one pixel outside the visible grid: kSmsGridPlace {213, 66, 851, 456} becomes
    // {212, 65, 852, 457}. The brush is created and deleted on each paint.
    RECT frame = m_view == kMessages ? kSmsGridPlace : kContactGridPlace;
    ::InflateRect(&frame, 1, 1);
    HBRUSH line = ::CreateSolidBrush(RGB(180, 180, 180));
    ::FrameRect(dc, &frame, line);
    ::DeleteObject(line);
}

LRESULT CMsgPhoneNum::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    // When HandleSelfPaint takes the message, its result is returned and nothing else runs.
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, id == IDC_MSG_COUNTER ? RGB(50, 50, 50) : RGB(30, 30, 30));
        ::SelectObject(dc, m_font);
        // The texts sit on the white part of the background.
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    case WM_MEASUREITEM:
        if (wParam == IDC_MSG_CONVERSATIONS) {
            // The conversation list is owner-drawn, so each item's height comes from here.
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = CMultiLineListBox::kItemHeight;
            return TRUE;
        }
        break;
    case WM_NCHITTEST: {
        // The whole client area drags the frameless window.
        LRESULT hit = Default();
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        // Every command except IDCANCEL ends here; IDCANCEL goes on to the base class, which calls
        // OnCancel and hides the window.
        if (LOWORD(wParam) != IDCANCEL) return 0;
        break;
    case WM_MSG_SMS_SENT: OnSent(); return 0;
    case WM_DESTROY: LetSendGo(); break;   // a window that goes never waits for the phone
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
