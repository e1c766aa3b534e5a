#pragma once
// Slow work for a window (network, adb, another process): it runs on a
// thread of its own, its result waits here, and the window is told by a
// posted message, on which it takes the result. A window that closes
// meanwhile abandons the job; a late result is then dropped, and a message
// already queued finds nothing to take.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "PinnedThread.h"

template <class Result>
class WindowJob {
public:
    WindowJob() = default;
    ~WindowJob() { Abandon(); }
    WindowJob(const WindowJob&) = delete;
    WindowJob& operator=(const WindowJob&) = delete;

    // Starts `work`; its end posts `message` to `window`. False when a job
    // is still running here or no thread started (nothing runs then).
    bool Start(HWND window, UINT message, std::function<Result()> work) {
        if (Running()) return false;
        auto state = std::make_shared<State>();
        state->window = window;
        state->message = message;
        HANDLE thread = StartPinnedThread([state, work = std::move(work)] {
            std::optional<Result> result;
            result.emplace(work());
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->abandoned) return;
            state->result = std::move(result);
            ::PostMessageW(state->window, state->message, 0, 0);
        });
        if (!thread) return false;
        ::CloseHandle(thread);
        state_ = std::move(state);
        return true;
    }

    // True from Start until the result has been taken or the job abandoned.
    bool Running() const { return state_ != nullptr; }

    // The result, once the job has ended; nothing before (or for a message
    // of an abandoned job).
    std::optional<Result> Take() {
        std::shared_ptr<State> state = state_;
        if (!state) return std::nullopt;
        std::optional<Result> result;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (!state->result) return std::nullopt;
            result = std::move(state->result);
            state->abandoned = true;
        }
        state_.reset();
        return result;
    }

    // The window no longer wants the result.
    void Abandon() {
        std::shared_ptr<State> state = std::move(state_);
        if (!state) return;
        std::lock_guard<std::mutex> hold(state->lock);
        state->abandoned = true;
    }

private:
    struct State {
        std::mutex lock;
        HWND window = nullptr;
        UINT message = 0;
        bool abandoned = false;
        std::optional<Result> result;
    };
    std::shared_ptr<State> state_;
};
