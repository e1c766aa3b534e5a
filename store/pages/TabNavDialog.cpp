/*
 * Hosts the store's tabbed content area: a tab strip whose tabs ShowPage rebuilds for each page
 * type, a search field and button beside it, two category lists made on first use, and slots for
 * windows that other areas attach or build on demand. MadePage creates each store page hidden,
 * with its address set, the first time it is needed; ShowPage then adds it as a tab and selects
 * it. OnInitDialog must run first: it creates the strip, the search field and the my-gifts
 * browser, and installs the selection and command-state callbacks, one of which WM_DESTROY
 * removes. A search stores its address in m_strSearchUrl and shows the results page as an extra
 * tab.
 */
#include "TabNavDialog.h"

#include <commctrl.h>
#include <ole2.h>

#include <stdexcept>

#include "DownloadTasks.h"
#include "FaceFont.h"
#include "MyGamesPage.h"
#include "PageAddresses.h"
#include "PictureHelpers.h"
#include "ProductName.h"
#include "StoreBrowsers.h"
#include "WindowPlace.h"

namespace {

// Message of the std::logic_error thrown by GetPageWindow and GetPageBrowser for types they do not
// map.
const char kUndefinedPage[] = "未定义的HTML对象入参，请查看TabNavDialogType中的定义";
// Fill behind the search field's text, used by SetFrame, by WM_CTLCOLOR* handling and by
// m_searchBrush.
const COLORREF kSearchBackground = RGB(237, 240, 241);
const COLORREF kSearchFrame = RGB(201, 206, 212);
constexpr int kStripHeight = TabCtrlComplex::kStripHeight;
// The search field's text margins, kept inside the formatting rectangle too;
// far wider ones would leave its 244 pixels no room for the text.
constexpr int kSearchMargin = 8;
// These three pictures are loaded through SharedPicture here and also reported by
// PicturesShownWith.
const wchar_t kSearchButtonStrip[] = L"res\\html\\search.png";
const wchar_t kSearchPicture[] = L"res\\html\\search_pic.png";
const wchar_t kSearchSeparator[] = L"res\\html\\baise.png";
// Shown by OnSearch when the field holds nothing but blanks.
const wchar_t kEmptySearchText[] = L"请输入要搜索的关键字。";

// Only the online-games type maps to the online list; every other type, valid or not, maps to the
// single-player list.
UINT CategoryListId(int pageType) { return pageType == kPageOnlineGames ? IDC_ONLINE_TYPES : IDC_SINGLE_TYPES; }

// Category numbers of the list items, by position; 0: the page's own address ("all").
const int kOnlineTypes[] = {523, 576, 522, 525, 521, 520, 0, 571};
// Lengths must stay 8 and 16, as FillCategoryList and OnCategorySelected assume; e.g.
// single-player item 14 holds 0 and opens the page's bare address.
const int kSingleTypes[] = {167, 271, 269, 267, 168, 270, 163, 166, 162, 164, 161, 268, 165, 266, 0, 169};

// Child ids of the slots' windows, in Slot order.
const UINT kSlotIds[] = {9006, 9007, 9010, 9011, 9012};

// CDialogEx wants its parent as a window object; the main window may hand
// over a bare handle.
class ParentRef : public CWnd {
public:
    // Borrows the handle without owning it; the destructor clears m_hWnd so that CWnd's own
    // destructor finds no window to act on.
    explicit ParentRef(HWND window) { m_hWnd = window; }
    ~ParentRef() override { m_hWnd = nullptr; }
};

} // namespace

// An empty page standing in for a window another area attaches.
struct TabNavDialog::Blank : ChildDialog {
    Blank() : ChildDialog(IDD_BLANK_PAGE) {}
};

TabNavDialog::TabNavDialog(CWnd* parent) : ChildDialog(IDD_PAGE_HOST, parent) {}

// Frees the handles made by StyleTabStrip, CreateSearchField and FillCategoryList; each may still
// be null if its maker never ran.
TabNavDialog::~TabNavDialog() {
    if (m_searchFont) DeleteObject(m_searchFont);
    if (m_tabFont) DeleteObject(m_tabFont);
    if (m_searchBrush) DeleteObject(m_searchBrush);
    for (HIMAGELIST images : m_tabImages)
        if (images) ImageList_Destroy(images);
    if (m_onlineImages) ImageList_Destroy(m_onlineImages);
    if (m_singleImages) ImageList_Destroy(m_singleImages);
}

