#include "ContactsWindow.h"

// Stands in until the contacts-and-messages window joins the library.
void ShowContactsAndMessages(HWND, int) {}
