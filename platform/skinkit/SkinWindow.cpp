#include "SkinWindow.h"

#include "FaceFont.h"

#include <shlobj.h>

namespace {

const wchar_t kClassName[] = L"SkinKitWindow";
constexpr UINT kTrayMessage = WM_APP + 1;

// The icon of about the asked size from the bytes of an .ico file; null when they are no icon.
HICON IconFromIco(const std::string& bytes, int size) {
    auto at = [&](size_t offset, size_t n) -> uint32_t {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
        return v;
    };
    if (bytes.size() < 6 || at(2, 2) != 1) return nullptr;
    size_t count = at(4, 2), best = SIZE_MAX;
    int bestDistance = INT_MAX;
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        int w = static_cast<unsigned char>(bytes[6 + 16 * i]);
        int distance = abs((w ? w : 256) - size);
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    if (best == SIZE_MAX) return nullptr;
    size_t length = at(6 + 16 * best + 8, 4), offset = at(6 + 16 * best + 12, 4);
    if (offset >= bytes.size() || length > bytes.size() - offset) return nullptr;
    return CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data() + offset)),
                                    static_cast<DWORD>(length), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

SkinElement* FindIn(std::vector<std::unique_ptr<SkinElement>>& elements, const std::wstring& id) {
    for (auto& e : elements) {
        if (e->id == id) return e.get();
        if (SkinElement* found = FindIn(e->children, id)) return found;
    }
    return nullptr;
}

// The topmost visible button at the point (later elements are drawn over earlier ones).
SkinElement* ButtonIn(std::vector<std::unique_ptr<SkinElement>>& elements, POINT p) {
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
    : theme_(theme), view_(view), actions_(std::move(actions)), text_(view.windowText) {
    trayShown_.assign(theme_.trays.size(), false);
    trayCodes_.assign(theme_.trays.size(), {});
}

SkinWindow::~SkinWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    for (auto& [id, font] : fonts_) DeleteObject(font);
    if (icon_) DestroyIcon(icon_);
}

bool SkinWindow::Create(std::wstring* error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {sizeof wc};
    if (!GetClassInfoExW(instance, kClassName, &wc)) {
        wc = {sizeof wc};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    }
    int x = view_.left, y = view_.top;
    if (view_.center) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - view_.width) / 2;
        y = work.top + (work.bottom - work.top - view_.height) / 2;
    }
    DWORD exStyle = WS_EX_APPWINDOW | (view_.layered && view_.hasKeyColor ? WS_EX_LAYERED : 0);
    hwnd_ = CreateWindowExW(exStyle, kClassName, text_.c_str(), WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, x, y,
                            view_.width, view_.height, nullptr, nullptr, instance, this);
    if (!hwnd_) {
        *error = L"the window cannot be created";
        return false;
    }
    if (exStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(hwnd_, view_.keyColor, 255, LWA_COLORKEY);
    for (const SkinTray& tray : theme_.trays) {
        auto it = theme_.icons.find(tray.icon);
        if (it != theme_.icons.end() && !icon_) icon_ = IconFromIco(it->second, 16);
    }
    if (icon_) {
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    }
    for (SkinTray& tray : theme_.trays)
        if (tray.visible) SetTrayVisible(tray, true);
    if (view_.visible) Show(false, false);
    return true;
}

SkinElement* SkinWindow::Find(const std::wstring& id) { return FindIn(view_.children, id); }

void SkinWindow::Show(bool activate, bool restore) {
    if (!hwnd_) return;
    ShowWindow(hwnd_, IsIconic(hwnd_) || restore ? SW_RESTORE : SW_SHOW);
    if (activate) SetForegroundWindow(hwnd_);
}

void SkinWindow::Hide() { if (hwnd_) ShowWindow(hwnd_, SW_HIDE); }
void SkinWindow::Minimize() { if (hwnd_) ShowWindow(hwnd_, SW_MINIMIZE); }

void SkinWindow::BringToTop() {
    if (!hwnd_) return;
    BringWindowToTop(hwnd_);
    SetForegroundWindow(hwnd_);
}

bool SkinWindow::Visible() const { return hwnd_ && IsWindowVisible(hwnd_); }
bool SkinWindow::Minimized() const { return hwnd_ && IsIconic(hwnd_); }

void SkinWindow::SetText(const std::wstring& text) {
    text_ = text;
    if (hwnd_) SetWindowTextW(hwnd_, text.c_str());
}

std::wstring SkinWindow::Text() const { return text_; }

std::wstring SkinWindow::FolderDialog(const std::wstring& title) {
    BROWSEINFOW info = {};
    info.hwndOwner = hwnd_;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return L"";
    wchar_t path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    return ok ? path : L"";
}

