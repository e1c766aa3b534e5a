/*
 * Shows one skin view as a borderless popup window whose look is drawn entirely from a SkinTheme
 * and whose behaviour runs handler statements through the supplied Actions. Create registers the
 * class, places and opens the window, picks an icon and adds the tray icons; WindowProc then
 * routes every message to Handle, which tracks the hovered and pressed buttons, runs one-shot
 * timers and dispatches tray clicks. Painting fills the key colour, draws the nine-part frame and
 * then the elements in order, so later elements cover earlier ones. The theme and view are held by
 * reference and must outlive the window.
 */
#include "SkinWindow.h"

#include "FaceFont.h"

#include <shlobj.h>

namespace {

const wchar_t kClassName[] = L"SkinKitWindow";
constexpr UINT kTrayMessage = WM_APP + 1;

// The icon of about the asked size from the bytes of an .ico file; null when they are no icon.
HICON IconFromIco(const std::string& bytes, int size) {
    // Reads n bytes at offset as a little-endian unsigned number, as the .ico header stores them.
    auto at = [&](size_t offset, size_t n) -> uint32_t {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
        return v;
    };
    // An .ico header is six bytes, and the field at offset 2 must be 1 for an icon.
    if (bytes.size() < 6 || at(2, 2) != 1) return nullptr;
    size_t count = at(4, 2), best = SIZE_MAX;
    int bestDistance = INT_MAX;
    // Each directory entry is 16 bytes after the header; the loop also stops at entries the data
    // is too short to hold.
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        int w = static_cast<unsigned char>(bytes[6 + 16 * i]);
        // A stored width of 0 means 256. For size 16 and entries 32 and 16, distances are 16 and
        // 0, so the second wins; on a tie the earlier entry stays.
        int distance = abs((w ? w : 256) - size);
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    if (best == SIZE_MAX) return nullptr;
    // Within the entry, the image's byte length sits at offset 8 and its position in the file at
    // offset 12.
    size_t length = at(6 + 16 * best + 8, 4), offset = at(6 + 16 * best + 12, 4);
    // Rejects an image that would reach past the end of the bytes; written as a subtraction so the
    // sum cannot overflow.
    if (offset >= bytes.size() || length > bytes.size() - offset) return nullptr;
    return CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data() + offset)),
                                    static_cast<DWORD>(length), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Depth-first search through the element tree; the first element with the id wins, a parent before
// its children.
SkinElement* FindIn(std::vector<std::unique_ptr<SkinElement>>& elements, const std::wstring& id) {
    for (auto& e : elements) {
        if (e->id == id) return e.get();
        if (SkinElement* found = FindIn(e->children, id)) return found;
    }
    return nullptr;
}

// The topmost visible button at the point (later elements are drawn over earlier ones).
SkinElement* ButtonIn(std::vector<std::unique_ptr<SkinElement>>& elements, POINT p) {
    // Walks backwards so the last-drawn element is tested first, and a hidden element hides its
    // whole subtree from hit testing.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        SkinElement* e = it->get();
        if (!e->visible) continue;
        if (SkinElement* inner = ButtonIn(e->children, p)) return inner;
        if (e->kind == ElementKind::Button && Inside(e->rect, p)) return e;
    }
    return nullptr;
}

}  // namespace

SkinWindow::SkinWindow(SkinTheme& theme, SkinView& view, Actions actions)
    : m_theme(theme), m_view(view), m_actions(std::move(actions)), m_text(view.windowText) {
    // One shown flag and one list of notify codes per tray, indexed like m_theme.trays; that
    // vector must not change size afterwards.
    m_trayShown.assign(m_theme.trays.size(), false);
    m_trayCodes.assign(m_theme.trays.size(), {});
}

SkinWindow::~SkinWindow() {
    // Destroying here still sends WM_DESTROY to this object, which removes the tray icons and
    // timers.
    if (m_hwnd) DestroyWindow(m_hwnd);
    for (auto& [id, font] : m_fonts) DeleteObject(font);
    if (m_icon) DestroyIcon(m_icon);
}