// A handle with no CWnd wrapper falls back to ParentRef, which only needs to outlive Create. The
// host is then sized from rect, e.g. {10, 20, 870, 662} gives 860x642 at (10, 20).
bool TabNavDialog::CreateHost(HWND parent, const RECT& rect) {
    CWnd* owner = CWnd::FromHandle(parent);
    ParentRef ref(parent);
    if (!Create(IDD_PAGE_HOST, owner ? owner : &ref)) return false;
    SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

// On a failed Create, the unique_ptr destroys the half-made host and the caller gets null.
std::unique_ptr<TabNavDialog> CreatePageHost(HWND parent, const RECT& rect) {
    auto host = std::make_unique<TabNavDialog>();
    if (!host->CreateHost(parent, rect)) return nullptr;
    return host;
}

BOOL TabNavDialog::OnInitDialog() {
    // The list-view class must be registered before MadeCategoryList creates WC_LISTVIEWW windows.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    OleInitialize(nullptr);   // the browsers live in this thread's apartment

    // The 860x642 strip is sent to the bottom of its siblings' z-order, so the search field,
    // button and pictures placed over its top row stay above it.
    m_tabCtrl.Create(WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 860, 642}, m_hWnd, IDC_TAB_STRIP);
    SetWindowPos(m_tabCtrl.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CreateSearchField();

    // Each store page is made when first shown; its browser when the page
    // first shows, and opens its address then.
    m_pageArea = m_tabCtrl.PageArea();
    // The my-gifts browser is a global child of the strip, created hidden and navigated at start,
    // before any tab shows it.
    g_myGiftsCtrl.Create(RECT{0, 0, 0, 0}, m_tabCtrl.m_hWnd, 5009, true);
    g_myGiftsCtrl.ShowWindow(SW_HIDE);
    g_myGiftsCtrl.Navigate(MyGiftsAddress());

    StyleTabStrip();
    // Runs on every tab selection: notifies the parent, then tells the main window through
    // chooseMyGamesTab whether my gifts (true) or my games (false) was chosen, and only for those
    // two windows.
    m_tabCtrl.onSelect = [this](int tab) {
        TellPageShown();
        HWND chosen = m_tabCtrl.GetItemWnd(tab);
        bool gifts = chosen == g_myGiftsCtrl.m_hWnd;
        bool games = chosen && chosen == m_attached[static_cast<int>(Slot::MyGames)];   // made by now if chosen
        if ((gifts || games) && g_storeWindowCalls.chooseMyGamesTab)
            g_storeWindowCalls.chooseMyGamesTab(gifts);
    };
    // Lets outside code set a store page's navigation commands; types outside
    // kPageHotPicks..kPageGameGiftPacks are dropped before GetPageWindow could throw. The lambda
    // captures this, which is why WM_DESTROY clears it.
    g_storeWindowCalls.commandState = [this](int page, long command, bool enabled) {
        if (page >= kPageHotPicks && page <= kPageGameGiftPacks) GetPageWindow(page).SetNavigationState(command, enabled);
    };
    return TRUE;
}

std::vector<PictureAhead> TabNavDialog::PicturesShownWith(int type) {
    std::vector<PictureAhead> pictures = GetPageWindow(type).Pictures();
    pictures.insert(pictures.end(), {kSearchButtonStrip, kSearchPicture, kSearchSeparator});
    return pictures;
}

void TabNavDialog::StyleTabStrip() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    // Loaded in the order SetImageLists takes them: normal tabs, the selected tab, then the
    // strip's own buttons. Each bitmap is cut into kImageSize-wide images, or 14-wide ones for the
    // system strip.
    m_tabImages[0] = ImageList_LoadImageW(module, MAKEINTRESOURCEW(IDB_TAB_IMAGES), TabCtrlComplex::kImageSize, 0,
                                          CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    m_tabImages[1] = ImageList_LoadImageW(module, MAKEINTRESOURCEW(IDB_TAB_IMAGES_SELECTED),
                                          TabCtrlComplex::kImageSize, 0, CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    // Magenta is the system images' transparent colour.
    m_tabImages[2] = ImageList_LoadImageW(module, MAKEINTRESOURCEW(IDB_TAB_SYSTEM), 14, 0, RGB(255, 0, 255),
                                          IMAGE_BITMAP, LR_CREATEDIBSECTION);
    m_tabCtrl.SetImageLists(m_tabImages[0], m_tabImages[1], m_tabImages[2]);

    HDC screen = ::GetDC(nullptr);
    // A negative height asks for character height; at 96 dpi, MulDiv(10, 96, 72) rounds 13.33 to
    // 13, giving -13.
    int height = -MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72);   // 10 points
    ::ReleaseDC(nullptr, screen);
    m_tabFont = CreateFaceFont(L"微软雅黑", height, {.weight = FW_NORMAL, .quality = CLEARTYPE_QUALITY});
    // The same font serves both normal and selected tabs.
    m_tabCtrl.SetFonts(m_tabFont, m_tabFont);
    m_tabCtrl.SetTabCursor(LoadCursorW(module, MAKEINTRESOURCEW(IDC_TAB_HAND)));
    m_tabCtrl.SetBehavior(TabCtrlBehavior_hotTrack);
    m_tabCtrl.SetDrawStyle(TabCtrlStyle_VS2010_bars);
    m_tabCtrl.Update();
}

void TabNavDialog::CreateSearchField() {
    HWND field = GetDlgItem(IDC_SEARCH_FIELD);
    m_searchFont = CreateFaceFont(L"微软雅黑", 18, {.weight = FW_NORMAL});
    ::SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(m_searchFont), FALSE);
    ::MoveWindow(field, 541, 0, 244, 33, TRUE);
    // One line, centred in a framed box of the field's colour, next to the search picture.
    m_searchField.SubclassDlgItem(IDC_SEARCH_FIELD, this);
    m_searchField.SetFrame(kSearchFrame, kSearchBackground);
    ::SendMessageW(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(kSearchMargin, kSearchMargin));
    // Returned for the field's WM_CTLCOLOR* messages so the edit background matches the frame
    // fill; freed in the destructor.
    m_searchBrush = CreateSolidBrush(kSearchBackground);

    m_searchButton.SubclassDlgItem(IDC_SEARCH_BUTTON, this);
    // If the strip cannot be loaded, the button keeps its default look.
    if (auto strip = SharedPicture(kSearchButtonStrip)) m_searchButton.ShareImage(strip);
    // Fixed layout along the strip's top row, all 33 high: separator at x 535 (6 wide), field 541
    // to 785, then button and search picture sharing 785, 52 wide.
    m_searchButton.MoveWindow(785, 0, 52, 33);
    SetStaticPicture(GetDlgItem(IDC_SEARCH_PICTURE), kSearchPicture, 785, 0, 52, 33);
    SetStaticPicture(GetDlgItem(IDC_SEARCH_SEPARATOR), kSearchSeparator, 535, 0, 6, 33);
}

