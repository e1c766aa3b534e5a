#include "MyPhoneDlg.h"
#include <algorithm>
#include <commdlg.h>
#include "AdbTool.h"
#include "FaceFont.h"
#include "MobileDlg.h"
#include "MyPhoneResource.h"
#include "PhoneManagerRes.h"
#include "PhoneSession.h"
#include "PhoneTexts.h"
#include "PictureFit.h"
#include "PictureHelpers.h"
#include "ProductName.h"
#include "TextFit.h"
#include "WindowBackground.h"
#include "WindowPlace.h"

namespace {

const wchar_t kPictureDir[] = L"res\\myphone\\";
const COLORREF kPhoneGaugeStart = RGB(245, 123, 32);
const COLORREF kGreen = RGB(122, 198, 86);
const COLORREF kPageColour = RGB(0xf2, 0xf3, 0xf5);   // the background picture's
const wchar_t kWifiCaptureText[] = L"WIFI连接时暂不支持屏幕刷新。";
const wchar_t kNoCaptureText[] = L"没连接手机或图像还没准备好，请确认连接好手机后再截图。";
// The storage panel lies under the facts panel, as wide as it (both are
// drawn in the pictures); each gauge keeps a margin of its half.
const int kGaugeMargin = 20;
const int kStorageTextWidth = CMyPhoneDlg::kGaugeUpper + kGaugeMargin / 2;

struct ButtonPlace {
    int id;
    const wchar_t* picture;
    int x, y, width, height;
    const wchar_t* text;
    bool shown = true;   // the others stay hidden and disabled
};
const ButtonPlace kButtons[] = {
    {IDC_MP_SAVE_CAPTURE, L"jietu.png", 42, 465, 60, 30, L"截图"},
    {IDC_MP_RECAPTURE, L"shuaxin.png", 153, 465, 60, 30, L"刷新"},
    {IDC_MP_APP_MANAGEMENT, L"yingyongguanli.png", 365, 230, 174, 75, L"应用管理"},
    {IDC_MP_UPDATABLE_APPS, L"kegengxinyingyong.png", 562, 230, 174, 75, L"卸载预装软件"},
    // The store's cards share the width of the two cards above, evenly.
    {IDC_MP_ONLINE_GAMES, L"zhaowangyou.png", 365, 337, 109, 75, L"找网游"},
    {IDC_MP_SINGLE_PLAYER, L"zhaodanji.png", 496, 337, 109, 75, L"找单机"},
    {IDC_MP_GIFT_PACKS, L"zhaolibao.png", 627, 337, 109, 75, L"找礼包"},
    {IDC_MP_SOFTWARE, L"zhaoruanjian.png", 715, 385, 174, 75, L"找软件", false},
    {IDC_MP_THEMES, L"zhaozhuti.png", 820, 385, 174, 75, L"找主题", false},
};
const DWORD kShownButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
const DWORD kUnusedButton = WS_CHILD | WS_DISABLED | WS_TABSTOP | BS_OWNERDRAW;

// The controls of the view besides its gauges and storage lines are made
// with the parts that place them, a few a message: made whole from the
// view's template, the view held the window a long while under Wine. These
// show nothing: made last (with the media links, IDC_MP_MEDIA_FIRST on),
// a few a message too.
struct UnusedControl {
    int id;
    const wchar_t* kind;
    DWORD style;
    const wchar_t* text = L"";
    struct { int x, y, width, height; } place{};   // none when empty
};
const UnusedControl kUnusedControls[] = {
    {IDC_MP_CONNECT, L"Button", kUnusedButton, L"连接手机"},
    {IDC_MP_TITLE, L"Static", WS_CHILD | WS_GROUP | SS_LEFT},
    {IDC_MP_NOTE, L"Static", WS_CHILD | WS_GROUP | SS_LEFT},
    {IDC_MP_NOTE2, L"Static", WS_CHILD | WS_GROUP | SS_LEFT},
    {IDC_MP_SMALL_NOTE, L"Static", WS_CHILD | WS_GROUP | SS_LEFT},
    {IDC_MP_SPARE_BUTTON, L"Button", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, L"", {130, 530, 60, 30}},
    {IDC_MP_SPARE_SPLIT, L"Button", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, L"", {190, 530, 60, 30}},
};
constexpr size_t kUnusedCount = std::size(kUnusedControls) + (IDC_MP_MEDIA_LAST - IDC_MP_MEDIA_FIRST + 1);

struct FactPlace {
    int id, x, y, width;
    std::wstring PhoneDeviceInfo::*fact;
};
// The phone manager command of each media link, 3006 to 3013 (0: none).
const int kMediaLinkCommands[] = {IDC_MOBILE_ALBUM, 0, IDC_MOBILE_MUSIC, IDC_MOBILE_RINGTONES,
                                  IDC_MOBILE_VIDEOS, IDC_MOBILE_EBOOKS, IDC_MOBILE_SMS, IDC_MOBILE_CONTACTS};
static_assert(std::size(kMediaLinkCommands) == IDC_MP_MEDIA_LAST - IDC_MP_MEDIA_FIRST + 1);
// The main window's view indices the links ask for.
constexpr int kViewPageHost = 9, kViewConnect = 1, kViewStoreLinks = 5;

const FactPlace kFacts[] = {
    {IDC_MP_MODEL, 395, 89, 150, &PhoneDeviceInfo::model},
    {IDC_MP_SYSTEM, 395, 137, 150, &PhoneDeviceInfo::system_version},
    {IDC_MP_ROOT, 395, 183, 150, &PhoneDeviceInfo::root},
    {IDC_MP_CPU, 634, 89, 190, &PhoneDeviceInfo::cpu},
    {IDC_MP_MEMORY, 634, 137, 190, &PhoneDeviceInfo::ram},
    {IDC_MP_BATTERY, 634, 183, 190, &PhoneDeviceInfo::battery},
};

// The buttons, the facts' fields, then the controls that show nothing:
// made a few a message, in parts.
constexpr size_t kPlacedAPart = 3;
constexpr size_t kButtonParts = (std::size(kButtons) + kPlacedAPart - 1) / kPlacedAPart;
constexpr size_t kFactParts = (std::size(kFacts) + kPlacedAPart - 1) / kPlacedAPart;
constexpr size_t kUnusedParts = (kUnusedCount + kPlacedAPart - 1) / kPlacedAPart;
constexpr size_t kParts = kButtonParts + kFactParts + kUnusedParts;

std::shared_ptr<Gdiplus::Bitmap> Picture(const wchar_t* name) { return SharedPicture(std::wstring(kPictureDir) + name); }

} // namespace