bool SkinWindow::Create(std::wstring* error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {sizeof wc};
    // The class is registered only once per process and shared by every SkinWindow.
    if (!GetClassInfoExW(instance, kClassName, &wc)) {
        wc = {sizeof wc};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    }
    int x = m_view.left, y = m_view.top;
    // Centring ignores left and top: a 400-wide view in a work area from 0 to 1920 gets x = (1920
    // - 400) / 2 = 760.
    if (m_view.center) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - m_view.width) / 2;
        y = work.top + (work.bottom - work.top - m_view.height) / 2;
    }
    // The window is layered only when a key colour is given; that colour is what Paint fills the
    // background with, so those pixels turn transparent.
    DWORD exStyle = WS_EX_APPWINDOW | (m_view.layered && m_view.hasKeyColor ? WS_EX_LAYERED : 0);
    // Passing this lets WindowProc attach the object on WM_NCCREATE, before CreateWindowExW
    // returns.
    m_hwnd = CreateWindowExW(exStyle, kClassName, m_text.c_str(), WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, x, y,
                            m_view.width, m_view.height, nullptr, nullptr, instance, this);
    if (!m_hwnd) {
        *error = L"the window cannot be created";
        return false;
    }
    if (exStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(m_hwnd, m_view.keyColor, 255, LWA_COLORKEY);
    // The first tray whose icon id is among the theme's icons supplies the one 16-pixel icon used
    // for the window and every tray.
    for (const SkinTray& tray : m_theme.trays) {
        auto it = m_theme.icons.find(tray.icon);
        if (it != m_theme.icons.end() && !m_icon) m_icon = IconFromIco(it->second, 16);
    }
    if (m_icon) {
        SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    }
    // Needs m_hwnd, so trays can only be shown after the window exists.
    for (SkinTray& tray : m_theme.trays)
        if (tray.visible) SetTrayVisible(tray, true);
    if (m_view.visible) Show(false, false);
    return true;
}

SkinElement* SkinWindow::Find(const std::wstring& id) { return FindIn(m_view.children, id); }

void SkinWindow::Show(bool activate, bool restore) {
    if (!m_hwnd) return;
    // A minimized window is restored rather than merely shown.
    ShowWindow(m_hwnd, IsIconic(m_hwnd) || restore ? SW_RESTORE : SW_SHOW);
    if (activate) SetForegroundWindow(m_hwnd);
}

void SkinWindow::Hide() { if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE); }
void SkinWindow::Minimize() { if (m_hwnd) ShowWindow(m_hwnd, SW_MINIMIZE); }

void SkinWindow::BringToTop() {
    if (!m_hwnd) return;
    BringWindowToTop(m_hwnd);
    SetForegroundWindow(m_hwnd);
}

bool SkinWindow::Visible() const { return m_hwnd && IsWindowVisible(m_hwnd); }
bool SkinWindow::Minimized() const { return m_hwnd && IsIconic(m_hwnd); }

void SkinWindow::SetText(const std::wstring& text) {
    m_text = text;
    if (m_hwnd) SetWindowTextW(m_hwnd, text.c_str());
}

std::wstring SkinWindow::Text() const { return m_text; }

std::wstring SkinWindow::FolderDialog(const std::wstring& title) {
    BROWSEINFOW info = {};
    info.hwndOwner = m_hwnd;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Empty when the dialog is cancelled or the choice has no file-system path.
    if (!chosen) return L"";
    wchar_t path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    return ok ? path : L"";
}

void SkinWindow::SetTimeout(const std::wstring& statement, UINT milliseconds) {
    if (!m_hwnd) return;
    // Each timeout gets a fresh id, so several can be pending at once; it fires once (see
    // WM_TIMER).
    UINT_PTR id = m_nextTimer++;
    m_timers[id] = statement;
    SetTimer(m_hwnd, id, milliseconds, nullptr);
}

bool SkinWindow::TrackMenu(const std::wstring& menuId, int x, int y) {
    for (const SkinMenu& menu : m_theme.menus) {
        if (menu.id != menuId) continue;
        HMENU popup = CreatePopupMenu();
        for (size_t i = 0; i < menu.items.size(); ++i)
            AppendMenuW(popup, MF_STRING, i + 1, menu.items[i].text.c_str());
        // The window must be in front, or the menu stays open after a click elsewhere.
        SetForegroundWindow(m_hwnd);
        UINT chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, m_hwnd, nullptr);
        // Pairs with SetForegroundWindow above so the window processes a message once the menu has
        // closed.
        PostMessageW(m_hwnd, WM_NULL, 0, 0);
        DestroyMenu(popup);
        if (chosen >= 1 && chosen <= menu.items.size()) m_actions.run(HandlerCode(menu.items[chosen - 1].handler));
        return true;
    }
    return false;
}