// Made when first shown: most starts never open a category list.
HWND TabNavDialog::MadeCategoryList(UINT id) {
    // Later calls return the existing list, so each list is created, placed and filled only once.
    if (HWND list = GetDlgItem(id)) return list;
    // Created without WS_VISIBLE and with zero size; PlaceCategoryList sizes it and
    // ShowCategoryList shows it.
    HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                                  WS_CHILD | WS_BORDER | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
                                  m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!list) return nullptr;
    ::SendMessageW(list, WM_SETFONT, SendMessage(WM_GETFONT), FALSE);   // the dialog's, as its other controls
    PlaceCategoryList(id);
    FillCategoryList(list, id);
    return list;
}

void TabNavDialog::FillCategoryList(HWND list, UINT id) {
    // Bound by reference so the destructor frees the list built here; the online list gets 8
    // images and the single-player list 16, each 62x26.
    HIMAGELIST& images = id == IDC_ONLINE_TYPES ? m_onlineImages : m_singleImages;
    const wchar_t* pictures = id == IDC_ONLINE_TYPES ? L"res\\html\\online_types.png" : L"res\\html\\single_types.png";
    int count = id == IDC_ONLINE_TYPES ? 8 : 16;
    images = ImageList_Create(62, 26, ILC_COLOR32, count, 0);
    if (auto strip = SharedPicture(pictures)) {
        HBITMAP bitmap = nullptr;
        // GDI+ flattens the PNG onto opaque white, and ImageList_Add cuts it into 62-pixel images,
        // e.g. a 496-wide strip yields 8. The list keeps its own copy, so the bitmap is freed at
        // once.
        if (strip->GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &bitmap) == Gdiplus::Ok) {
            ImageList_Add(images, bitmap, nullptr);
            DeleteObject(bitmap);
        }
    }
    ListView_SetImageList(list, images, LVSIL_NORMAL);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_HIDELABELS);
    ListView_SetIconSpacing(list, 70, 52);   // room for the texts where labels cannot be hidden
    // Item i shows image i and is position i in kOnlineTypes or kSingleTypes when
    // OnCategorySelected runs; the placeholder text is not meant to show.
    for (int i = 0; i < count; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"Item %i", i);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        item.iImage = i;
        ListView_InsertItem(list, &item);
    }
}

