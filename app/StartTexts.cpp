#include "StartTexts.h"

LinkFields g_linkFields;
std::wstring g_startItem;
std::wstring g_installerText;

// One aligned 32-bit value in a section all processes of this program file
// share: a second start must see an installer open in the first.
volatile LONG g_installerOpen __attribute__((section(".shared"), shared)) = 0;