void SkinWindow::SetTimeout(const std::wstring& statement, UINT milliseconds) {
    if (!hwnd_) return;
    UINT_PTR id = nextTimer_++;
    timers_[id] = statement;
    SetTimer(hwnd_, id, milliseconds, nullptr);
}

bool SkinWindow::TrackMenu(const std::wstring& menuId, int x, int y) {
    for (const SkinMenu& menu : theme_.menus) {
        if (menu.id != menuId) continue;
        HMENU popup = CreatePopupMenu();
        for (size_t i = 0; i < menu.items.size(); ++i)
            AppendMenuW(popup, MF_STRING, i + 1, menu.items[i].text.c_str());
        // The window must be in front, or the menu stays open after a click elsewhere.
        SetForegroundWindow(hwnd_);
        UINT chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, hwnd_, nullptr);
        PostMessageW(hwnd_, WM_NULL, 0, 0);
        DestroyMenu(popup);
        if (chosen >= 1 && chosen <= menu.items.size()) actions_.run(HandlerCode(menu.items[chosen - 1].handler));
        return true;
    }
    return false;
}

int SkinWindow::TrayIndex(const SkinTray& tray) const { return static_cast<int>(&tray - theme_.trays.data()); }

void SkinWindow::TrayIcon(SkinTray& tray, DWORD message, UINT flags) {
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;   // the form XP knows
    data.hWnd = hwnd_;
    data.uID = TrayIndex(tray) + 1;
    data.uFlags = flags | NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_ ? icon_ : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    lstrcpynW(data.szTip, tray.tip.c_str(), ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(message, &data);
}

void SkinWindow::SetTrayVisible(SkinTray& tray, bool visible) {
    int i = TrayIndex(tray);
    if (!hwnd_ || trayShown_[i] == visible) return;
    TrayIcon(tray, visible ? NIM_ADD : NIM_DELETE, 0);
    trayShown_[i] = visible;
    tray.visible = visible;
}

void SkinWindow::SetTrayTip(SkinTray& tray, const std::wstring& tip) {
    tray.tip = tip;
    if (hwnd_ && trayShown_[TrayIndex(tray)]) TrayIcon(tray, NIM_MODIFY, 0);
}

void SkinWindow::RegisterTrayNotify(SkinTray& tray, int code) { trayCodes_[TrayIndex(tray)].push_back(code); }

void SkinWindow::ShowTrayInfo(SkinTray& tray, const std::wstring& title, const std::wstring& text, UINT timeout,
                              int type) {
    if (!hwnd_ || !trayShown_[TrayIndex(tray)]) return;
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = hwnd_;
    data.uID = TrayIndex(tray) + 1;
    data.uFlags = NIF_INFO;
    lstrcpynW(data.szInfo, text.c_str(), ARRAYSIZE(data.szInfo));
    lstrcpynW(data.szInfoTitle, title.c_str(), ARRAYSIZE(data.szInfoTitle));
    data.uTimeout = timeout;
    data.dwInfoFlags = type >= 0 && type <= 3 ? type : NIIF_NONE;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

bool SkinWindow::Click(const std::wstring& id) {
    SkinElement* e = Find(id);
    if (!e || e->kind != ElementKind::Button || !e->visible) return false;
    actions_.run(HandlerCode(e->handler));
    return true;
}

SkinElement* SkinWindow::ButtonAt(POINT p) { return ButtonIn(view_.children, p); }

LRESULT CALLBACK SkinWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<SkinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<SkinWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT SkinWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCHITTEST: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ScreenToClient(hwnd_, &p);
        // Everything but a button drags the window.
        return ButtonAt(p) ? HTCLIENT : HTCAPTION;
    }
    case WM_MOUSEMOVE: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        SkinElement* over = ButtonAt(p);
        if (over != hover_) {
            hover_ = over;
            Refresh();
        }
        if (!tracking_) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        hover_ = nullptr;
        Refresh();
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        pressed_ = ButtonAt(p);
        if (pressed_) SetCapture(hwnd_);
        Refresh();
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        SkinElement* clicked = pressed_ && pressed_ == ButtonAt(p) ? pressed_ : nullptr;
        pressed_ = nullptr;
        if (GetCapture() == hwnd_) ReleaseCapture();
        Refresh();
        if (clicked) actions_.run(HandlerCode(clicked->handler));
        return 0;
    }
    case WM_TIMER: {
        auto it = timers_.find(wp);
        if (it == timers_.end()) break;
        KillTimer(hwnd_, wp);
        std::wstring statement = it->second;
        timers_.erase(it);
        actions_.run(statement);
        return 0;
    }
    case kTrayMessage: {
        size_t i = wp - 1;
        if (i >= theme_.trays.size()) return 0;
        int code = lp == WM_RBUTTONUP ? kTrayRightButton : lp == WM_LBUTTONUP ? kTrayClick : 0;
        bool registered = false;
        for (int c : trayCodes_[i]) registered |= c == code;
        if (code && registered) {
            POINT p;
            GetCursorPos(&p);
            actions_.trayNotify(theme_.trays[i], code, p.x, p.y);
        }
        return 0;
    }
    case WM_CLOSE: {
        std::wstring code = HandlerCode(view_.onClose);
        if (code.empty()) Hide();
        else actions_.run(code);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        Paint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_DESTROY:
        for (SkinTray& tray : theme_.trays) SetTrayVisible(tray, false);
        for (auto& [id, statement] : timers_) KillTimer(hwnd_, id);
        timers_.clear();
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

HFONT SkinWindow::Font(const std::wstring& id) {
    auto cached = fonts_.find(id);
    if (cached != fonts_.end()) return cached->second;
    SkinFont wanted;
    auto it = theme_.fonts.find(id);
    if (it != theme_.fonts.end()) wanted = it->second;
    HFONT font = CreateFaceFont(wanted.face.empty() ? L"宋体" : wanted.face.c_str(), -wanted.size,
                                {.weight = wanted.bold ? FW_BOLD : FW_NORMAL, .underline = wanted.underline,
                                 .quality = ANTIALIASED_QUALITY});
    fonts_[id] = font;
    return font;
}

void SkinWindow::DrawPicture(Gdiplus::Graphics& g, const SkinImage& image, const RECT& r, int clipWidth) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || !image.bitmap) return;
    if (clipWidth >= 0) {
        // Only the left part of a bar, the picture's own left part at the same scale.
        if (clipWidth == 0) return;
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
    for (int i = 0; i < 9; ++i) parts[i] = theme_.Image(view_.frame[i]);
    int W = view_.width, H = view_.height;
    if (!parts[4]) {
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, 43, 108, 184));
        g.FillRectangle(&fill, 0, 0, W, H);
        return;
    }
    int l = parts[0] ? parts[0]->part.Width : 0, t = parts[0] ? parts[0]->part.Height : 0;
    int r = parts[8] ? parts[8]->part.Width : 0, b = parts[8] ? parts[8]->part.Height : 0;
    int xs[4] = {0, l, W - r, W}, ys[4] = {0, t, H - b, H};
    for (int i = 0; i < 9; ++i)
        if (parts[i]) DrawPicture(g, *parts[i], {xs[i % 3], ys[i / 3], xs[i % 3 + 1], ys[i / 3 + 1]});
}