// From the left edge and top 79 to 372 pixels short of the right edge and 75 above the bottom.
void TabNavDialog::PlaceCategoryList(UINT id) {
    HWND list = GetDlgItem(id);
    // WM_SIZE calls this for both lists whether or not they were ever made; an unmade list is
    // skipped here.
    if (!list) return;
    // E.g. with a 1000x700 client: right is 628 and bottom is 625, so the online list at 422 is
    // 206x546. Sizes clamp to 0 when the client is too small.
    int left = id == IDC_ONLINE_TYPES ? 422 : 12, top = 79;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int right = client.right - 372, bottom = client.bottom - 75;
    ::SetWindowPos(list, nullptr, left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TabNavDialog::CategoryList(int pageType) const { return GetDlgItem(CategoryListId(pageType)); }

// Every type other than online games yields the single-player page.
CategoryPage& TabNavDialog::CategoryPageOf(int pageType) {
    if (pageType == kPageOnlineGames) return m_onlineGames;
    return m_singlePlayer;
}

void TabNavDialog::ShowCategoryList(int pageType, bool show) {
    if (show) {
        HWND list = MadeCategoryList(CategoryListId(pageType));
        // Cleared, so that choosing the same category again navigates again.
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        ::SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    } else {
        ::ShowWindow(CategoryList(pageType), SW_HIDE);
    }
}

// Example: online item 0 gives the online page's address plus "lists/type=523", while online item
// 6 holds 0 and opens the bare address. The list is then hidden and m_bListToggle set, just as
// ShowPage does when it hides a list.
void TabNavDialog::OnCategorySelected(UINT listId, int item) {
    bool online = listId == IDC_ONLINE_TYPES;
    const int* types = online ? kOnlineTypes : kSingleTypes;
    int count = online ? 8 : 16;
    // Notifications can carry an item of -1; it, and anything past the table, is ignored.
    if (item < 0 || item >= count) return;
    std::wstring address = PageAddress(online ? PageKey::WLYX : PageKey::DJYX);
    if (types[item] != 0) address += L"lists/type=" + std::to_wstring(types[item]);
    int pageType = online ? kPageOnlineGames : kPageSinglePlayerGames;
    CategoryPage& page = CategoryPageOf(pageType);
    page.Browser().Navigate(address);
    ShowCategoryList(pageType, false);
    page.m_bListToggle = true;
}

// A null m_hWnd marks a page not yet made, so creation and the first navigation happen only once
// per page.
StorePageDialog& TabNavDialog::MadePage(int type) {
    StorePageDialog& page = GetPageWindow(type);
    if (page.m_hWnd) return page;
    // Search results take child id 9013. The other pages take 9000 and 5001 plus their offset from
    // kPageHotPicks: hot picks gets 9000 and 5001, gift packs 9005 and 5006.
    if (type == kPageSearchResults) {
        page.CreatePage(this, &m_tabCtrl, m_pageArea, 9013, 5001);
    } else {
        static const PageKey kAddresses[] = {PageKey::RMJX, PageKey::TXYX, PageKey::WLYX,
                                             PageKey::DJYX, PageKey::CYRJ, PageKey::YXLB};
        // Relies on the six store types being consecutive and in kAddresses order; a type outside
        // that range would index past the table.
        UINT index = static_cast<UINT>(type - kPageHotPicks);
        page.CreatePage(this, &m_tabCtrl, m_pageArea, 9000 + index, 5001 + index);
        if (page.m_hWnd) page.Browser().Navigate(PageAddress(kAddresses[index]));
    }
    // New pages start hidden; only a selected tab's page is meant to show.
    if (page.m_hWnd) page.ShowWindow(SW_HIDE);
    return page;
}

StorePageDialog& TabNavDialog::GetPageWindow(int type) {
    switch (type) {
    case kPageHotPicks: return m_hotPicks;
    case kPageTencentGames: return m_tencentGames;
    case kPageOnlineGames: return m_onlineGames;
    case kPageSinglePlayerGames: return m_singlePlayer;
    case kPageCommonSoftware: return m_commonSoftware;
    case kPageGameGiftPacks: return m_giftPacks;
    case kPageSearchResults: return m_search;
    default: throw std::logic_error(kUndefinedPage);
    }
}

CHtmlCtrl& TabNavDialog::GetPageBrowser(int type) {
    if (type != kPageGameGiftPacks) throw std::logic_error(kUndefinedPage);
    return g_giftPackCtrl;
}

int TabNavDialog::ShownType() const {
    int tab = m_tabCtrl.GetSel();
    HWND shown = tab >= 0 ? m_tabCtrl.GetItemWnd(tab) : nullptr;
    if (!shown) return 0;
    const struct { const StorePageDialog* page; int type; } pages[] = {
        {&m_hotPicks, kPageHotPicks},         {&m_tencentGames, kPageTencentGames},
        {&m_onlineGames, kPageOnlineGames},   {&m_singlePlayer, kPageSinglePlayerGames},
        {&m_commonSoftware, kPageCommonSoftware}, {&m_giftPacks, kPageGameGiftPacks},
        {&m_search, kPageSearchResults},
    };
    for (const auto& p : pages)
        if (p.page->m_hWnd == shown) return p.type;
    if (shown == g_myGiftsCtrl.m_hWnd) return kPageMyGiftPacks;
    // Indexed by Slot, so both download slots map to the download-lists type.
    const int slotTypes[] = {kPageDownloadLists, kPageDownloadLists, kPageAppManagement, kPageUpdatableApps,
                             kPageMyGames};
    for (int slot = 0; slot < static_cast<int>(Slot::Count); ++slot)
        if (shown == m_attached[slot] || (m_blanks[slot] && shown == m_blanks[slot]->m_hWnd)) return slotTypes[slot];
    return m_nCurrentType;
}

void TabNavDialog::TellPageShown() {
    // Sent rather than posted, so the parent handles it before this call returns.
    if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_UPDATE_NAV_LIGHT, 0, 0);
}

bool TabNavDialog::IsTabPresent(HWND window) const {
    for (int i = 0; i < m_tabCtrl.GetCount(); ++i)
        if (m_tabCtrl.GetItemWnd(i) == window) return true;
    return false;
}

// Out-of-range slots and null windows are ignored. The window is reparented to the strip, given
// its slot id and hidden. A second call for the same slot replaces the stored handle and leaves
// the earlier window alone.
void TabNavDialog::AttachWindow(Slot slot, HWND window) {
    int index = static_cast<int>(slot);
    if (index < 0 || index >= static_cast<int>(Slot::Count) || !window) return;
    ::SetParent(window, m_tabCtrl.m_hWnd);
    ::SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(kSlotIds[index]));
    ::ShowWindow(window, SW_HIDE);
    m_attached[index] = window;
}

