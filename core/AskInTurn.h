#pragma once
// A worker's question to the user, asked by a window's own thread in its
// turn: the box is owned by that window and never opens over a dialog or
// box already open there (it would hide its choices) nor lies under one.
#include <windows.h>
#include <functional>
#include <string>

// Sends WM_ASK_IN_TURN (wParam the box's buttons and icon, lParam the text)
// to the window `owner` names at each try, until it answers with the button
// pressed; it answers 0 while a dialog is open over it, and the worker asks
// again a little later. 0 once owner names no window. Never called on the
// owner's own thread.
int AskInTurn(const std::function<HWND()>& owner, const std::wstring& text, UINT type);
