/*
 * Helpers for benchmark runs: statistics over timing samples, finding and clicking windows of
 * another process, and ScreenWatch. ScreenWatch copies a fixed screen rectangle into a 32-bit DIB
 * on each Changed call and compares it with the copy kept from the previous call in m_last.
 * ChangedPart and Save both work from m_last, so Save writes no pixels until Changed has run at
 * least once.
 */
#include "BenchTools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DibSection.h"
#include "UiProbe.h"

// The median is taken from a sorted copy: {3,1,2} gives 2, {4,1,3,2} averages 2 and 3 to give 2.5,
// and an empty set gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::wstring Spread(const std::vector<double>& values) {
    wchar_t text[64];
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    // Prints min-max with no decimals, so {1.4, 9.6} gives "1-10"; an empty set gives "0-0"
    // without reading through the end iterators.
    swprintf(text, 64, L"%.0f-%.0f", values.empty() ? 0.0 : *low, values.empty() ? 0.0 : *high);
    return text;
}

HWND ShownWindowOf(DWORD process) {
    // Returns the first top-level window of the process that is over 100 pixels in both
    // directions; smaller windows are skipped, and null is returned if none qualifies.
    for (HWND window : uiprobe::TopWindows(process)) {
        RECT rect{};
        if (::GetWindowRect(window, &rect) && rect.right - rect.left > 100 && rect.bottom - rect.top > 100)
            return window;
    }
    return nullptr;
}

HWND VisibleChild(HWND parent, int id) { return uiprobe::FindControl(parent, id, true); }

void PostClick(HWND window) {
    RECT rect{};
    ::GetClientRect(window, &rect);
    // The click goes to the centre of the client area and is posted without waiting, so the target
    // handles it on its own message loop.
    LPARAM centre = MAKELPARAM(rect.right / 2, rect.bottom / 2);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageW(window, WM_LBUTTONUP, 0, centre);
}

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    // The trailing separator is kept: C:\a\b.txt gives C:\a\, and a bare file name gives an empty
    // string.
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

ScreenWatch::ScreenWatch(const RECT& rect)
    : m_rect(rect), m_width(rect.right - rect.left), m_height(rect.bottom - rect.top), m_screen(::GetDC(nullptr)),
      m_memory(::CreateCompatibleDC(m_screen)), m_bitmap(CreateDib32(m_width, m_height, &m_pixels)),
      m_old(::SelectObject(m_memory, m_bitmap)) {}

ScreenWatch::~ScreenWatch() {
    ::SelectObject(m_memory, m_old);
    ::DeleteObject(m_bitmap);
    ::DeleteDC(m_memory);
    ::ReleaseDC(nullptr, m_screen);
}

bool ScreenWatch::Changed(RECT* changedPart) {
    // With a null m_pixels there are no DIB bits to read, and Changed always returns false.
    if (!m_pixels) return false;
    ::BitBlt(m_memory, 0, 0, m_width, m_height, m_screen, m_rect.left, m_rect.top, SRCCOPY);
    ::GdiFlush();
    size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    // The first call always counts as changed, since m_last is still empty.
    bool changed = m_last.size() != count || std::memcmp(m_last.data(), m_pixels, count * sizeof *m_pixels) != 0;
    // ChangedPart runs before m_last is overwritten, so it compares against the previous capture.
    if (changed && changedPart) *changedPart = ChangedPart();
    m_last.assign(m_pixels, m_pixels + count);
    return changed;
}

bool ScreenWatch::Save(const std::wstring& path) const {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    // A negative height stores rows top-down, the same order as the captured pixels.
    BITMAPINFOHEADER info{sizeof info, m_width, -m_height, 1, 32, BI_RGB};
    std::vector<uint32_t> opaque(m_last);   // the screen leaves the fourth byte 0: not transparent
    for (uint32_t& pixel : opaque) pixel |= 0xFF000000u;
    DWORD bytes = static_cast<DWORD>(opaque.size() * sizeof(uint32_t));
    // The file size counts both headers plus the pixels, and the pixel data starts straight after
    // the headers.
    BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(sizeof header + sizeof info) + bytes, 0, 0,
                            sizeof header + sizeof info};
    bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 && std::fwrite(&info, sizeof info, 1, file) == 1 &&
              std::fwrite(opaque.data(), bytes, 1, file) == 1;
    // fclose runs even when a write failed, and either failure makes Save return false.
    return std::fclose(file) == 0 && ok;
}

RECT ScreenWatch::ChangedPart() const {
    // If there is no earlier capture of full size, the whole rectangle counts as changed.
    if (m_last.size() != static_cast<size_t>(m_width) * static_cast<size_t>(m_height))
        return RECT{0, 0, m_width, m_height};
    // The rectangle starts inverted, so the first differing pixel sets all four edges: a single
    // change at (5,7) gives {5,7,6,8}. If no pixel differs, the inverted rectangle is returned.
    RECT part{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* now = m_pixels + static_cast<size_t>(y) * m_width;
        const uint32_t* before = m_last.data() + static_cast<size_t>(y) * m_width;
        for (int x = 0; x < m_width; ++x) {
            if (now[x] == before[x]) continue;
            part.left = std::min<LONG>(part.left, x);
            part.right = std::max<LONG>(part.right, x + 1);
            part.top = std::min<LONG>(part.top, y);
            part.bottom = std::max<LONG>(part.bottom, y + 1);
        }
    }
    return part;
}
