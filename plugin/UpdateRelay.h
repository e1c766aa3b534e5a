#pragma once
// Relays what the emulator's updater reports to the message centre into calls
// of the caller's update callback, each with the whole update state.
#include <atomic>
#include <string>

#include "OxbrinExports.h"

enum UpdateMessageId {
    IPC_UPDATE_START = 8192,
    IPC_UPDATE_PROGRESS = 8193,
    IPC_UPDATE_FILE = 8195,
    IPC_UPDATE_FILE_DONE = 8196,
    IPC_UPDATE_STAGE3 = 8197,
    IPC_UPDATE_STAGE4 = 8200,
    IPC_UPDATE_EXIT = 8208,
};
inline constexpr int kUpdateMessageIds[] = {IPC_UPDATE_START,      IPC_UPDATE_PROGRESS, IPC_UPDATE_FILE,
                                            IPC_UPDATE_FILE_DONE, IPC_UPDATE_STAGE3,   IPC_UPDATE_STAGE4,
                                            IPC_UPDATE_EXIT};

struct UpdateState {
    int state = 0;
    int value = 0;
    int count = 0;
    int a = 0, b = 0, c = 0;
};

// Handlers run one at a time on the message centre's thread.
class CUpdateRelay {
public:
    void SetCallback(UpdateCallback callback) { callback_ = callback; }
    void OnMessage(int id, const std::wstring& text);
    const UpdateState& State() const { return state_; }

private:
    std::atomic<UpdateCallback> callback_{nullptr};
    UpdateState state_;
};

// The updater's path: the emulator program's folder and "brisoul.exe".
std::wstring UpdaterPath(const std::wstring& lastProPath);
