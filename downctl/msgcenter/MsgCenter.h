#pragma once
// Cross-process messaging of the emulator downloader. Each taking part
// process registers one participant under a short name in a named shared
// block; a text goes into the sender's own data slot, a thread message tells
// the receiver's message thread which slot to read, and a system-wide event
// tells the sender that the receiver has handled it.
//
// The block, its records and the thread messages can come from any process
// (the emulator's own installer and updater write into the same block), so
// everything read from the block is bounded to the block and to one slot.
//
// Construct and destroy participants outside DllMain and static destructors:
// construction starts a thread; destruction never waits for it. The message
// thread keeps its module loaded until it ends, so a library that owns a
// participant calls Stop() (or destroys it) before it is unloaded.
// One send runs at a time across the system (the done event is shared): a
// handler that itself sends holds up the sender until its time-out.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

inline constexpr wchar_t kMsgCenterBlockName[] = L"{5B8F95B9-7492-443d-B10B-24DAE51CE746}";
constexpr DWORD kMsgCenterBlockSize = 0x10000;
constexpr int kMsgCenterSlotSize = 4096;
constexpr int kMsgCenterMaxMembers = 15;
constexpr int kMsgCenterNameChars = 11;
constexpr UINT kMsgCenterMessageBase = 5000;
constexpr int kMsgCenterMaxText = kMsgCenterSlotSize / 2 - 1;          // kind 3
constexpr int kMsgCenterMaxTripleText = (kMsgCenterSlotSize - 12) / 2 - 1;  // kind 2

// Message ids of this system (the message number is id + 5000).
constexpr int IPC_SETUP_PROGRESS = 12289;

enum MsgKind { kMsgKindValue = 1, kMsgKindTriple = 2, kMsgKindText = 3 };

#pragma pack(push, 1)
struct MsgCenterHeader {
    int32_t count;         // records written so far
    int32_t newestOffset;  // offset of the newest record: 32 x count
    int32_t count2;        // kept in step with count, never read
    uint8_t reserved[20];
};
struct MsgCenterMember {
    wchar_t name[12];      // at most 11 characters and a terminator
    int32_t slotOffset;    // registration number x 4096
    uint32_t threadId;     // the participant's message thread
};
#pragma pack(pop)
static_assert(sizeof(MsgCenterHeader) == 32 && sizeof(MsgCenterMember) == 32);
static_assert(sizeof(wchar_t) == 2);

// What a handler receives. Kind 1 carries value, kind 2 a, b, c and text,
// kind 3 text; hasData is false when the sender's slot could not be found.
struct MsgCenterMessage {
    int id = 0;
    int kind = 0;
    std::wstring sender;   // empty for a thread without a record
    bool hasData = false;
    int32_t value = 0;
    int32_t a = 0, b = 0, c = 0;
    std::wstring text;
};

class CMsgCenter {
public:
    using Handler = std::function<void(const MsgCenterMessage&)>;

    // Registers the participant. `scope` is appended to every shared name
    // (block, backing file, done event, locks) so tests can run side by side;
    // the product always uses the empty scope.
    explicit CMsgCenter(const wchar_t* name, const std::wstring& scope = L"");
    ~CMsgCenter();
    CMsgCenter(const CMsgCenter&) = delete;
    CMsgCenter& operator=(const CMsgCenter&) = delete;

    // False when the block could be neither opened nor created, or when it
    // already holds its 15 records and none is this name's ended owner's.
    bool IsRegistered() const;
    DWORD ThreadId() const;
    int SlotOffset() const;   // 0 when not registered

    // Enters the handler under id + 5000; an id that has one keeps it. Returns 0.
    int RegisterHandler(int id, Handler handler);

    // Writes the text (at most 2047 characters, longer ones are cut) into the
    // own slot; with a target, posts it as kind 3 and waits until the
    // receiver has handled it, at most DoneTimeout().
    void SendText(const std::wstring& text, const wchar_t* target, int id);
    // Raw slot write for senders of kinds 1 and 2 (the emulator's own).
    bool WriteSlot(const void* data, size_t size);
    // True when the message was posted to the target's live thread.
    bool PostToMember(const wchar_t* target, int kind, int id);
    // The first record in block order with exactly this name.
    std::optional<MsgCenterMember> FindMember(const wchar_t* name) const;

    void SetDoneTimeout(DWORD ms) { doneTimeout_ = ms; }
    DWORD DoneTimeout() const { return doneTimeout_; }

    // Stops the message thread and waits for it at most waitMs. Never call
    // it from DllMain; the destructor stops the thread without waiting.
    bool Stop(DWORD waitMs);

    struct Core;

private:
    void Register();

    std::shared_ptr<Core> core_;
    HANDLE thread_ = nullptr;
    DWORD doneTimeout_ = 10000;
};

// Named order events "EVENTORDER_EVENTID_<n>": one thread waits until another
// (in any process) has reached a point. Events are never reset. `scope` is
// appended to the name as for the participants (empty in the product).
int SetOrderEvent(int n, const std::wstring& scope = L"");
// Waits until the event is set or the time-out passes. Returns 1 either
// way: a caller that must know the point was reached waits without time-out.
int WaitOrderEvent(int n, DWORD timeoutMs, const std::wstring& scope = L"");
// Waits without time-out until the event is set (true) or `cancel` is (false).
bool AwaitOrderEvent(int n, HANDLE cancel, const std::wstring& scope = L"");
