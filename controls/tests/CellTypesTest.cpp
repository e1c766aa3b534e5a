// The list cell types drawn onto memory pictures and clicked through a grid
// without a window.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "CUGMultiFontType.h"
#include "CUGProgressType_VQ.h"
#include "DibSection.h"
#include "FaceFont.h"
#include "FileUtil.h"
#include "MyCUGButtonType.h"
#include "UGCtrl.h"

namespace {

// A 32-bit memory picture to draw cells on.
class Canvas {
public:
    // The canvas starts black, so a white or cell-coloured pixel found later proves that the cell
    // type painted it and was not left over from the canvas.
    Canvas(int width, int height) : m_dc(::CreateCompatibleDC(nullptr)) {
        uint32_t* bits = nullptr;
        m_bitmap = CreateDib32(width, height, &bits);
        m_old = ::SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        ::FillRect(m_dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    // The original bitmap is selected back before the DIB is deleted, because GDI does not delete
    // a bitmap that is still selected into a device context.
    ~Canvas() {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    // GetPixel returns the COLORREF at that point, so the tests compare exact colours with RGB
    // values.
    COLORREF At(int x, int y) const { return ::GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

// Loose bounds so that the edge pixels of red text also count; pure red (255, 0, 0) passes, and
// the black canvas and white background do not.
bool Reddish(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 110 && GetBValue(c) < 110; }

// Columns of a rectangle holding a pixel the test accepts.
std::vector<int> ColumnsWhere(const Canvas& canvas, RECT area, bool (*accept)(COLORREF)) {
    // Each column appears at most once, in increasing x, because the inner loop stops at the first
    // accepted pixel; front() is then the leftmost column with a match.
    std::vector<int> columns;
    for (int x = area.left; x < area.right; ++x)
        for (int y = area.top; y < area.bottom; ++y)
            if (accept(canvas.At(x, y))) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// Records the notices its cell types send.
class NoticeGrid : public CUGCtrl {
public:
    // Keeps every notice as (msg, col, row) in arrival order, so a test can compare the whole
    // sequence at once.
    int OnCellTypeNotify(long, int col, long row, long msg, LONG_PTR) override {
        notices.push_back({msg, col, row});
        return TRUE;
    }
    std::vector<std::tuple<long, int, long>> notices;
};

// Going by the expectations, the 20 x 10 picture covers (106, 55) and (124, 63) in this cell but
// not (102, 52); only presses and releases over it send notices.
TEST(MyCUGButtonType, ReportsDownUpAndClickOnlyOverItsPicture) {
    GdiPlus::Start();
    Gdiplus::Bitmap normal(20, 10, PixelFormat32bppARGB), pressed(20, 10, PixelFormat32bppARGB);
    NoticeGrid grid;
    MyCUGButtonType type;
    grid.AddCellType(&type);
    type.SetImages(&normal, &pressed, 5, 4);
    RECT cell{100, 50, 200, 80}, other{100, 80, 200, 110};
    // The rectangle and point are copied into the lambda's own variables, so each call passes
    // fresh pointers and the test's values stay unchanged.
    auto click = [&](int row, bool down, RECT r, POINT p) { type.OnLClicked(2, row, down, &r, &p); };
    using N = std::tuple<long, int, long>;

    click(0, true, cell, {102, 52});   // in the cell, left of and above the picture
    click(0, false, cell, {102, 52});
    EXPECT_TRUE(grid.notices.empty());

    click(0, true, cell, {106, 55});
    EXPECT_TRUE(type.IsDown());
    click(0, false, cell, {124, 63});
    EXPECT_EQ(grid.notices, (std::vector<N>{{CUGButtonType::kButtonDown, 2, 0}, {CUGButtonType::kButtonUp, 2, 0},
                                            {CUGButtonType::kClick, 2, 0}}));
    EXPECT_FALSE(type.IsDown());

    grid.notices.clear();
    click(0, true, cell, {106, 55});
    // A release on another row still reports kButtonUp with that row (1), but no kClick, because
    // the press and the release were not on the same cell.
    click(1, false, other, {106, 85});   // released on another row
    EXPECT_EQ(grid.notices, (std::vector<N>{{CUGButtonType::kButtonDown, 2, 0}, {CUGButtonType::kButtonUp, 2, 1}}));

    grid.notices.clear();
    // In this style a press and release over the picture report down and up only, never kClick.
    type.SetButtonStyle(CUGButtonType::kNoClickStyle);
    click(0, true, cell, {106, 55});
    click(0, false, cell, {106, 55});
    EXPECT_EQ(grid.notices, (std::vector<N>{{CUGButtonType::kButtonDown, 2, 0}, {CUGButtonType::kButtonUp, 2, 0}}));
}

// Solid green and blue pictures make it plain which one was drawn; the pixel at (1, 1) lies
// outside the picture, so it shows the cell's background colour.
TEST(MyCUGButtonType, DrawsThePressedPictureWhileDownOverTheCellColour) {
    GdiPlus::Start();
    Gdiplus::Bitmap normal(10, 10, PixelFormat32bppARGB), pressed(10, 10, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics a(&normal), b(&pressed);
        a.Clear(Gdiplus::Color(255, 0, 200, 0));
        b.Clear(Gdiplus::Color(255, 0, 0, 200));
    }
    MyCUGButtonType type;
    type.SetImages(&normal, &pressed, 2, 3);
    CUGCell data;
    data.m_backColor = RGB(233, 243, 251);
    Canvas canvas(30, 20);
    RECT cell{0, 0, 30, 20};
    type.OnDraw(canvas.dc(), &cell, 0, 0, &data, 0, 0);
    EXPECT_EQ(canvas.At(1, 1), RGB(233, 243, 251));
    EXPECT_EQ(canvas.At(5, 5), RGB(0, 200, 0));
    POINT inside{4, 4};
    // The press is never released, so the type stays down and the next draw must use the pressed,
    // blue picture.
    type.OnLClicked(0, 0, true, &cell, &inside);
    type.OnDraw(canvas.dc(), &cell, 0, 0, &data, 0, 0);
    EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 200));
}

// Each case traces to the bar: 37 fills 37 % of 200 pixels, that is 74, so the done part ends at
// 84; 150 clamps to 100 and fills up to 210; -5 and a cell without a number both clamp to 0 and
// fill nothing.
TEST(CUGProgressType_VQ, ClampsTheValueForBarAndText) {
    struct Case {
        double value;
        bool hasNumber;
        const wchar_t* text;
        int doneRight;   // first column that is not done, in a 200-wide cell at x 10
    };
    for (const Case& c : {Case{37, true, L" 37 %", 10 + 74}, Case{150, true, L" 100 %", 210},
                          Case{-5, true, L" 0 %", 10}, Case{0, false, L" 0 %", 10}}) {
        SCOPED_TRACE(c.value);
        CUGCell data;
        if (c.hasNumber) data.SetNumber(c.value);
        EXPECT_EQ(CUGProgressType_VQ::TextOf(data), c.text);
        Canvas canvas(220, 60);
        RECT cell{10, 0, 210, 60};
        CUGProgressType_VQ type;
        type.OnDraw(canvas.dc(), &cell, 0, 0, &data, 0, 0);
        // For a 60-high cell the band spans rows 51 to 54, as the band test below checks, so row
        // 52 lies inside it.
        int row = 52;   // inside the band, below any text
        // The checks at the ends of the done part are skipped when it is empty, and the rest part
        // is checked only when some of it is left.
        if (c.doneRight > 10) {
            EXPECT_EQ(canvas.At(10, row), CUGProgressType_VQ::kDoneColor);
            EXPECT_EQ(canvas.At(c.doneRight - 1, row), CUGProgressType_VQ::kDoneColor);
        }
        if (c.doneRight < 210) {
            EXPECT_EQ(canvas.At(c.doneRight, row), CUGProgressType_VQ::kRestColor);
        }
        EXPECT_EQ(canvas.At(209, 10), RGB(255, 255, 255));   // the background above the band
    }
}

// A failed task's bar shows what it kept in reds, a full one too.
TEST(CUGProgressType_VQ, AFailedCellDrawsItsBarInItsFailedColours) {
    for (double value : {0.0, 40.0, 100.0}) {
        SCOPED_TRACE(value);
        CUGCell data;
        data.SetNumber(value);
        data.m_cellTypeEx = CUGProgressType_VQ::kFailed;
        Canvas canvas(220, 60);
        RECT cell{10, 0, 210, 60};
        CUGProgressType_VQ type;
        type.OnDraw(canvas.dc(), &cell, 0, 0, &data, 0, 0);
        // The same 2 pixels per percent: 40 gives a done part ending at 90, and 100 ends at 210,
        // so no rest part is checked there.
        int doneRight = 10 + static_cast<int>(value) * 2, row = 52;
        if (doneRight > 10) {
            EXPECT_EQ(canvas.At(doneRight - 1, row), CUGProgressType_VQ::kFailedDoneColor);
        }
        if (doneRight < 210) {
            EXPECT_EQ(canvas.At(doneRight, row), CUGProgressType_VQ::kFailedRestColor);
        }
        // A failed bar must not use the normal done colour anywhere, even when it is full.
        for (int x = 10; x < 210; ++x) EXPECT_NE(canvas.At(x, row), CUGProgressType_VQ::kDoneColor) << x;
    }
}

TEST(CUGProgressType_VQ, PlacesATextOfItsOwnAndAThinBandNearTheBottom) {
    CUGCell data;
    data.SetText(L"下载中");
    EXPECT_EQ(CUGProgressType_VQ::TextOf(data), L"下载中");

    int top = 0, bottom = 0;
    // In a 60-high row at y 0, the band is expected to run from 51 to 54.
    CUGProgressType_VQ::BandOf(RECT{0, 0, 100, 60}, &top, &bottom);
    EXPECT_EQ(top, 51);
    EXPECT_EQ(bottom, 54);
    // Only bounds are checked for the 25-high row: the band lies in the lower half of the row and
    // ends inside it.
    CUGProgressType_VQ::BandOf(RECT{0, 100, 100, 125}, &top, &bottom);   // a 25-high row further down
    EXPECT_GE(top, 100 + 12);
    EXPECT_LE(bottom, 125);
    EXPECT_LT(top, bottom);
}

class MultiFontTest : public ::testing::Test {
protected:
    // Each test shares one font, grid and cell; the cell type is added to the grid so that notices
    // it sends reach it.
    void SetUp() override {
        GdiPlus::Start();
        m_font = CreateFaceFont(L"Liberation Sans", 16, {.weight = 400, .charSet = DEFAULT_CHARSET});
        m_grid.AddCellType(&m_type);
        m_cell.m_font = m_font;
        m_cell.m_textColor = RGB(0, 0, 0);
    }
    void TearDown() override { ::DeleteObject(m_font); }
    // Measures through GetBestSize with a starting size of 0 x 25 and returns the width it
    // chooses; the canvas only supplies a device context.
    int BestWidth(const std::wstring& text) {
        m_cell.SetText(text);
        Canvas canvas(10, 10);
        SIZE size{0, 25};
        m_type.GetBestSize(canvas.dc(), &size, &m_cell);
        return size.cx;
    }

    HFONT m_font = nullptr;
    NoticeGrid m_grid;
    CUGMultiFontType m_type;
    CUGCell m_cell;
};

TEST_F(MultiFontTest, AColourTagAndALineBreakDrawRedTextOnTwoLines) {
    // The tag turns the text red and the ampersand breaks the line, so A sits on the first line
    // after the blank and B on the second.
    m_cell.SetText(L"<:C,255,0,0> A&B");
    Canvas canvas(120, 60);
    RECT cell{0, 0, 120, 60};
    m_type.OnDraw(canvas.dc(), &cell, 0, 0, &m_cell, 0, 0);
    // The two horizontal strips, y 8 to 24 and y 26 to 44, are expected to hold one line of text
    // each.
    auto line1 = ColumnsWhere(canvas, RECT{0, 8, 120, 24}, Reddish);
    auto line2 = ColumnsWhere(canvas, RECT{0, 26, 120, 44}, Reddish);
    ASSERT_FALSE(line1.empty());
    ASSERT_FALSE(line2.empty());
    EXPECT_GT(line1.front(), 3);   // A follows the left margin and the blank
    EXPECT_LT(line2.front(), 4);   // B starts the second line at x 0
    EXPECT_EQ(canvas.At(119, 2), RGB(255, 255, 255));
}

TEST_F(MultiFontTest, TagsAreAppliedNotMeasuredAndNeverReadPastTheText) {
    // Every tagged text must measure exactly like the plain AB, so a tag adds no width wherever it
    // sits.
    int plain = BestWidth(L"AB");
    EXPECT_EQ(BestWidth(L"<:C,1,2,3>AB"), plain);
    EXPECT_EQ(BestWidth(L"AB<:C,1,2,3>"), plain);   // a tag at the very end
    EXPECT_EQ(BestWidth(L"AB<:C,1,2"), plain);       // an unclosed tag takes the rest
    // The expected width takes 6 off the sum of two measurements, so each measurement is taken to
    // carry a fixed 6 that adding them counts twice.
    EXPECT_EQ(BestWidth(L"AB<"), BestWidth(L"AB") + BestWidth(L"<") - 6);
    // With nothing between two tags the second one is text.
    EXPECT_EQ(BestWidth(L"<:C,1,2,3><:C,4,5,6>"), BestWidth(L"<") + BestWidth(L":C,4,5,6>") - 6);
    // A font tag changes what the characters measure.
    EXPECT_GT(BestWidth(L"<:F,Liberation Sans,40,700> AB"), BestWidth(L"  AB"));
}

// A solid 24-bit BMP file (GDI+ reads a picture by its content, whatever its name).
void WriteSolidPicture(const std::wstring& path, int width, int height, COLORREF color) {
    // Each row of a 24-bit BMP is padded to a multiple of 4 bytes: a width of 40 gives 120 bytes,
    // a width of 41 gives 124.
    int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
            // BMP pixels are stored blue, green, red, the reverse of the RGB order.
            p[0] = GetBValue(color), p[1] = GetGValue(color), p[2] = GetRValue(color);
        }
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly; with a positive height the rows are stored
    // bottom-up, which does not matter for a solid colour.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(handle, &file, sizeof file, &written, nullptr);
    ::WriteFile(handle, &info, sizeof info, &written, nullptr);
    ::WriteFile(handle, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    ::CloseHandle(handle);
}

TEST_F(MultiFontTest, BubblesFollowTheRowsWhoSaysFlag) {
    // The process id makes the folder name unique to this run, so concurrent test runs do not
    // overwrite each other's pictures.
    std::wstring folder = GetTempDir() + L"korvessa-bubbles-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WriteSolidPicture(folder + L"vq_mp_yousay.png", 40, 20, RGB(0, 160, 0));
    WriteSolidPicture(folder + L"vq_mp_isay.png", 40, 20, RGB(0, 0, 160));
    m_type.LoadBubbleImages(folder);
    // The row number indexes m_whoSays: row 0 has flag 0, row 1 has flag 1, row 2 has the unknown
    // flag 7, and row 3 lies past the end of the list.
    m_type.m_whoSays = {0, 1, 7};
    // With empty text, any green or blue pixel can only come from a bubble picture.
    m_cell.SetText(L"");
    auto draw = [&](long row) {
        // Each draw gets its own canvas, returned by pointer because Canvas owns GDI handles and
        // has no copy.
        auto canvas = std::make_unique<Canvas>(500, 60);
        RECT cell{0, 0, 500, 60};
        m_type.OnDraw(canvas->dc(), &cell, 0, row, &m_cell, 0, 0);
        return canvas;
    };
    auto mine = draw(0);   // right-hand bubble: x 88 .. 481, 40 high
    EXPECT_EQ(mine->At(87, 10), RGB(255, 255, 255));
    EXPECT_EQ(mine->At(89, 10), RGB(0, 160, 0));
    EXPECT_EQ(mine->At(470, 30), RGB(0, 160, 0));
    EXPECT_EQ(mine->At(483, 10), RGB(255, 255, 255));
    EXPECT_EQ(mine->At(200, 41), RGB(255, 255, 255));
    auto theirs = draw(1);   // left-hand bubble: x 0 .. 403
    EXPECT_EQ(theirs->At(1, 10), RGB(0, 0, 160));
    EXPECT_EQ(theirs->At(405, 10), RGB(255, 255, 255));
    // Neither case may draw a bubble; the canvas stays white where a bubble would be.
    for (long row : {2L, 3L}) {   // an unknown flag, and a row past the list
        auto none = draw(row);
        EXPECT_EQ(none->At(200, 10), RGB(255, 255, 255));
    }
    ::DeleteFileW((folder + L"vq_mp_yousay.png").c_str());
    ::DeleteFileW((folder + L"vq_mp_isay.png").c_str());
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace
