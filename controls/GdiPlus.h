#pragma once
// GDI+ for the owner-drawn controls: started by the first control that needs
// it (a failed start is tried again by the next one), shut down at exit.
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace GdiPlus {
bool Start();   // true once GDI+ runs
void Stop();
}
