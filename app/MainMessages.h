#pragma once
// Private messages and timers of the main window. Threads and other windows
// reach the main window only through these; the messages are numbered with
// all the others in WindowMessages.h.
#include <windows.h>
#include "WindowMessages.h"

// Refreshes the phone picture while a phone is linked.
constexpr UINT_PTR PHONE_PANEL_TIMER = 88;
constexpr UINT kPhonePanelPeriodMs = 500;