CMyPhoneDlg* g_myPhoneDlg = nullptr;

CMyPhoneDlg::CMyPhoneDlg(CAdbTool* adb, MyPhoneActions actions)
    : CDialogEx(IDD_MY_PHONE), m_adb(adb), m_actions(std::move(actions)) {
    m_boldFont = CreateFaceFont(L"MS Song", 14, {.weight = 600});
    m_plainFont = CreateFaceFont(L"MS Song", 14, {.weight = 200});
    m_factFont = CreateFaceFont(L"微软雅黑", 18, {.weight = 200});
    m_whiteBrush = ::CreateSolidBrush(RGB(255, 255, 255));
}

CMyPhoneDlg::~CMyPhoneDlg() {
    JoinCapture();
    for (HGDIOBJ o : {HGDIOBJ(m_boldFont), HGDIOBJ(m_plainFont), HGDIOBJ(m_factFont), HGDIOBJ(m_whiteBrush)})
        if (o) ::DeleteObject(o);
}

void CMyPhoneDlg::JoinCapture() {
    if (m_captureThread.joinable()) m_captureThread.join();
}

BOOL CMyPhoneDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(162)))
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    m_screenSources = {Picture(L"wz_phone_bg.png"), Picture(L"wz_phone.png"), Picture(L"wz_default_phone.jpg"),
                       Picture(L"shoujixinxi_new.png")};
    // The first picture is composed aside too: the panel often first shows
    // as a phone links. A linked phone's capture is on its way (PhoneLinked).
    ShowScreen(ProgramPhone().link.NoPhone() ? phonescreen::Screen::NoPhone : phonescreen::Screen::Fetching);
    PlaceGauges();
    // The buttons and the facts' fields are made and placed a part a message.
    ::PostMessageW(m_hWnd, WM_MYPHONE_BUILD_NEXT, 0, 0);
    return TRUE;
}

