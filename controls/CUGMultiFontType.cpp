/*
 * Draws grid cells whose text carries inline tags written as <:...>: an F tag sets font face, size
 * and weight, a C tag sets text colour, and an ampersand starts a new line. Walk scans the text,
 * applies each tag to the device context through ApplyTag and passes every other character on.
 * GetBestSize uses Walk to measure the text, and OnDraw uses it to draw each character with GDI+
 * into an off-screen bitmap. Rows flagged in m_whoSays get a speech-bubble picture behind them.
 * The font that the first tag replaced stays remembered until RestoreFont selects it again.
 */
#include "CUGMultiFontType.h"
#include "DibSection.h"
#include "FaceFont.h"
#include "PictureHelpers.h"

#include <cwchar>
#include <cwctype>

#include "UGCtrl.h"

namespace {

// With no backslash in the path, npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A tag field as a number: missing fields take the default, others that are
// not numbers count as 0.
int Field(const std::vector<std::wstring>& fields, size_t index, int fallback) {
    if (index >= fields.size()) return fallback;
    // wcstol stops at the first character that is not a digit, so "14PX" gives 14.
    return static_cast<int>(wcstol(fields[index].c_str(), nullptr, 10));
}

} // namespace

// Only the latest tag font is still owned here; ApplyTag deletes each earlier one when it replaces
// it.
CUGMultiFontType::~CUGMultiFontType() {
    if (m_createdFont) ::DeleteObject(m_createdFont);
}

void CUGMultiFontType::LoadBubbleImages(const std::wstring& folder) {
    // An empty folder means the res folder beside the executable; GDI+ is started before the
    // bubble pictures are loaded.
    std::wstring base = folder.empty() ? ProgramFolder() + L"res\\" : folder;
    GdiPlus::Start();
    m_bubbleRight = SharedPicture(base + L"vq_mp_yousay.png");
    m_bubbleLeft = SharedPicture(base + L"vq_mp_isay.png");
}

void CUGMultiFontType::ApplyTag(HDC dc, const std::wstring& tag) {
    std::vector<std::wstring> fields(1);
    for (wchar_t c : tag) {
        // From the 30th field on, further commas stay in the last field as text. For example,
        // "f,Arial,14,700" gives the fields F, ARIAL, 14 and 700.
        if (c == L',' && fields.size() < 30) fields.emplace_back();
        else fields.back() += static_cast<wchar_t>(std::towupper(c));
    }
    if (fields[0] == L"F") {
        std::wstring face = fields.size() > 1 ? fields[1] : L"";
        // The tag's size is scaled by m_yScale; a tag without a size uses 12.
        int height = static_cast<int>(Field(fields, 2, 12) * m_yScale);
        HFONT font = CreateFaceFont(face.c_str(), height,
                                    {.weight = Field(fields, 3, 400), .clipPrecision = CLIP_STROKE_PRECIS});
        if (!font) return;
        HFONT old = static_cast<HFONT>(::SelectObject(dc, font));
        // Only the font from before the first tag is kept, so RestoreFont returns the context to
        // its state before any tag.
        if (!m_previousFont) m_previousFont = old;
        // The previous tag font has just been deselected by the new one, so it can be deleted now.
        if (m_createdFont) ::DeleteObject(m_createdFont);
        m_createdFont = font;
    } else if (fields[0] == L"C") {
        ::SetTextColor(dc, RGB(Field(fields, 1, 255), Field(fields, 2, 255), Field(fields, 3, 255)));
    }
}

template <class Visit> void CUGMultiFontType::Walk(HDC dc, const std::wstring& text, Visit visit) {
    size_t i = 0, n = text.size();
    while (i < n) {
        if (text[i] == L'<' && i + 1 < n && text[i + 1] == L':') {
            size_t close = text.find(L'>', i + 2);
            if (close == std::wstring::npos) return;   // an unclosed tag takes the rest of the text
            ApplyTag(dc, text.substr(i + 2, close - i - 2));
            i = close + 1;
            if (i >= n) return;   // a tag at the very end: nothing follows it
        }
        visit(text[i]);
        ++i;
    }
}

void CUGMultiFontType::RestoreFont(HDC dc) {
    if (m_previousFont) ::SelectObject(dc, m_previousFont);
    m_previousFont = nullptr;
}

