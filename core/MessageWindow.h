#pragma once
// A message-only window of its own class: receives posted messages on the
// thread that made it, never shows. Null when it could not be made.
#include <windows.h>

HWND CreateMessageWindow(const wchar_t* className, WNDPROC procedure);