void SkinWindow::DrawElements(Gdiplus::Graphics& g, HDC dc, const std::vector<std::unique_ptr<SkinElement>>& elements) {
    for (const auto& e : elements) {
        if (!e->visible) continue;
        switch (e->kind) {
        case ElementKind::Subview:
            DrawElements(g, dc, e->children);
            break;
        case ElementKind::Button: {
            const wchar_t* state = e.get() == pressed_ && e.get() == hover_ ? L"_down" : e.get() == hover_ ? L"_over" : L"_normal";
            const SkinImage* image = theme_.Image(e->image + state);
            if (!image) image = theme_.Image(e->image);
            if (image) DrawPicture(g, *image, e->rect);
            break;
        }
        case ElementKind::Progress: {
            if (const SkinImage* back = theme_.Image(e->background)) DrawPicture(g, *back, e->rect);
            int width = e->rect.right - e->rect.left;
            int filled = static_cast<int>(static_cast<long long>(width) * (e->value - e->min) / (e->max - e->min));
            if (const SkinImage* bar = theme_.Image(e->bar)) DrawPicture(g, *bar, e->rect, filled);
            break;
        }
        case ElementKind::Static: {
            if (const SkinImage* image = theme_.Image(e->image)) DrawPicture(g, *image, e->rect);
            if (e->text.empty()) break;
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
    GetClientRect(hwnd_, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        Gdiplus::Graphics g(memory);
        // Whole pixels only: a blended edge would mix the key colour into the frame.
        g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        Gdiplus::SolidBrush key(Gdiplus::Color(255, GetRValue(view_.keyColor), GetGValue(view_.keyColor),
                                               GetBValue(view_.keyColor)));
        g.FillRectangle(&key, 0, 0, client.right, client.bottom);
        DrawFrame(g);
        DrawElements(g, memory, view_.children);
        g.Flush(Gdiplus::FlushIntentionSync);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