// Works only for a reference into m_theme.trays itself; a copy would give a wrong index.
int SkinWindow::TrayIndex(const SkinTray& tray) const { return static_cast<int>(&tray - m_theme.trays.data()); }

void SkinWindow::TrayIcon(SkinTray& tray, DWORD message, UINT flags) {
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;   // the form XP knows
    data.hWnd = m_hwnd;
    // The tray id is the index plus one; the tray message handler subtracts it again.
    data.uID = TrayIndex(tray) + 1;
    data.uFlags = flags | NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = m_icon ? m_icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    lstrcpynW(data.szTip, tray.tip.c_str(), ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(message, &data);
}

void SkinWindow::SetTrayVisible(SkinTray& tray, bool visible) {
    int i = TrayIndex(tray);
    // Skips repeated adds or deletes; before Create nothing happens and tray.visible stays as it
    // was.
    if (!m_hwnd || m_trayShown[i] == visible) return;
    TrayIcon(tray, visible ? NIM_ADD : NIM_DELETE, 0);
    m_trayShown[i] = visible;
    tray.visible = visible;
}

void SkinWindow::SetTrayTip(SkinTray& tray, const std::wstring& tip) {
    tray.tip = tip;
    if (m_hwnd && m_trayShown[TrayIndex(tray)]) TrayIcon(tray, NIM_MODIFY, 0);
}

void SkinWindow::RegisterTrayNotify(SkinTray& tray, int code) { m_trayCodes[TrayIndex(tray)].push_back(code); }

void SkinWindow::ShowTrayInfo(SkinTray& tray, const std::wstring& title, const std::wstring& text, UINT timeout,
                              int type) {
    if (!m_hwnd || !m_trayShown[TrayIndex(tray)]) return;
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = m_hwnd;
    data.uID = TrayIndex(tray) + 1;
    data.uFlags = NIF_INFO;
    lstrcpynW(data.szInfo, text.c_str(), ARRAYSIZE(data.szInfo));
    lstrcpynW(data.szInfoTitle, title.c_str(), ARRAYSIZE(data.szInfoTitle));
    data.uTimeout = timeout;
    // Types 0 to 3 are passed through as the shell's none, info, warning and error flags; anything
    // else becomes none.
    data.dwInfoFlags = type >= 0 && type <= 3 ? type : NIIF_NONE;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

bool SkinWindow::Click(const std::wstring& id) {
    SkinElement* e = Find(id);
    // Hidden or non-button elements cannot be clicked from a script either.
    if (!e || e->kind != ElementKind::Button || !e->visible) return false;
    m_actions.run(HandlerCode(e->handler));
    return true;
}

SkinElement* SkinWindow::ButtonAt(POINT p) { return ButtonIn(m_view.children, p); }

LRESULT CALLBACK SkinWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages before WM_NCCREATE find no object and go to DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<SkinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hwnd = hwnd;
    }
    auto* self = reinterpret_cast<SkinWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT SkinWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCHITTEST: {
        // Screen coordinates are signed, since monitors left of or above the primary have negative
        // positions.
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ScreenToClient(m_hwnd, &p);
        // Everything but a button drags the window.
        return ButtonAt(p) ? HTCLIENT : HTCAPTION;
    }
    case WM_MOUSEMOVE: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        SkinElement* over = ButtonAt(p);
        if (over != m_hover) {
            m_hover = over;
            Refresh();
        }
        // Asks for one WM_MOUSELEAVE; it must be asked again after each leave, hence the flag.
        if (!m_tracking) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hwnd, 0};
            m_tracking = TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        m_tracking = false;
        m_hover = nullptr;
        Refresh();
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        m_pressed = ButtonAt(p);
        // Capture makes the release arrive even when it happens outside the window.
        if (m_pressed) SetCapture(m_hwnd);
        Refresh();
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        // A click counts only when the release is over the same button that was pressed.
        SkinElement* clicked = m_pressed && m_pressed == ButtonAt(p) ? m_pressed : nullptr;
        m_pressed = nullptr;
        if (GetCapture() == m_hwnd) ReleaseCapture();
        Refresh();
        if (clicked) m_actions.run(HandlerCode(clicked->handler));
        return 0;
    }
    case WM_TIMER: {
        auto it = m_timers.find(wp);
        // Unknown timer ids are left to the default handling.
        if (it == m_timers.end()) break;
        KillTimer(m_hwnd, wp);
        // Copied and erased before running, so the timer is one-shot and the statement can set new
        // timeouts without meeting a stale entry.
        std::wstring statement = it->second;
        m_timers.erase(it);
        m_actions.run(statement);
        return 0;
    }
    case kTrayMessage: {
        // A wp of 0 wraps to a huge index and is rejected below.
        size_t i = wp - 1;
        if (i >= m_theme.trays.size()) return 0;
        // Only right and left button releases are mapped; the script hears a code only if it
        // registered it for that tray.
        int code = lp == WM_RBUTTONUP ? kTrayRightButton : lp == WM_LBUTTONUP ? kTrayClick : 0;
        bool registered = false;
        for (int c : m_trayCodes[i]) registered |= c == code;
        if (code && registered) {
            POINT p;
            GetCursorPos(&p);
            m_actions.trayNotify(m_theme.trays[i], code, p.x, p.y);
        }
        return 0;
    }
    case WM_CLOSE: {
        // With no onClose statement the window is hidden, not destroyed; DefWindowProcW is not
        // reached either way.
        std::wstring code = HandlerCode(m_view.onClose);
        if (code.empty()) Hide();
        else m_actions.run(code);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint covers the whole client area from a memory bitmap, so erasing first would only
        // flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hwnd, &ps);
        Paint(dc);
        EndPaint(m_hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        // Done here while m_hwnd is still valid, since the tray icons and timers are tied to it.
        for (SkinTray& tray : m_theme.trays) SetTrayVisible(tray, false);
        for (auto& [id, statement] : m_timers) KillTimer(m_hwnd, id);
        m_timers.clear();
        break;
    case WM_NCDESTROY:
        // Detaches the object, so the destructor does not destroy the window a second time.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        break;
    }
    return DefWindowProcW(m_hwnd, msg, wp, lp);
}