// Replaces any maker already waiting; out-of-range slots are ignored.
void TabNavDialog::AttachWindowMaker(Slot slot, std::function<HWND()> make) {
    int index = static_cast<int>(slot);
    if (index >= 0 && index < static_cast<int>(Slot::Count)) m_makers[index] = std::move(make);
}

// Order of choice: an attached window, then a waiting maker run once, then a blank created once
// and reused.
HWND TabNavDialog::SlotWindow(Slot slot) {
    int index = static_cast<int>(slot);
    if (!m_attached[index] && m_makers[index]) {
        // The maker is moved out and cleared before it runs, so it never runs twice even when it
        // returns null.
        std::function<HWND()> make = std::move(m_makers[index]);
        m_makers[index] = nullptr;
        // A null result leaves the slot empty, because AttachWindow ignores null windows.
        AttachWindow(slot, make());
    }
    if (m_attached[index]) return m_attached[index];
    if (!m_blanks[index]) {   // nothing attached: an empty page stands in
        m_blanks[index] = std::make_unique<Blank>();
        if (m_blanks[index]->Create(IDD_BLANK_PAGE, &m_tabCtrl)) {
            // The blank takes the slot's id, as an attached window would.
            SetWindowLongPtrW(m_blanks[index]->m_hWnd, GWLP_ID, static_cast<LONG_PTR>(kSlotIds[index]));
            m_blanks[index]->ShowWindow(SW_HIDE);
        }
    }
    return m_blanks[index]->m_hWnd;
}