// A few buttons, then a few fields, then the controls that show nothing, a
// message each: each control costs milliseconds to make and place under Wine.
void CMyPhoneDlg::BuildNext() {
    size_t part = m_partsPlaced;
    if (part >= kParts) return;
    if (part < kButtonParts) PlaceButtons(part * kPlacedAPart);
    else if (part < kButtonParts + kFactParts) PlaceFacts((part - kButtonParts) * kPlacedAPart);
    else MakeUnusedControls((part - kButtonParts - kFactParts) * kPlacedAPart);
    if (++m_partsPlaced < kParts) {
        ::PostMessageW(m_hWnd, WM_MYPHONE_BUILD_NEXT, 0, 0);
    } else if (m_whenBuilt) {
        std::function<void()> then = std::move(m_whenBuilt);
        m_whenBuilt = nullptr;
        then();
    }
}

bool CMyPhoneDlg::Built() const { return m_partsPlaced >= kParts; }

void CMyPhoneDlg::WhenBuilt(std::function<void()> then) {
    if (!Built()) {
        m_whenBuilt = std::move(then);
        return;
    }
    m_whenBuilt = nullptr;
    if (then) then();
}

// A control as the view's template would have made it, under those made before.
HWND CMyPhoneDlg::MakeControl(int id, const wchar_t* kind, const wchar_t* text, DWORD style, int height) {
    RECT place{0, 0, 20, height};   // dialog units: the parts place what shows
    ::MapDialogRect(m_hWnd, &place);
    HWND control = ::CreateWindowExW(0, kind, text, style, 0, 0, place.right, place.bottom, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    if (!control) return nullptr;
    ::SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(SendMessage(WM_GETFONT)), FALSE);
    ::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    return control;
}

void CMyPhoneDlg::MakeUnusedControls(size_t first) {
    size_t end = std::min(first + kPlacedAPart, kUnusedCount);
    for (size_t i = first; i < end; ++i) {
        if (i >= std::size(kUnusedControls)) {
            MakeControl(IDC_MP_MEDIA_FIRST + static_cast<int>(i - std::size(kUnusedControls)), L"Button", L"",
                        kUnusedButton, 20);
            continue;
        }
        const UnusedControl& c = kUnusedControls[i];
        HWND control = MakeControl(c.id, c.kind, c.text, c.style, 10);
        if (control && c.place.width > 0)
            ::MoveWindow(control, c.place.x, c.place.y, c.place.width, c.place.height, FALSE);
    }
}

// The button strips rendered for painting too: their paints only copy them.
void CMyPhoneDlg::PrepareAhead() {
    for (const ButtonPlace& place : kButtons) PrepareRenderedPicture(Picture(place.picture));
    for (const wchar_t* name : {L"shoujixinxi_new.png", L"wz_phone_bg.png", L"wz_phone.png", L"wz_default_phone.jpg",
                                L"jindutiaobg_new.png"})
        Picture(name);
}

void CMyPhoneDlg::PlaceButtons(size_t first) {
    size_t end = std::min(first + kPlacedAPart, std::size(kButtons));
    for (size_t i = first; i < end; ++i) {
        const ButtonPlace& place = kButtons[i];
        if (!MakeControl(place.id, L"Button", place.text, place.shown ? kShownButton : kUnusedButton, 20)) continue;
        PngPhoneButton& button = m_buttons[i];
        button.SubclassDlgItem(place.id, this);
        button.MoveWindow(place.x, place.y, place.width, place.height);
        if (auto strip = Picture(place.picture)) button.ShareImage(strip);
    }
}

void CMyPhoneDlg::PlaceGauges() {
    auto track = Picture(L"jindutiaobg_new.png");
    struct { CGradientProgressCtrl* gauge; int id, x, start, textId; } gauges[] = {
        {&m_phoneGauge, IDC_MP_PHONE_GAUGE, kStoragePanel.left + kGaugeMargin, 100, IDC_MP_PHONE_TEXT},
        {&m_cardGauge, IDC_MP_CARD_GAUGE, kStoragePanel.right - kGaugeMargin - kGaugeUpper, 220, IDC_MP_CARD_TEXT},
    };
    for (auto& g : gauges) {
        g.gauge->SubclassDlgItem(g.id, this);
        g.gauge->SetFillImage(track.get());
        g.gauge->SetRange(0, kGaugeUpper);
        g.gauge->MoveWindow(g.x, 480, kGaugeUpper, 10);
        g.gauge->SetPos(g.start);
        // Wider than the bar, within its half: the line's wide spacing must
        // leave room for the free space.
        ::MoveWindow(GetDlgItem(g.textId), g.x, 495, kStorageTextWidth, 15, TRUE);
    }
    m_phoneGauge.SetFillColor(kPhoneGaugeStart);
}

