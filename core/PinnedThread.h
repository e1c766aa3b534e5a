#pragma once
// A worker thread that keeps the module holding its code loaded until it has
// ended. A library may be unloaded while its worker still runs (and must not
// wait for it while it unloads); the worker then ends with
// FreeLibraryAndExitThread instead of returning into unmapped code.
//
// Header only on purpose: each module that includes it gets its own copy of
// the thread procedure, so the module pinned is the caller's.
#include <windows.h>

#include <functional>
#include <memory>
#include <utility>

namespace pinned_thread {

struct Start {
    std::function<void()> work;
    HMODULE module = nullptr;
};

inline DWORD WINAPI Run(void* param) {
    HMODULE module = nullptr;
    {
        std::unique_ptr<Start> start(static_cast<Start*>(param));
        module = start->module;
        try {
            start->work();
        } catch (...) {
            // Nothing may unwind out of a thread procedure.
        }
    }  // the work and what it holds are released while the code is still mapped
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace pinned_thread

// Runs work on a new thread. Returns the thread's handle (the caller closes
// it), or null when no thread started; the work then never runs.
inline HANDLE StartPinnedThread(std::function<void()> work, DWORD* threadId = nullptr) {
    auto start = std::make_unique<pinned_thread::Start>();
    start->work = std::move(work);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&pinned_thread::Run),
                            &start->module))
        return nullptr;
    HMODULE module = start->module;
    HANDLE thread = CreateThread(nullptr, 0, pinned_thread::Run, start.get(), 0, threadId);
    if (!thread) {
        FreeLibrary(module);
        return nullptr;
    }
    start.release();  // the thread owns it now
    return thread;
}
