#pragma once
// Where windows open: centred on their owner, or on the work area when
// there is none (or it is hidden or minimised), and always kept on the
// work area. Message boxes follow the same rule. A box the program raises
// by itself waits while a dialog is open (DialogOpenOver): over the dialog
// it would hide its controls, behind it the user would not see it.
#include <windows.h>

// The top-left corner of a width x height window centred on owner (on the
// top-level window it belongs to when owner is a control).
POINT CentredPlace(HWND owner, int width, int height);
// The top-left corner of a width x height window on the work area, as near
// `wanted` as it can be without covering `other` (a window whose content
// must stay seen); `wanted` when no side of `other` has room.
POINT BesidePlace(const RECT& other, POINT wanted, int width, int height);
// Sizes the window and moves it to CentredPlace.
void PlaceCentred(HWND window, HWND owner, int width, int height);
// MessageBoxW with the box centred on its owner (its calling convention too).
int WINAPI CentredMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// True while a CentredMessageBox of this thread is open (the program's boxes
// all come through it, so that a dialog can wait for them: WorkerBoxes.h).
bool MessageBoxOpen();
// True while a dialog of the main window's thread is open: a modal one
// (the main window is disabled) or another visible top-level dialog (a
// modeless one, owned or not). Any thread may ask. Asked of a dialog (the
// connection guide), the windows it stands over, its owners, do not count.
bool DialogOpenOver(HWND main);