HFONT SkinWindow::Font(const std::wstring& id) {
    auto cached = m_fonts.find(id);
    // Fonts are made once per id and freed in the destructor.
    if (cached != m_fonts.end()) return cached->second;
    SkinFont wanted;
    auto it = m_theme.fonts.find(id);
    // An unknown id keeps the SkinFont defaults: a 12-pixel character height in the fixed default
    // face.
    if (it != m_theme.fonts.end()) wanted = it->second;
    // The negative height asks for a character height rather than a cell height.
    HFONT font = CreateFaceFont(wanted.face.empty() ? L"宋体" : wanted.face.c_str(), -wanted.size,
                                {.weight = wanted.bold ? FW_BOLD : FW_NORMAL, .underline = wanted.underline,
                                 .quality = ANTIALIASED_QUALITY});
    m_fonts[id] = font;
    return font;
}

void SkinWindow::DrawPicture(Gdiplus::Graphics& g, const SkinImage& image, const RECT& r, int clipWidth) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || !image.bitmap) return;
    // A clipWidth of zero or more draws only that many left pixels; a negative one draws the whole
    // picture.
    if (clipWidth >= 0) {
        // Only the left part of a bar, the picture's own left part at the same scale.
        if (clipWidth == 0) return;
        // For a 100-pixel part in a 200-pixel rectangle and clipWidth 50, scale is 0.5 and 25
        // source pixels are drawn.
        double scale = static_cast<double>(image.part.Width) / w;
        g.DrawImage(image.bitmap.get(), Gdiplus::Rect(r.left, r.top, clipWidth, h), image.part.X, image.part.Y,
                    static_cast<int>(clipWidth * scale + 0.5), image.part.Height, Gdiplus::UnitPixel);
        return;
    }
    g.DrawImage(image.bitmap.get(), Gdiplus::Rect(r.left, r.top, w, h), image.part.X, image.part.Y, image.part.Width,
                image.part.Height, Gdiplus::UnitPixel);
}

