// Texts fitted to a fixed place: cut with an ellipsis, whole in a tooltip.
#include <gtest/gtest.h>
#include "FaceFont.h"
#include "TestWindow.h"
#include "TextFit.h"

namespace {

int Width(HDC dc, const std::wstring& text) {
    // Zero-initialised, so a failed measurement gives width 0.
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

} // namespace

TEST(TextFit, ALongTextEndsInAnEllipsisWithinTheWidthAndAShortOneStaysWhole) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The font stays selected in the DC for the whole test, so FitText and Width measure with the
    // same font.
    HFONT font = CreateFaceFont(L"微软雅黑", 18);
    HGDIOBJ old = ::SelectObject(dc, font);
    const std::wstring model = L"Model H6 Pro Ultra Edition Turbo X 5G Max";
    struct Case { int width; } cases[] = {{140}, {60}, {30}};
    for (const Case& c : cases) {
        std::wstring fitted = FitText(dc, model, c.width);
        ASSERT_FALSE(fitted.empty());
        EXPECT_EQ(fitted.back(), L'…') << c.width;
        EXPECT_LE(Width(dc, fitted), c.width) << c.width;
        // All but the last character, the ellipsis, must be the start of the model text.
        EXPECT_EQ(model.compare(0, fitted.size() - 1, fitted, 0, fitted.size() - 1), 0) << "its beginning";
    }
    EXPECT_EQ(FitText(dc, L"Pixel 7", 140), L"Pixel 7");
    // Below the ellipsis's own width the result is the ellipsis alone, even though it is wider
    // than 1.
    EXPECT_EQ(FitText(dc, model, 1), L"…") << "narrower than the ellipsis: the ellipsis alone";
    // The width is inclusive: text exactly as wide as the limit stays whole.
    EXPECT_EQ(FitText(dc, model, Width(dc, model)), model);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::DeleteDC(dc);
}

TEST(TextFit, AControlTipIsSetReplacedAndTakenAway) {
    TestWindow window(300, 100);
    HWND field = window.AddChild(L"STATIC", SS_NOTIFY, RECT{10, 10, 160, 33}, 1059);
    EXPECT_EQ(ControlTip(field), L"");
    SetControlTip(field, L"Model H6 Pro Ultra Edition Turbo X 5G Max");
    EXPECT_EQ(ControlTip(field), L"Model H6 Pro Ultra Edition Turbo X 5G Max");
    SetControlTip(field, L"Pixel 7");
    EXPECT_EQ(ControlTip(field), L"Pixel 7");
    // Setting an empty text removes the tip, and ControlTip then reads back as empty.
    SetControlTip(field, L"");
    EXPECT_EQ(ControlTip(field), L"");
}
