#include "Pictures.h"
#include "PngButton.h"

void SetButtonStrip(CPngButton& button, const wchar_t* path) {
    if (auto strip = LoadPicture(path)) button.SetImage(strip.get());
}
