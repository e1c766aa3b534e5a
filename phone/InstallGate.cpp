#include "InstallGate.h"

std::atomic<int> g_installRunning{0};

// Only a swap from 0 to 1 succeeds, so one caller wins.
bool TryBeginInstall() {
    int idle = 0;
    return g_installRunning.compare_exchange_strong(idle, 1);
}

void EndInstall() { g_installRunning = 0; }
