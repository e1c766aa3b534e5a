#include "DetachedWork.h"

#include <windows.h>

#include <memory>

namespace {

DWORD WINAPI RunWork(void* parameter) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

} // namespace

bool RunDetached(std::function<void()> work) {
    auto queued = std::make_unique<std::function<void()>>(std::move(work));
    // Long work: the pool adds a thread rather than queue it behind another.
    if (!QueueUserWorkItem(RunWork, queued.get(), WT_EXECUTELONGFUNCTION)) return false;
    queued.release();
    return true;
}
