/*
 * Builds the my-games page. On each page show, LoadGames asks the plug-in's QelGetAppList for its
 * items and keeps at most kMaxGames whose id passes IsPlainGameId. It copies their texts and keeps
 * an icon path only when it lies inside the emulator's AppData folder. FillList then builds a
 * fresh image list of white-backed icons and one list item per game, with item index matching
 * image index. ShowListOrNote shows a note instead when there are none. Selecting an item opens
 * the game through keydemo, and the install button passes a picked .apk to PlayInEmulator.
 */
#include "MyGamesPage.h"

#include <commdlg.h>
#include <shlwapi.h>

#include <cwchar>
#include <vector>

#include "CxImage.h"
#include "DibSection.h"
#include "EmuLaunch.h"
#include "EmulatorRes.h"
#include "HtmlCtrl.h"
#include "PictureHelpers.h"
#include "SafeFileName.h"
#include "WindowBackground.h"

CWdyxDia g_myGamesPage;

namespace {

// The page picture's colour.
const COLORREF kPageColour = RGB(242, 243, 245);

// The plug-in keeps each text in a buffer of 260 units: never read past it.
std::wstring PluginText(const wchar_t* text) { return text ? std::wstring(text, wcsnlen(text, 260)) : L""; }


// The picture laid on white at its own size: soft or clear edges then shrink
// into light pixels, never into dark ones.
CxImage OnWhite(const CxImage& image) {
    CxImage flat(image.GetWidth(), image.GetHeight());
    for (long y = 0; y < long(image.GetHeight()); ++y)
        for (long x = 0; x < long(image.GetWidth()); ++x) {
            RGBQUAD c = image.GetPixelColor(x, y);
            // Blends onto white as v*a/255 + (255-a): red 200 at alpha 128 gives 200*128/255 + 127
            // = 100 + 127 = 227, and alpha 0 gives pure white.
            auto mix = [&](BYTE v) { return BYTE(v * c.rgbReserved / 255 + (255 - c.rgbReserved)); };
            flat.SetPixelColor(x, y, RGBQUAD{mix(c.rgbBlue), mix(c.rgbGreen), mix(c.rgbRed), 255});
        }
    return flat;
}

// A 72 x 72 picture of the icon file on the list's white; all white when
// the file cannot be read.
HBITMAP IconBitmap(const std::wstring& path) {
    const int side = CWdyxDia::kIconSide;
    uint32_t* pixels = nullptr;
    HBITMAP bitmap = CreateDib32(side, side, &pixels);
    if (!bitmap) return nullptr;
    // Starts all white with the top byte zero, so an unreadable icon or a failed resample leaves a
    // white square.
    std::fill(pixels, pixels + side * side, 0xFFFFFFu);
    CxImage image;
    if (!path.empty() && image.Load(path)) {
        CxImage flat = OnWhite(image);
        if (flat.Resample(side, side)) {
            const std::vector<uint32_t>& source = flat.Pixels();
            // Copies at most side*side pixels and masks off the top byte, matching the 24-bit
            // image list FillList creates.
            for (size_t i = 0; i < source.size() && i < size_t(side) * side; ++i) pixels[i] = source[i] & 0xFFFFFF;
        }
    }
    return bitmap;
}

bool HasComponent(const std::wstring& path, const wchar_t* name) {
    size_t start = 0;
    // start may equal size, so an empty last component after a trailing separator is compared too;
    // back and forward slashes both split components.
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        if (path.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::wstring PickPackageFile(HWND owner) {
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"文件类型(*.apk)\0*.apk\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;   // the current folder stays
    return ::GetOpenFileNameW(&dialog) ? std::wstring(path) : std::wstring();
}

// Tests may replace the picker; OnInstallPackage treats an empty function as a cancel.
std::function<std::wstring(HWND owner)> g_pickPackageFile = PickPackageFile;

bool IsPlainGameId(const std::wstring& id) {
    // No separators or colons, so an id cannot carry a path or drive, and nothing PathIsURLW takes
    // for a URL.
    return !id.empty() && id.find_first_of(L"\\/:") == std::wstring::npos && !::PathIsURLW(id.c_str());
}

bool IsIconInside(const std::wstring& iconPath, const std::wstring& root) {
    if (root.empty() || iconPath.size() <= root.size() + 1) return false;
    if (::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, iconPath.c_str(), int(root.size()), root.c_str(),
                         int(root.size())) != CSTR_EQUAL || iconPath[root.size()] != L'\\')
        return false;
    std::wstring below = iconPath.substr(root.size() + 1);
    // Colons and '.' or '..' components below the root are refused, so the path cannot step out of
    // the root.
    if (below.find(L':') != std::wstring::npos || HasComponent(below, L"..") || HasComponent(below, L".")) return false;
    size_t slash = below.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? below : below.substr(slash + 1);
    // The file name must come back unchanged from SafeFileName.
    return !name.empty() && SafeFileName(name) == name;
}

CWdyxDia::CWdyxDia() : CDialogEx(IDD_MY_GAMES_PAGE) {}

CWdyxDia::~CWdyxDia() {
    if (m_icons) ImageList_Destroy(m_icons);
}

HWND CWdyxDia::CreatePage(CWnd* parent, const RECT& rect) {
    // Creates the dialog once; later calls only move it and hide it.
    if (!m_hWnd && !Create(IDD_MY_GAMES_PAGE, parent)) return nullptr;
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    ShowWindow(SW_HIDE);
    return m_hWnd;
}

BOOL CWdyxDia::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_background = SharedPicture(L"res\\manmobile\\bodyconbg.png");
    m_installButton.SubclassDlgItem(IDC_MY_GAMES_INSTALL, this);
    m_installButton.MoveWindow(0, 10, 113, 25);
    if (auto strip = SharedPicture(L"res\\manmobile\\anzhuangbendiyingyong_new.png")) m_installButton.ShareImage(strip);
    ListView_SetBkColor(List(), RGB(255, 255, 255));
    ListView_SetTextBkColor(List(), RGB(255, 255, 255));
    // The games are read when the page is shown: the plug-in is large, and
    // most starts never show this page.
    ::ShowWindow(List(), SW_SHOW);
    return TRUE;
}

void CWdyxDia::LoadGames() {
    EmulatorPlugin plugin;
    // Reset before the call, so a missing plug-in or export leaves no items and the loop below
    // runs zero times.
    m_pAppItems = nullptr;
    int count = 0;
    if (QelGetAppListFn list = plugin.QelGetAppList()) list(&m_pAppItems, &count);
    std::wstring root = EmulatorAppDataFolder();
    m_nGameCount = 0;
    // Items with unusable ids are skipped without taking a slot, so m_nGameCount can be below
    // count.
    for (int i = 0; m_pAppItems && i < count && m_nGameCount < kMaxGames; ++i) {
        const EmuAppItem& item = m_pAppItems[i];
        std::wstring id = PluginText(item.gameId);
        if (!IsPlainGameId(id)) continue;
        std::wstring icon = PluginText(item.iconPath);
        m_strGameName[m_nGameCount] = PluginText(item.gameName);
        m_strGameId[m_nGameCount] = id;
        // An icon outside the emulator's AppData, or any icon when no AppData folder is found, is
        // dropped, and IconBitmap then draws white.
        m_strGameIcon[m_nGameCount] = IsIconInside(icon, root) ? icon : L"";
        ++m_nGameCount;
    }
    // The texts are copied: nothing of the plug-in is used once it is unloaded.
    m_pAppItems = nullptr;
}

void CWdyxDia::AddIcon(const std::wstring& path) {
    HBITMAP bitmap = IconBitmap(path);
    if (!bitmap) return;
    // ImageList_Add keeps its own copy of the pixels, so the bitmap is deleted right after.
    ImageList_Add(m_icons, bitmap, nullptr);
    ::DeleteObject(bitmap);
}

void CWdyxDia::FillList() {
    HWND list = List();
    ::ShowWindow(list, SW_HIDE);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    ::MoveWindow(list, 0, 50, client.right + 300, client.bottom - 50 + 255, FALSE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);

    HIMAGELIST old = m_icons;
    m_icons = ImageList_Create(kIconSide, kIconSide, ILC_COLOR24, m_nGameCount, 1);
    for (int i = 0; i < m_nGameCount; ++i) AddIcon(m_strGameIcon[i]);
    ListView_SetImageList(list, m_icons, LVSIL_NORMAL);
    // The old image list is destroyed only after the view holds the new one, so the view never
    // refers to a freed list.
    if (old) ImageList_Destroy(old);   // the list shares its image lists: they are ours

    ListView_DeleteAllItems(list);
    for (int i = 0; i < m_nGameCount; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.iImage = i;
        // Points into m_strGameName, which LVM_INSERTITEMW copies.
        item.pszText = const_cast<wchar_t*>(m_strGameName[i].c_str());
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void CWdyxDia::OnPageShown() {
    LoadGames();
    FillList();
    HWND list = List();
    ::MoveWindow(list, 0, 50, 840, 560, FALSE);
    ShowListOrNote();
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Without games the page says so instead of showing an empty list.
void CWdyxDia::ShowListOrNote() {
    bool empty = m_nGameCount == 0;
    HWND note = GetDlgItem(IDC_MY_GAMES_EMPTY);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::MoveWindow(note, 0, 200, client.right, 24, FALSE);
    ::ShowWindow(List(), empty ? SW_HIDE : SW_SHOW);
    ::ShowWindow(note, empty ? SW_SHOW : SW_HIDE);
}

void CWdyxDia::OnGameSelected(const NMLISTVIEW& change) {
    // Acts only on a change that sets the selected state, not on deselection or focus changes.
    if (!(change.uChanged & LVIF_STATE) || !(change.uNewState & LVIS_SELECTED)) return;
    // The range check against m_nGameCount keeps the index within m_strGameId, which was filled in
    // the same order as the list.
    if (change.iItem < 0 || change.iItem >= m_nGameCount) return;
    CHtmlCtrl().keydemo(m_strGameId[change.iItem]);
}

void CWdyxDia::OnInstallPackage() {
    std::wstring path = g_pickPackageFile ? g_pickPackageFile(m_hWnd) : L"";
    if (path.empty()) return;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Checked again after the dialog: a path that vanished or names a folder is dropped.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    CHtmlCtrl().PlayInEmulator(path);   // a file the user picked
}

bool CWdyxDia::PreTranslateMessage(MSG* msg) {
    // Enter and Escape are consumed here and never reach the dialog's default-button and cancel
    // handling.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return true;
    return CDialogEx::PreTranslateMessage(msg);
}

LRESULT CWdyxDia::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        if (PaintPicture(reinterpret_cast<HDC>(wParam), m_background)) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_MY_GAMES_EMPTY) {
            // Opaque in the page picture's own colour: the page clips its children.
            static HBRUSH page = ::CreateSolidBrush(kPageColour);
            ::SetBkColor(reinterpret_cast<HDC>(wParam), kPageColour);
            ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0x6b, 0x6e, 0x75));
            return reinterpret_cast<LRESULT>(page);
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // LVN_ITEMCHANGED from the games list carries an NMLISTVIEW, hence the cast.
        if (header->idFrom == IDC_MY_GAMES_LIST && header->code == LVN_ITEMCHANGED)
            OnGameSelected(*reinterpret_cast<const NMLISTVIEW*>(lParam));
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_MY_GAMES_INSTALL && HIWORD(wParam) == BN_CLICKED) {
            OnInstallPackage();
            return 0;
        }
        break;
    case WM_PAGE_SHOWN:
        // The games are reloaded and the list rebuilt on every WM_PAGE_SHOWN.
        OnPageShown();
        return 0;
    case WM_DESTROY:
        m_background.reset();
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