// Item data holds the page type for store pages and 0 for the others.
int TabNavDialog::AddTab(HWND window, const wchar_t* text, int64_t data) {
    int index = m_tabCtrl.Add(window, text);
    m_tabCtrl.SetItemData(index, data);
    return index;
}

// Every type but search results becomes the current type and rebuilds the strip from nothing.
// Search results keeps the tabs already there and adds its own beside them.
void TabNavDialog::ShowPage(int type) {
    if (type != kPageSearchResults) {
        m_nCurrentType = type;
        g_currentStorePageType = type;
        m_tabCtrl.DeleteAll();
    }
    switch (type) {
    // A page is navigated before it is selected: a page shown for the first
    // time then opens its browser once, at the address asked.
    case kPageHotPicks: {
        int tab = AddTab(MadePage(type).m_hWnd, L"热门精选", type);
        m_hotPicks.Home();
        m_tabCtrl.Select(tab);
        break;
    }
    case kPageTencentGames: {
        int tab = AddTab(MadePage(type).m_hWnd, L"腾讯游戏", type);
        m_tencentGames.Home();
        m_tabCtrl.Select(tab);
        break;
    }
    case kPageOnlineGames:
    case kPageSinglePlayerGames: {
        bool online = type == kPageOnlineGames;
        // Both game pages share one strip, and only the requested one carries its type as item
        // data. E.g. ShowPage(kPageSinglePlayerGames) gives the data 0 and kPageSinglePlayerGames
        // and selects the second tab.
        int onlineTab = AddTab(MadePage(kPageOnlineGames).m_hWnd, L"网络游戏", online ? type : 0);
        int singleTab = AddTab(MadePage(kPageSinglePlayerGames).m_hWnd, L"单机游戏", online ? 0 : type);
        (online ? static_cast<StorePageDialog&>(m_onlineGames) : m_singlePlayer).Home();
        m_tabCtrl.Select(online ? onlineTab : singleTab);
        break;
    }
    case kPageCommonSoftware: {
        int tab = AddTab(MadePage(type).m_hWnd, L"常用软件", type);
        m_commonSoftware.Home();
        m_tabCtrl.Select(tab);
        break;
    }
    case kPageGameGiftPacks: {
        // Item data defaults to 0 here; g_giftPackCtrl is navigated to the gift-pack address each
        // time this page shows.
        int tab = AddTab(MadePage(type).m_hWnd, L"游戏礼包");
        g_giftPackCtrl.Navigate(PageAddress(PageKey::YXLB));
        m_tabCtrl.Select(tab);
        break;
    }
    case kPageDownloadLists:
        // The active list is selected as soon as it is added; the finished list is added after it,
        // unselected.
        m_tabCtrl.Select(AddTab(SlotWindow(Slot::ActiveDownloads), L"正在下载"));
        AddTab(SlotWindow(Slot::FinishedDownloads), L"已完成");
        break;
    case kPageAppManagement:
        m_tabCtrl.Select(AddTab(SlotWindow(Slot::AppManagement), L"应用管理"));
        break;
    case kPageUpdatableApps:
        m_tabCtrl.Select(AddTab(SlotWindow(Slot::UpdatableApps), L"可更新应用"));
        break;
    case kPageMyGames:
    case kPageMyGiftPacks: {
        // SlotWindow runs a waiting maker here if there is one. My gifts is re-navigated only when
        // chosen, and WM_PAGE_SHOWN is sent only when my games is the selected tab.
        int games = AddTab(SlotWindow(Slot::MyGames), L"我的游戏");
        int gifts = AddTab(g_myGiftsCtrl.m_hWnd, L"我的礼包");
        if (type == kPageMyGiftPacks) g_myGiftsCtrl.Navigate(MyGiftsAddress());
        m_tabCtrl.Select(type == kPageMyGames ? games : gifts);
        if (type == kPageMyGames) ::SendMessageW(SlotWindow(Slot::MyGames), WM_PAGE_SHOWN, 0, 0);
        break;
    }
    case kPageSearchResults: {
        HWND results = MadePage(type).m_hWnd;
        // Reuses the results tab if an earlier search left one in the current strip; otherwise a
        // tab is appended. Then it navigates to the address OnSearch stored.
        int tab = -1;
        for (int i = 0; i < m_tabCtrl.GetCount(); ++i)
            if (m_tabCtrl.GetItemWnd(i) == results) tab = i;
        if (tab < 0) tab = AddTab(results, L"搜索结果", type);
        g_searchCtrl.Navigate(m_strSearchUrl);
        m_tabCtrl.Select(tab);
        break;
    }
    default:
        break;
    }
    // Hides each category list that does not belong to the page now shown and resets its toggle,
    // so an open list does not stay over another page.
    m_tabCtrl.Update();
    if (type != kPageOnlineGames) {
        ShowCategoryList(kPageOnlineGames, false);
        m_onlineGames.m_bListToggle = true;
    }
    if (type != kPageSinglePlayerGames) {
        ShowCategoryList(kPageSinglePlayerGames, false);
        m_singlePlayer.m_bListToggle = true;
    }
    TellPageShown();
}