void CMyPhoneDlg::PlaceFacts(size_t first) {
    size_t end = std::min(first + kPlacedAPart, std::size(kFacts));
    for (size_t i = first; i < end; ++i) {
        if (!MakeControl(kFacts[i].id, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_LEFT | ES_READONLY, 10)) continue;
        m_facts[i].SubclassDlgItem(kFacts[i].id, this);
        m_facts[i].SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_factFont), TRUE);
        m_facts[i].MoveWindow(kFacts[i].x, kFacts[i].y, kFacts[i].width, 23);
        // A fact shown before its field was placed is fitted to it now.
        std::wstring fact;
        fact.swap(m_factsShown[i]);
        if (!fact.empty()) ShowFact(i, fact);
    }
}

int CMyPhoneDlg::RefreshStorage() {
    std::optional<PhoneDeviceInfo> device = ProgramPhone().facts.Get();
    bool linked = ProgramPhone().link.Linked();   // a look for a phone that has found none is no phone
    if (!linked || !device) {
        // No phone, or its facts are on their way (or will not come): the lines say which.
        std::wstring phoneLine = !linked ? NoStorageText(StorageKind::Phone)
                                 : ProgramPhone().facts.IsUnreadable() ? kFactsUnreadableText
                                                                       : kReadingFactsText;
        ::SetDlgItemTextW(m_hWnd, IDC_MP_PHONE_TEXT, phoneLine.c_str());
        ::SetDlgItemTextW(m_hWnd, IDC_MP_CARD_TEXT, !linked ? NoStorageText(StorageKind::Card).c_str() : L"");
        m_phoneGauge.SetPos(0);
        m_cardGauge.SetPos(0);
        return 0;
    }
    struct { CGradientProgressCtrl& gauge; StorageKind kind; float total, used; int textId; } gauges[] = {
        {m_phoneGauge, StorageKind::Phone, device->romAll, device->romUse, IDC_MP_PHONE_TEXT},
        {m_cardGauge, StorageKind::Card, device->sdAll, device->sdUse, IDC_MP_CARD_TEXT},
    };
    for (auto& g : gauges) {
        if (g.total - g.used > GreenThresholdMb(g.kind)) g.gauge.SetFillColor(kGreen);
        ::SetDlgItemTextW(m_hWnd, g.textId, StorageText(g.kind, g.total, g.used).c_str());
        g.gauge.SetPos(GaugePosition(g.total, g.used, kGaugeUpper));
        g.gauge.Invalidate(false);
    }
    for (size_t i = 0; i < std::size(kFacts); ++i) ShowFact(i, (*device).*kFacts[i].fact);
    if (m_actions.phoneFactsChanged) m_actions.phoneFactsChanged();
    return 0;
}

void CMyPhoneDlg::ClearInfo() {
    for (size_t i = 0; i < std::size(kFacts); ++i) ShowFact(i, L"");
}

// A fact longer than its field ends in "…"; the whole of it shows as the field's tooltip.
// A fact already shown is left as it is: the facts are shown again at every refresh.
void CMyPhoneDlg::ShowFact(size_t index, const std::wstring& fact) {
    if (m_factsShown[index] == fact) return;
    m_factsShown[index] = fact;
    HWND field = GetDlgItem(kFacts[index].id);
    if (!field) return;   // shown once its field is made
    std::wstring shown = FitTextToControl(field, fact);
    ::SetWindowTextW(field, shown.c_str());
    SetControlTip(field, shown == fact ? L"" : fact);
}

void CMyPhoneDlg::PhoneLinked() {
    RefreshStorage();   // its facts are on their way: the lines say so, not that no phone is there
    m_screenCopy.reset();   // an earlier phone's
    if (ProgramPhone().link.OverWifi()) {
        ShowCaptureFile();   // the WiFi link's stand-in picture
        return;
    }
    ShowScreen(m_adb ? phonescreen::Screen::Fetching : phonescreen::Screen::Unreadable);
    if (CaptureRunning()) m_captureAgain = true;
    else StartCapture();
}

void CMyPhoneDlg::ShowNoPhone() {
    m_screenCopy.reset();
    m_captureAgain = false;
    ShowScreen(phonescreen::Screen::NoPhone);
}

void CMyPhoneDlg::ShowCaptureFile() {
    ShowScreen(ProgramPhone().link.NoPhone() ? phonescreen::Screen::NoPhone : phonescreen::Screen::Capture);
}

// One composition at a time; the screen wanted last is the one composed next.
void CMyPhoneDlg::ShowScreen(phonescreen::Screen screen) {
    m_screenWanted = screen;
    if (m_screenJob.Running()) {
        m_composeAgain = true;
        return;
    }
    StartComposing();
}

