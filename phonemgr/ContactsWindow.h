#pragma once
// The contacts-and-messages window: view 0 messages, 1 contacts.
#include <windows.h>

void ShowContactsAndMessages(HWND owner, int view);