void TabNavDialog::OnSearch() {
    std::wstring keyword;
    // The buffer is one longer than the text to hold the terminator, then trimmed back to the
    // length read.
    int length = ::GetWindowTextLengthW(SearchField());
    keyword.resize(static_cast<size_t>(length) + 1);
    ::GetWindowTextW(SearchField(), keyword.data(), length + 1);
    keyword.resize(static_cast<size_t>(length));
    // Nothing to search for: no results tab, a word asks for the keyword.
    if (keyword.find_first_not_of(L" \t\r\n\x3000") == std::wstring::npos) {
        CentredMessageBox(::GetAncestor(m_hWnd, GA_ROOT), kEmptySearchText, kProductName, MB_OK | MB_ICONINFORMATION);
        ::SetFocus(SearchField());
        return;
    }
    // m_nCurrentType still names the page searched from, because ShowPage does not change it for
    // search results; a search from gift packs gets a different address.
    m_strSearchUrl = SearchAddress(m_nCurrentType == kPageGameGiftPacks, keyword);
    ShowPage(kPageSearchResults);
}

bool TabNavDialog::PreTranslateMessage(MSG* msg) {
    // Enter anywhere in the dialog runs the search. Escape is swallowed so it never reaches the
    // dialog's cancel handling.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnSearch();
        return true;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return true;
    return ChildDialog::PreTranslateMessage(msg);
}

LRESULT TabNavDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Both lists are placed again against the new client size.
    case WM_SIZE:
        PlaceCategoryList(IDC_ONLINE_TYPES);
        PlaceCategoryList(IDC_SINGLE_TYPES);
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // Only the search field gets the custom fill. An edit that is read-only or disabled sends
        // WM_CTLCOLORSTATIC, hence both cases.
        if (reinterpret_cast<HWND>(lParam) == SearchField()) {
            SetBkColor(reinterpret_cast<HDC>(wParam), kSearchBackground);
            return reinterpret_cast<LRESULT>(m_searchBrush);
        }
        break;
    case WM_COMMAND:
        // The search picture covers the button's rectangle, so a click on either runs the search.
        if ((LOWORD(wParam) == IDC_SEARCH_BUTTON || LOWORD(wParam) == IDC_SEARCH_PICTURE) &&
            HIWORD(wParam) == BN_CLICKED) {
            OnSearch();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only changes that gain LVIS_SELECTED navigate; deselections, including the clearing done
        // in ShowCategoryList, are ignored.
        if ((header->idFrom == IDC_ONLINE_TYPES || header->idFrom == IDC_SINGLE_TYPES) &&
            header->code == LVN_ITEMCHANGED) {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED))
                OnCategorySelected(static_cast<UINT>(header->idFrom), change->iItem);
            return 0;
        }
        break;
    }
    // Lets other windows ask for the current type by message; the answer is 0 before any page has
    // been shown.
    case WM_PAGE_HOST_CURRENT_TYPE:
        return m_nCurrentType;
    case WM_DESTROY:
        // Drops the callback that captures this before the host goes away.
        g_storeWindowCalls.commandState = nullptr;
        break;
    }
    return ChildDialog::WindowProc(msg, wParam, lParam);
}