void SkinWindow::DrawFrame(Gdiplus::Graphics& g) {
    const SkinImage* parts[9];
    for (int i = 0; i < 9; ++i) parts[i] = m_theme.Image(m_view.frame[i]);
    int W = m_view.width, H = m_view.height;
    // Without a centre piece the frame is a plain solid fill.
    if (!parts[4]) {
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, 43, 108, 184));
        g.FillRectangle(&fill, 0, 0, W, H);
        return;
    }
    // Corner sizes come only from the top-left and bottom-right pieces; with W 300, l 10 and r 12
    // the columns are 0, 10, 288 and 300.
    int l = parts[0] ? parts[0]->part.Width : 0, t = parts[0] ? parts[0]->part.Height : 0;
    int r = parts[8] ? parts[8]->part.Width : 0, b = parts[8] ? parts[8]->part.Height : 0;
    int xs[4] = {0, l, W - r, W}, ys[4] = {0, t, H - b, H};
    // A picture stretched upright leaves its first row clear, and the key
    // colour would show through as a line: the middle band reaches a row
    // into the top and bottom bands, which are drawn over it.
    for (int i : {3, 4, 5, 0, 1, 2, 6, 7, 8}) {
        // i / 3 picks the band and i % 3 the column; only the middle band grows by one row at each
        // side.
        int top = ys[i / 3] - (i / 3 == 1 && t > 0 ? 1 : 0), bottom = ys[i / 3 + 1] + (i / 3 == 1 && b > 0 ? 1 : 0);
        if (parts[i]) DrawPicture(g, *parts[i], {xs[i % 3], top, xs[i % 3 + 1], bottom});
    }
}

void SkinWindow::DrawElements(Gdiplus::Graphics& g, HDC dc, const std::vector<std::unique_ptr<SkinElement>>& elements) {
    for (const auto& e : elements) {
        if (!e->visible) continue;
        switch (e->kind) {
        case ElementKind::Subview:
            DrawElements(g, dc, e->children);
            break;
        case ElementKind::Button: {
            const wchar_t* state =
                e.get() == m_pressed && e.get() == m_hover ? L"_down" : e.get() == m_hover ? L"_over" : L"_normal";
            const SkinImage* image = m_theme.Image(e->image + state);
            // Falls back to the plain picture when the theme has no state picture.
            if (!image) image = m_theme.Image(e->image);
            if (image) DrawPicture(g, *image, e->rect);
            break;
        }
        case ElementKind::Progress: {
            if (const SkinImage* back = m_theme.Image(e->background)) DrawPicture(g, *back, e->rect);
            int width = e->rect.right - e->rect.left;
            // Computed in 64 bits; width 200, min 0, max 100 and value 25 fill 50 pixels.
            int filled = static_cast<int>(static_cast<long long>(width) * (e->value - e->min) / (e->max - e->min));
            if (const SkinImage* bar = m_theme.Image(e->bar)) DrawPicture(g, *bar, e->rect, filled);
            break;
        }
        case ElementKind::Static: {
            if (const SkinImage* image = m_theme.Image(e->image)) DrawPicture(g, *image, e->rect);
            if (e->text.empty()) break;
            // Flushes pending GDI+ drawing so the GDI text lands on top of the picture.
            g.Flush(Gdiplus::FlushIntentionSync);
            HGDIOBJ old = SelectObject(dc, Font(e->font));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, e->color);
            RECT r = e->rect;
            DrawTextW(dc, e->text.c_str(), static_cast<int>(e->text.size()), &r,
                      e->align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            SelectObject(dc, old);
            break;
        }
        case ElementKind::Object:
            break;
        }
    }
}

void SkinWindow::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hwnd, &client);
    HDC memory = CreateCompatibleDC(dc);
    // Drawing goes into a memory bitmap copied out in one step, so the window never shows half a
    // frame.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        Gdiplus::Graphics g(memory);
        // Whole pixels only: a blended edge would mix the key colour into the frame.
        g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        // The key colour is laid down first, so any pixel no picture covers stays transparent.
        Gdiplus::SolidBrush key(Gdiplus::Color(255, GetRValue(m_view.keyColor), GetGValue(m_view.keyColor),
                                               GetBValue(m_view.keyColor)));
        g.FillRectangle(&key, 0, 0, client.right, client.bottom);
        DrawFrame(g);
        DrawElements(g, memory, m_view.children);
        g.Flush(Gdiplus::FlushIntentionSync);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
