// Each part of a font's look reaches the font; what is not named is left as
// a zeroed LOGFONT leaves it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FaceFont.h"

namespace {

// Reads back the LOGFONT that GDI keeps for the font, then deletes the font so each case cleans up
// after itself.
LOGFONTW Described(HFONT font) {
    LOGFONTW described{};
    ::GetObjectW(font, sizeof described, &described);
    ::DeleteObject(font);
    return described;
}

TEST(FaceFont, TheLookReachesTheFontAndTheRestStaysUnnamed) {
    struct Case {
        const wchar_t* face;
        int height;
        FontLook look;
    } cases[] = {
        {L"宋体", 14, {}},
        {L"微软雅黑", -20, {.weight = 200, .width = 11, .clipPrecision = CLIP_STROKE_PRECIS}},
        {L"Tahoma", 16,
         {.weight = FW_BOLD, .underline = true, .charSet = DEFAULT_CHARSET, .quality = ANTIALIASED_QUALITY}},
    };
    // Each case checks every field the look sets, plus italic, output precision and pitch, which
    // stay at zero, the values of OUT_DEFAULT_PRECIS and DEFAULT_PITCH.
    for (const Case& c : cases) {
        HFONT font = CreateFaceFont(c.face, c.height, c.look);
        // ASSERT ends the test here, so Described is never handed a null font.
        ASSERT_TRUE(font);
        LOGFONTW made = Described(font);
        EXPECT_STREQ(made.lfFaceName, c.face);
        EXPECT_EQ(made.lfHeight, c.height);
        EXPECT_EQ(made.lfWidth, c.look.width);
        EXPECT_EQ(made.lfWeight, c.look.weight);
        EXPECT_EQ(made.lfUnderline != 0, c.look.underline);
        EXPECT_EQ(made.lfCharSet, c.look.charSet);
        EXPECT_EQ(made.lfClipPrecision, c.look.clipPrecision);
        EXPECT_EQ(made.lfQuality, c.look.quality);
        EXPECT_EQ(made.lfItalic, 0);
        EXPECT_EQ(made.lfOutPrecision, OUT_DEFAULT_PRECIS);
        EXPECT_EQ(made.lfPitchAndFamily, DEFAULT_PITCH);
    }
}

TEST(FaceFont, AFaceNameLongerThanLogfontHoldsIsCut) {
    // LF_FACESIZE + 10 characters of x; the font keeps only LF_FACESIZE - 1, since the last slot
    // holds the terminator.
    std::wstring longFace(LF_FACESIZE + 10, L'x');
    LOGFONTW made = Described(CreateFaceFont(longFace.c_str(), 12));
    EXPECT_EQ(std::wstring(made.lfFaceName), longFace.substr(0, LF_FACESIZE - 1));
}

} // namespace
