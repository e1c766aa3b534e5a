#include "MsgCenter.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>

#include "Lock.h"
#include "PinnedThread.h"

namespace {

constexpr DWORD kLockWaitMs = 5000;
constexpr int kPostAttempts = 10;

// Holds a named mutex for one scope; an abandoned mutex counts as taken,
// a time-out leaves it untaken and the caller goes on without it.
class NamedMutexGuard {
public:
    NamedMutexGuard(HANDLE mutex, DWORD waitMs) : mutex_(mutex) {
        if (!mutex_) return;
        DWORD r = WaitForSingleObject(mutex_, waitMs);
        held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    ~NamedMutexGuard() {
        if (held_) ReleaseMutex(mutex_);
    }
    NamedMutexGuard(const NamedMutexGuard&) = delete;
    NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;

private:
    HANDLE mutex_;
    bool held_ = false;
};

bool ThreadAlive(DWORD threadId) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread) return false;
    DWORD code = 0;
    BOOL ok = GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return ok && code == STILL_ACTIVE;
}

std::wstring NameOf(const MsgCenterMember& member) {
    return std::wstring(member.name, wcsnlen(member.name, 12));
}

// A text of at most maxChars characters starting at p, stopping at its
// terminator: a slot written by another process need not hold one.
std::wstring ReadText(const uint8_t* p, int maxChars) {
    std::wstring text(static_cast<size_t>(maxChars), L'\0');
    std::memcpy(text.data(), p, text.size() * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

int32_t ReadInt(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// "%sProTmpFile" in the temporary folder, with the block's scope; empty
// when the folder's name does not fit.
std::wstring BackingFilePath(const std::wstring& blockName) {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return L"";
    return std::wstring(temp) + L"ProTmpFile" + blockName.substr(wcslen(kMsgCenterBlockName));
}

}  // namespace

struct CMsgCenter::Core {
    std::wstring name;
    std::wstring blockName;
    HANDLE mapping = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring filePath;
    HANDLE done = nullptr;
    HANDLE registerLock = nullptr;  // named: registrations of all processes
    HANDLE sendLock = nullptr;      // named: one send at a time, the done event is shared
    uint8_t* view = nullptr;
    int slotOffset = 0;
    DWORD threadId = 0xFFFFFFFF;
    std::atomic<bool> stopping{false};
    CriticalSection handlerLock;
    std::map<UINT, Handler> handlers;
    CriticalSection ownSendLock;

    ~Core() {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        // Fails while another participant still maps the block or holds the
        // file: the last one to leave deletes it.
        if (!filePath.empty()) DeleteFileW(filePath.c_str());
        if (done) CloseHandle(done);
        if (registerLock) CloseHandle(registerLock);
        if (sendLock) CloseHandle(sendLock);
    }

    const MsgCenterHeader* Header() const { return reinterpret_cast<const MsgCenterHeader*>(view); }

    int MemberCount() const {
        int32_t count = ReadInt(view);
        if (count < 0) return 0;
        return count > kMsgCenterMaxMembers ? kMsgCenterMaxMembers : count;
    }

    // Record i (1-based) when its slot offset names a whole slot of the block.
    bool ReadMember(int i, MsgCenterMember& out) const {
        std::memcpy(&out, view + i * sizeof(MsgCenterMember), sizeof out);
        return out.slotOffset >= kMsgCenterSlotSize &&
               out.slotOffset <= kMsgCenterMaxMembers * kMsgCenterSlotSize &&
               out.slotOffset % kMsgCenterSlotSize == 0;
    }

    std::optional<MsgCenterMember> Find(const wchar_t* wanted) const {
        if (!view || !wanted) return std::nullopt;
        MsgCenterMember member;
        for (int i = 1; i <= MemberCount(); ++i)
            if (ReadMember(i, member) && NameOf(member) == wanted) return member;
        return std::nullopt;
    }

    std::optional<MsgCenterMember> FindByThread(DWORD tid) const {
        MsgCenterMember member;
        for (int i = 1; i <= MemberCount(); ++i)
            if (ReadMember(i, member) && member.threadId == tid) return member;
        return std::nullopt;
    }

    void Dispatch(UINT message, WPARAM kind, LPARAM senderThread);
};

void CMsgCenter::Core::Dispatch(UINT message, WPARAM kind, LPARAM senderThread) {
    Handler handler;
    {
        LockGuard guard(handlerLock);
        auto it = handlers.find(message);
        if (it != handlers.end()) handler = it->second;
    }
    if (handler && !stopping) {
        MsgCenterMessage m;
        m.id = static_cast<int>(message - kMsgCenterMessageBase);
        m.kind = static_cast<int>(kind);
        // The slot of the very record that sent it: a name registered twice
        // must not make us read the other record's stale slot.
        const uint8_t* slot = nullptr;
        if (auto sender = FindByThread(static_cast<DWORD>(senderThread))) {
            m.sender = NameOf(*sender);
            slot = view + sender->slotOffset;
        } else if (slotOffset) {
            slot = view + slotOffset;
        }
        m.hasData = slot != nullptr;
        if (slot) {
            if (kind == kMsgKindValue) {
                m.value = ReadInt(slot);
            } else if (kind == kMsgKindTriple) {
                m.a = ReadInt(slot);
                m.b = ReadInt(slot + 4);
                m.c = ReadInt(slot + 8);
                m.text = ReadText(slot + 12, kMsgCenterMaxTripleText + 1);
            } else if (kind == kMsgKindText) {
                m.text = ReadText(slot, kMsgCenterMaxText + 1);
            }
        }
        if (kind >= kMsgKindValue && kind <= kMsgKindText) {
            try {
                handler(m);
            } catch (...) {
                // A failing handler must not end the message thread.
            }
        }
    }
    SetEvent(done);
}

namespace {

void MsgThreadProc(CMsgCenter::Core& core) {
    MSG msg;
    // Create the queue before looking at the stop flag: a stop that
    // could not post its quit message has set the flag by now.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    while (!core.stopping && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message >= WM_USER) core.Dispatch(msg.message, msg.wParam, msg.lParam);
    }
}

}  // namespace

CMsgCenter::CMsgCenter(const wchar_t* name, const std::wstring& scope) : core_(std::make_shared<Core>()) {
    core_->name.assign(name, wcsnlen(name, kMsgCenterNameChars));
    core_->blockName = std::wstring(kMsgCenterBlockName) + scope;
    core_->done = CreateEventW(nullptr, FALSE, FALSE, (core_->blockName + L"EVENT").c_str());
    core_->registerLock = CreateMutexW(nullptr, FALSE, (core_->blockName + L"LOCK").c_str());
    core_->sendLock = CreateMutexW(nullptr, FALSE, (core_->blockName + L"SEND").c_str());
    Register();
}

void CMsgCenter::Register() {
    Core& c = *core_;
    NamedMutexGuard guard(c.registerLock, kLockWaitMs);
    // Every participant knows the backing file: whoever leaves last deletes it.
    c.filePath = BackingFilePath(c.blockName);

    c.mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, c.blockName.c_str());
    if (!c.mapping && GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!c.filePath.empty()) {
            DeleteFileW(c.filePath.c_str());
            c.file = CreateFileW(c.filePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (c.file != INVALID_HANDLE_VALUE)
                c.mapping = CreateFileMappingW(c.file, nullptr, PAGE_READWRITE, 0, kMsgCenterBlockSize, c.blockName.c_str());
        }
        if (!c.mapping) {
            // Someone else created it meanwhile (the emulator's programs take no lock).
            c.mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, c.blockName.c_str());
            if (c.file != INVALID_HANDLE_VALUE) CloseHandle(c.file);
            c.file = INVALID_HANDLE_VALUE;
        }
    }
    if (!c.mapping) {
        c.filePath.clear();   // not a participant: the file is none of its business
        return;
    }
    c.view = static_cast<uint8_t*>(MapViewOfFile(c.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    MEMORY_BASIC_INFORMATION info = {};
    if (c.view && (!VirtualQuery(c.view, &info, sizeof info) || info.RegionSize < kMsgCenterBlockSize)) {
        UnmapViewOfFile(c.view);  // a block of another size is not ours to write
        c.view = nullptr;
    }
    if (!c.view) return;

    DWORD tid = 0;
    thread_ = StartPinnedThread([core = core_] { MsgThreadProc(*core); }, &tid);
    if (!thread_) return;
    c.threadId = tid;

    auto* header = reinterpret_cast<MsgCenterHeader*>(c.view);
    // A record of this name whose owner has ended is taken over, so nobody
    // sends to a dead record or reads its stale slot.
    MsgCenterMember member;
    for (int i = 1; i <= c.MemberCount(); ++i) {
        if (c.ReadMember(i, member) && NameOf(member) == c.name && !ThreadAlive(member.threadId)) {
            auto* record = reinterpret_cast<MsgCenterMember*>(c.view + i * sizeof(MsgCenterMember));
            record->threadId = tid;
            c.slotOffset = member.slotOffset;
            return;
        }
    }
    int32_t count = header->count;
    if (count < 0 || count >= kMsgCenterMaxMembers) {
        Stop(0);  // the block is full: a 16th record would lie outside it
        return;
    }
    count += 1;
    header->count = count;
    header->newestOffset = count * static_cast<int32_t>(sizeof(MsgCenterMember));
    header->count2 += 1;
    auto* record = reinterpret_cast<MsgCenterMember*>(c.view + count * sizeof(MsgCenterMember));
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(record->name, c.name.c_str(), c.name.size() * sizeof(wchar_t));
    record->slotOffset = count * kMsgCenterSlotSize;
    record->threadId = tid;
    c.slotOffset = record->slotOffset;
}

CMsgCenter::~CMsgCenter() {
    core_->stopping = true;
    if (thread_) {
        PostThreadMessageW(core_->threadId, WM_QUIT, 0, 0);
        CloseHandle(thread_);
    }
    LockGuard guard(core_->handlerLock);
    core_->handlers.clear();
}

bool CMsgCenter::Stop(DWORD waitMs) {
    core_->stopping = true;
    if (!thread_) return true;
    PostThreadMessageW(core_->threadId, WM_QUIT, 0, 0);
    return WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0;
}

bool CMsgCenter::IsRegistered() const { return core_->slotOffset != 0; }
DWORD CMsgCenter::ThreadId() const { return core_->threadId; }
int CMsgCenter::SlotOffset() const { return core_->slotOffset; }

int CMsgCenter::RegisterHandler(int id, Handler handler) {
    LockGuard guard(core_->handlerLock);
    core_->handlers.emplace(static_cast<UINT>(id) + kMsgCenterMessageBase, std::move(handler));
    return 0;
}

std::optional<MsgCenterMember> CMsgCenter::FindMember(const wchar_t* name) const { return core_->Find(name); }

bool CMsgCenter::WriteSlot(const void* data, size_t size) {
    if (!IsRegistered() || size > static_cast<size_t>(kMsgCenterSlotSize)) return false;
    std::memcpy(core_->view + core_->slotOffset, data, size);
    return true;
}

bool CMsgCenter::PostToMember(const wchar_t* target, int kind, int id) {
    if (!IsRegistered()) return false;
    auto member = core_->Find(target);
    if (!member || !ThreadAlive(member->threadId)) return false;
    for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
        if (PostThreadMessageW(member->threadId, static_cast<UINT>(id) + kMsgCenterMessageBase, kind,
                               static_cast<LPARAM>(core_->threadId)))
            return true;
        Sleep(100);
    }
    return false;
}

