#include "PhoneSession.h"

namespace {

// One aligned 32-bit value in a section all processes of this program file share.
volatile LONG g_installerOpen __attribute__((section(".shared"), shared)) = 0;

}  // namespace

bool InstallerOpenFlag::IsOpen() const { return g_installerOpen != 0; }

void InstallerOpenFlag::SetOpen(bool open) { ::InterlockedExchange(&g_installerOpen, open ? 1 : 0); }

PhoneSession& ProgramPhone() {
    static PhoneSession session;
    return session;
}