void CUGMultiFontType::GetBestSize(HDC dc, SIZE* size, CUGCell* cell) {
    int saved = ::SaveDC(dc);
    ::SelectObject(dc, FontOf(cell));
    int width = 0;
    // The width is the sum of single-character extents, each measured in the font the tags have
    // selected by then; an ampersand adds nothing.
    Walk(dc, cell->GetText(), [&](wchar_t c) {
        if (c == L'&') return;
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, &c, 1, &extent);
        width += extent.cx;
    });
    RestoreFont(dc);
    ::RestoreDC(dc, saved);
    int bitmapPart = 0;
    BITMAP info{};
    if (cell->m_bitmap && ::GetObjectW(cell->m_bitmap, sizeof info, &info) && info.bmHeight > 0)
        bitmapPart = info.bmWidth * (size->cy + 4) / info.bmHeight + 6;
    size->cx = bitmapPart + width + 6;
    size->cy = 2;
}

void CUGMultiFontType::OnDraw(HDC dc, RECT* rect, int, long row, CUGCell* cell, int selected, int current) {
    int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // An empty or inverted cell rectangle draws nothing and allocates nothing.
    if (width <= 0 || height <= 0) return;
    bool lit = Highlighted(selected, current);
    COLORREF textColor = lit ? cell->m_hTextColor : cell->m_textColor;
    COLORREF backColor = lit ? cell->m_hBackColor : cell->m_backColor;
    GdiPlus::Start();

    // Everything is drawn off-screen first, then copied in one step.
    HDC memory = ::CreateCompatibleDC(dc);
    uint32_t* bits = nullptr;
    HBITMAP picture = CreateDib32(width, height, &bits);
    HGDIOBJ oldPicture = ::SelectObject(memory, picture);
    RECT whole{0, 0, width, height};
    DrawBackground(memory, &whole, backColor);
    ::SelectObject(memory, FontOf(cell));
    ::SetTextColor(memory, textColor);
    ::SetBkMode(memory, TRANSPARENT);
    {
        Gdiplus::Graphics graphics(memory);
        // Flag 0 puts the right bubble near the cell's right side and flag 1 puts the left bubble
        // at its left. Rows outside m_whoSays and other flag values get no bubble.
        if (row >= 0 && row < static_cast<long>(m_whoSays.size())) {
            int flag = m_whoSays[static_cast<size_t>(row)];
            if (flag == 0 && m_bubbleRight)
                graphics.DrawImage(m_bubbleRight.get(), static_cast<INT>(rect->right - 412), 0, 393, height - 20);
            else if (flag == 1 && m_bubbleLeft)
                graphics.DrawImage(m_bubbleLeft.get(), static_cast<INT>(rect->left), 0, 403, height - 20);
        }
        int x = 0, y = 8;
        if (cell->m_bitmap) {
            RECT bitmapRect{0, 0, width, height};
            // DrawBitmap returns the width it used, so the text starts after the bitmap.
            x += DrawBitmap(memory, &bitmapRect, cell);
        }
        SIZE best{width, height};
        GetBestSize(memory, &best, cell);
        // For example, with rect->right 300, x 0 and best.cx 100, centred text starts at 100,
        // right-aligned text at 197, and left-aligned text at 3.
        if (cell->m_alignment & UG_ALIGNCENTER) x += (rect->right - x - best.cx) / 2;
        else if (cell->m_alignment & UG_ALIGNRIGHT) x = rect->right - best.cx - 3;
        else x += 3;

        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextContrast(0);
        Walk(memory, cell->GetText(), [&](wchar_t c) {
            SIZE extent{};
            ::GetTextExtentPoint32W(memory, &c, 1, &extent);
            if (c == L'&') {
                // A line break returns to the left edge and moves down by the height of the
                // current font.
                x = 0;
                y += extent.cy;
                return;
            }
            COLORREF color = ::GetTextColor(memory);
            // The GDI+ font is rebuilt from the context's current font for each character, so a
            // font tag takes effect on the next character.
            Gdiplus::Font font(memory, static_cast<HFONT>(::GetCurrentObject(memory, OBJ_FONT)));
            Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
            bool drawn = font.IsAvailable() &&
                         graphics.DrawString(&c, 1, &font, Gdiplus::PointF(static_cast<Gdiplus::REAL>(x),
                                                                           static_cast<Gdiplus::REAL>(y)),
                                             &brush) == Gdiplus::Ok;
            if (!drawn) {
                // Pending GDI+ drawing is flushed first, so it reaches the bitmap before GDI draws
                // on it.
                graphics.Flush();
                ::TextOutW(memory, x, y, &c, 1);   // a font GDI+ cannot use still shows
            }
            x += extent.cx;
        });
    }
    ::BitBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, SRCCOPY);
    // The tag font is deselected before the context is deleted, so the destructor or the next tag
    // can free it.
    RestoreFont(memory);
    ::SelectObject(memory, oldPicture);
    ::DeleteObject(picture);
    ::DeleteDC(memory);
}
