/*
 * Makes a font from a zeroed LOGFONT with only the face, height and look filled in.
 */
#include "FaceFont.h"

HFONT CreateFaceFont(const wchar_t* face, int height, const FontLook& look) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = look.width;
    font.lfWeight = look.weight;
    font.lfUnderline = look.underline ? TRUE : FALSE;
    font.lfCharSet = look.charSet;
    font.lfClipPrecision = look.clipPrecision;
    font.lfQuality = look.quality;
    // A null face becomes empty; longer names are cut to fit.
    lstrcpynW(font.lfFaceName, face ? face : L"", LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}
