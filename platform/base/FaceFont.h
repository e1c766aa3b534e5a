#pragma once
// Fonts named by face and height, the one way the windows make their fonts.
#include <windows.h>

// What a font has besides its face and height; what is not named is left to
// the font mapper, as a zeroed LOGFONT leaves it.
struct FontLook {
    int weight = FW_DONTCARE;
    int width = 0;   // average character width; 0 keeps the face's proportions
    bool underline = false;
    BYTE charSet = GB2312_CHARSET;
    BYTE clipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE quality = DEFAULT_QUALITY;
};

// A font of the face at the height in LOGFONT terms (negative: the characters'
// own height); null when it cannot be made. The caller deletes it.
HFONT CreateFaceFont(const wchar_t* face, int height, const FontLook& look = {});
