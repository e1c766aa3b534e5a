#pragma once
// Picture strips of the program folder's res\ tree for the main window's buttons.
#include "PictureHelpers.h"

// Binds the dialog's picture button and gives it the strip of `path`.
class CPngButton;
void SetButtonStrip(CPngButton& button, const wchar_t* path);

// Lets a press on a frameless window's background drag the window.
void DragWindow(HWND window);