void CMsgCenter::SendText(const std::wstring& text, const wchar_t* target, int id) {
    if (!IsRegistered()) return;
    LockGuard own(core_->ownSendLock);
    NamedMutexGuard system(core_->sendLock, doneTimeout_);
    size_t chars = text.size() < static_cast<size_t>(kMsgCenterMaxText) ? text.size() : kMsgCenterMaxText;
    uint8_t* slot = core_->view + core_->slotOffset;
    std::memcpy(slot, text.data(), chars * sizeof(wchar_t));
    std::memset(slot + chars * sizeof(wchar_t), 0, sizeof(wchar_t));
    if (!target || !*target) return;
    // A receiver that answered an earlier send only after its time-out left
    // the event set; waiting on that would return before this text was read,
    // and the next send would overwrite it.
    ResetEvent(core_->done);
    // A receiver whose thread blocks or ends after the post never answers.
    if (PostToMember(target, kMsgKindText, id)) WaitForSingleObject(core_->done, doneTimeout_);
}

namespace {

std::wstring OrderEventName(int n, const std::wstring& scope) {
    return L"EVENTORDER_EVENTID_" + std::to_wstring(n) + scope;
}

HANDLE OpenOrderEvent(const std::wstring& name) {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    return event ? event : CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

}  // namespace

int SetOrderEvent(int n, const std::wstring& scope) {
    std::wstring name = OrderEventName(n, scope);
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (event) {
        SetEvent(event);
        CloseHandle(event);
        return 1;
    }
    // Kept open for the life of the process, so the point stays reached.
    event = CreateEventW(nullptr, TRUE, TRUE, name.c_str());
    if (event) SetEvent(event);
    return 1;
}

int WaitOrderEvent(int n, DWORD timeoutMs, const std::wstring& scope) {
    HANDLE event = OpenOrderEvent(OrderEventName(n, scope));
    if (!event) return 1;
    WaitForSingleObject(event, timeoutMs);
    CloseHandle(event);
    return 1;
}

bool AwaitOrderEvent(int n, HANDLE cancel, const std::wstring& scope) {
    HANDLE event = OpenOrderEvent(OrderEventName(n, scope));
    if (!event) return false;
    HANDLE both[2] = {event, cancel};
    DWORD woke = WaitForMultipleObjects(cancel ? 2 : 1, both, FALSE, INFINITE);
    CloseHandle(event);
    return woke == WAIT_OBJECT_0;
}