void CMyPhoneDlg::StartComposing() {
    m_composeAgain = false;
    phonescreen::Sources sources = m_screenSources;
    phonescreen::Screen screen = m_screenWanted;
    m_screenJob.Start(m_hWnd, WM_MYPHONE_SCREEN_READY,
                      [sources, screen] { return phonescreen::Compose(sources, screen, kScreenshotFile); });
}

void CMyPhoneDlg::OnScreenComposed() {
    std::optional<phonescreen::Picture> picture = m_screenJob.Take();
    if (!picture) return;
    if (m_composeAgain) {   // what it shows is no longer wanted
        StartComposing();
        return;
    }
    if (picture->composed) m_composed = std::move(picture->composed);
    // The capture read is the one to save; a linked phone keeps no copy of
    // another screen (a capture that could not be read leaves none).
    if (m_screenWanted == phonescreen::Screen::Capture) m_screenCopy = std::move(picture->capture);
    if (m_screenWanted == phonescreen::Screen::Capture && !m_screenCopy) m_screenWanted = phonescreen::Screen::Unreadable;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyPhoneDlg::Recapture() {
    if (!ProgramPhone().link.Linked() || !m_adb) return;
    if (ProgramPhone().link.OverWifi()) {
        CentredMessageBox(m_hWnd, kWifiCaptureText, kProductName, MB_OK);
        return;
    }
    if (CaptureRunning()) return;   // one capture at a time; its result is on its way
    StartCapture();
}

void CMyPhoneDlg::StartCapture() {
    if (!m_adb) return;
    HWND panel = m_hWnd;
    CAdbTool* adb = m_adb;
    m_captureAgain = false;
    m_captureThread = std::thread([panel, adb] {
        bool pulled = adb->Screenshot();
        ::PostMessageW(panel, WM_MYPHONE_CAPTURED, pulled ? 1 : 0, 0);
    });
}

void CMyPhoneDlg::OnCaptured(bool pulled) {
    // Its post was the worker's last deed: it needs nothing of this window
    // any more, and waiting for its thread to end could hold the window.
    if (m_captureThread.joinable()) m_captureThread.detach();
    if (m_captureAgain) {   // taken of the phone before: the linked one is captured now
        StartCapture();
        return;
    }
    RefreshStorage();
    if (ProgramPhone().link.NoPhone()) return;
    // A capture that failed leaves an earlier one of this phone on show.
    if (pulled) ShowCaptureFile();
    else if (!m_screenCopy) ShowScreen(phonescreen::Screen::Unreadable);
}

bool CMyPhoneDlg::SaveCapture(const std::wstring& path, bool tellUser) {
    bool saved = m_screenCopy && m_screenCopy->GetLastStatus() == Gdiplus::Ok && SavePng(m_screenCopy.get(), path);
    if (!saved && tellUser) CentredMessageBox(m_hWnd, kNoCaptureText, kProductName, MB_OK);
    return saved;
}

void CMyPhoneDlg::OnSaveCommand() {
    if (ProgramPhone().link.NoPhone()) return;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t path[MAX_PATH] = {};
    lstrcpynW(path, CaptureFileName(now).c_str(), MAX_PATH);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = L"图片 (*.png)\0*.png\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"png";
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (::GetSaveFileNameW(&dialog)) SaveCapture(path);
}

void CMyPhoneDlg::OpenAppPage(bool installed) {
    if (m_actions.clearNavHighlight) m_actions.clearNavHighlight(installed ? 9 : 10);
    if (ProgramPhone().link.NoPhone()) {
        if (m_actions.showConnectionGuide) m_actions.showConnectionGuide();
        return;
    }
    auto& show = installed ? m_actions.showInstalledApps : m_actions.showUpdatableApps;
    if (show) show();
}

void CMyPhoneDlg::OnCommand(int id) {
    auto run = [](const std::function<void()>& action) { if (action) action(); };
    switch (id) {
    case IDC_MP_APP_MANAGEMENT: OpenAppPage(true); break;
    case IDC_MP_UPDATABLE_APPS: OpenAppPage(false); break;
    case IDC_MP_SAVE_CAPTURE: OnSaveCommand(); break;
    case IDC_MP_RECAPTURE: Recapture(); break;
    case IDC_MP_ONLINE_GAMES: run(m_actions.showOnlineGames); break;
    case IDC_MP_SINGLE_PLAYER: run(m_actions.showSinglePlayerGames); break;
    case IDC_MP_GIFT_PACKS: run(m_actions.showGiftPacks); break;
    // Switched off in the panel (hidden or disabled), working when reached.
    case IDC_MP_CONNECT:
        if (ProgramPhone().link.NoPhone()) run(m_actions.showConnectionGuide);
        else if (m_actions.showPhoneView) m_actions.showPhoneView(kViewConnect);
        break;
    case IDC_MP_SOFTWARE:
    case IDC_MP_THEMES:
        if (m_actions.showPhoneView) m_actions.showPhoneView(kViewStoreLinks);
        break;
    default:
        if (id >= IDC_MP_MEDIA_FIRST && id <= IDC_MP_MEDIA_LAST) OpenMediaLink(id);
        break;   // the spare buttons do nothing
    }
}

void CMyPhoneDlg::OpenMediaLink(int id) {
    if (ProgramPhone().link.NoPhone()) {
        if (m_actions.showConnectionGuide) m_actions.showConnectionGuide();
        return;
    }
    int command = kMediaLinkCommands[id - IDC_MP_MEDIA_FIRST];
    // The messages and contacts open a window of their own; the other pages
    // show in the page host (3007 shows the page host alone).
    if (command == 0) {
        if (m_actions.showPhoneView) m_actions.showPhoneView(kViewPageHost);
    } else if (command != IDC_MOBILE_SMS && command != IDC_MOBILE_CONTACTS && m_actions.showPhoneManager) {
        m_actions.showPhoneManager();
    }
    if (CMobileDlg* manager = CMobileDlg::Instance(0); manager && command != 0)
        ::SendMessageW(manager->m_hWnd, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

void CMyPhoneDlg::Paint(HDC dc) {
    // The composition has rendered its picture: a paint only copies the part it shows.
    if (m_composed) {
        PaintPicture(dc, m_composed, phonescreen::kPanelWidth, phonescreen::kPanelHeight);
    } else {   // until the first composition is in: the page's own colour
        RECT page{0, 0, phonescreen::kPanelWidth, phonescreen::kPanelHeight};
        HBRUSH light = ::CreateSolidBrush(kPageColour);
        ::FillRect(dc, &page, light);
        ::DeleteObject(light);
    }
}

HBRUSH CMyPhoneDlg::OnCtlColor(HDC dc, HWND control) {
    ::SetBkMode(dc, TRANSPARENT);
    switch (::GetDlgCtrlID(control)) {
    case IDC_MP_TITLE:
        ::SetTextColor(dc, RGB(183, 52, 0));
        ::SelectObject(dc, m_boldFont);
        break;
    case IDC_MP_NOTE:
    case IDC_MP_NOTE2: ::SetTextColor(dc, RGB(232, 131, 62)); break;
    case IDC_MP_PHONE_TEXT:
    case IDC_MP_CARD_TEXT: ::SetTextColor(dc, RGB(99, 99, 99)); break;
    case IDC_MP_SMALL_NOTE: ::SelectObject(dc, m_plainFont); break;
    default: return nullptr;
    }
    return m_whiteBrush;
}

int CMyPhoneDlg::GaugePos(int id) const { return (id == IDC_MP_PHONE_GAUGE ? m_phoneGauge : m_cardGauge).GetPos(); }

COLORREF CMyPhoneDlg::GaugeColor(int id) const {
    return (id == IDC_MP_PHONE_GAUGE ? m_phoneGauge : m_cardGauge).FillColor();
}

std::wstring CMyPhoneDlg::Text(int id) const {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(m_hWnd, id, text, 256);
    return text;
}

LRESULT CMyPhoneDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT painted = 0;
    if (HandleSelfPaint(m_hWnd, msg, wParam, [this](HDC dc) { Paint(dc); }, &painted)) return painted;
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
        break;
    case WM_MYPHONE_CAPTURED:
        OnCaptured(wParam != 0);
        return 0;
    case WM_MYPHONE_SCREEN_READY:
        OnScreenComposed();
        return 0;
    case WM_MYPHONE_BUILD_NEXT:
        BuildNext();
        return 0;
    case WM_MYPHONE_LINKED:
        if (ProgramPhone().link.Linked()) PhoneLinked();   // not when the link ended meanwhile
        return 0;
    case WM_DESTROY:
        JoinCapture();   // the worker posts to this window: it ends first
        break;
    }
    return CDialogEx::WindowProc(msg, wParam, lParam);
}
