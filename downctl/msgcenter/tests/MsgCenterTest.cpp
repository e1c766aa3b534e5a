/*
 * Exercises CMsgCenter and the order events, both inside one process and across helper programs.
 * Each test takes its own scope, so its block, backing file, done event and locks are shared with
 * no other test or process. BlockView maps the block directly to check or overwrite its records,
 * Start and RunToEnd launch the helper programs msgpeer and msgblockdump from the test's own
 * directory, and an order event tells the test when a helper's participant is ready. Handlers run
 * on the participant's message thread, so Received counts their calls and tests poll that count
 * with a 30-second limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include "FileUtil.h"
#include "MsgCenter.h"
#include "TextConvert.h"

namespace {

// Each test has its own block, so the suite's processes never meet.
std::wstring UniqueScope() {
    // Process id plus a per-process counter: in process 1234 the second call gives "-t1234-2", so
    // scopes differ between processes and between tests of one process.
    static int n = 0;
    return L"-t" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n);
}

// Each process gets its own band of 16 numbers: process id 12345 gives 100000 + 2345 x 16 + 1 =
// 137521 on the first call.
int UniqueOrderEvent() {
    static int n = 0;
    return 100000 + static_cast<int>(GetCurrentProcessId() % 10000) * 16 + ++n;
}

// Maps the block of a scope that a participant has already created; view stays null when no block
// exists, so tests assert view before using it.
struct BlockView {
    explicit BlockView(const std::wstring& scope) {
        mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (kMsgCenterBlockName + scope).c_str());
        // Size 0 maps the whole block, so all 0x10000 bytes, header and slots, are reachable.
        if (mapping) view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~BlockView() {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
    }
    MsgCenterHeader* header() { return reinterpret_cast<MsgCenterHeader*>(view); }
    // Record i lies at 32 x i because the header takes the first 32 bytes; record 1, the first
    // participant, is at byte 32.
    MsgCenterMember* member(int i) { return reinterpret_cast<MsgCenterMember*>(view + 32 * i); }
    // The offset is a byte offset into the block, as stored in slotOffset; 4096 is the first
    // participant's slot.
    const wchar_t* slot(int offset) { return reinterpret_cast<const wchar_t*>(view + offset); }
    HANDLE mapping = nullptr;
    uint8_t* view = nullptr;
};

// Runs a helper program beside the test; returns its process handle.
HANDLE Start(const std::wstring& args, HANDLE stdoutWrite = nullptr) {
    // The program name comes first in args; ".exe" and the closing quote go before its first
    // space, so "msgpeer --scope x" runs the quoted msgpeer.exe from the module directory.
    std::wstring cmd = L"\"" + GetModuleDir() + args;
    cmd.insert(cmd.find(L' '), L".exe\"");
    STARTUPINFOW si = {sizeof si};
    // With a pipe, both stdout and stderr go into it, and handle inheritance is switched on only
    // in that case.
    if (stdoutWrite) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = stdoutWrite;
        si.hStdError = stdoutWrite;
    }
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, stdoutWrite != nullptr, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return nullptr;
    // Only the process handle is kept; the caller must close it.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Returns the helper's exit code, or 999 when it could not be started.
DWORD RunToEnd(const std::wstring& args, std::string* output = nullptr) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (output) CreatePipe(&readEnd, &writeEnd, &sa, 0);
    HANDLE process = Start(args, writeEnd);
    // The parent's copy of the write end is closed so that ReadFile reports end of pipe once the
    // helper exits; reading before waiting also keeps a helper with much output from blocking on a
    // full pipe.
    if (writeEnd) CloseHandle(writeEnd);
    if (!process) return 999;
    if (readEnd) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output->append(buffer, got);
        CloseHandle(readEnd);
    }
    // Waits at most 60 seconds; a helper still running then reports STILL_ACTIVE as its code.
    WaitForSingleObject(process, 60000);
    DWORD code = 999;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

// Binary read; a missing file gives an empty string.
std::string ReadFileText(const std::wstring& path) {
    std::string text;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
        fclose(f);
    }
    return text;
}

// A raw post as a foreign thread makes it; the receiver's queue may not exist yet.
bool Post(DWORD thread, int id, int kind, DWORD sender) {
    // Retries every 20 ms for up to 30 seconds because PostThreadMessageW fails until the target
    // thread has a message queue. wParam carries the kind and lParam the thread id the receiver
    // takes as the sender's.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(20))
        if (PostThreadMessageW(thread, id + kMsgCenterMessageBase, kind, sender)) return true;
    return false;
}

// last is written before count is raised, so a reader that has seen the new count also sees that
// message.
struct Received {
    std::atomic<int> count{0};
    MsgCenterMessage last;
    CMsgCenter::Handler Handler(DWORD delayMs = 0) {
        return [this, delayMs](const MsgCenterMessage& m) {
            if (delayMs) Sleep(delayMs);
            last = m;
            ++count;
        };
    }
    // Polls every 25 ms; true once at least n calls have arrived.
    bool WaitFor(int n) {
        for (DWORD start = GetTickCount(); count < n && GetTickCount() - start < 30000;) Sleep(25);
        return count >= n;
    }
};

TEST(MsgCenter, FirstCreatesBlockAndFileSecondOpensIt) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    CMsgCenter plugin(L"oxbrin", scope);
    ASSERT_TRUE(downloader.IsRegistered());
    ASSERT_TRUE(plugin.IsRegistered());
    // The first participant creates both the block and its backing file in the temp directory,
    // named after the scope.
    EXPECT_TRUE(FileExists(GetTempDir() + L"ProTmpFile" + scope));

    BlockView block(scope);
    ASSERT_TRUE(block.view);
    EXPECT_EQ(block.header()->count, 2);
    // The newest record offset is 32 x count: two records give 64.
    EXPECT_EQ(block.header()->newestOffset, 64);
    EXPECT_EQ(block.header()->count2, 2);
    EXPECT_STREQ(block.member(1)->name, L"downloader");
    EXPECT_EQ(block.member(1)->slotOffset, 4096);
    EXPECT_EQ(block.member(1)->threadId, downloader.ThreadId());
    EXPECT_STREQ(block.member(2)->name, L"oxbrin");
    EXPECT_EQ(block.member(2)->slotOffset, 8192);

    std::string dump;
    // msgblockdump reads the same block from another process and prints the header and each
    // record's offset, name and slot.
    EXPECT_EQ(RunToEnd(L"msgblockdump --scope " + scope, &dump), 0u);
    EXPECT_NE(dump.find("count=2 newest=64 count2=2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 1 at=32 name=downloader slot=4096"), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 2 at=64 name=oxbrin slot=8192"), std::string::npos) << dump;
}

// The backing file goes with the block, whoever created it: the last
// participant to leave deletes it. The creator may leave first, or its
// process may end without leaving at all (a program that ends does not tear
// its participant down).
TEST(MsgCenter, LastToLeaveDeletesTheBackingFile) {
    // Stopped first, so the participant is gone when reset returns.
    auto leave = [](std::unique_ptr<CMsgCenter>& p) {
        // The destructor does not wait for the message thread, so Stop waits for it first; only
        // then has the participant let go of the block.
        EXPECT_TRUE(p->Stop(10000));
        p.reset();
    };
    // In the second pass a msgpeer process creates the block and is killed, so the creator never
    // leaves.
    for (bool creatorEnds : {false, true}) {
        SCOPED_TRACE(creatorEnds ? "creator's process ends" : "creator leaves first");
        std::wstring scope = UniqueScope();
        std::wstring file = GetTempDir() + L"ProTmpFile" + scope;
        std::unique_ptr<CMsgCenter> creator;
        HANDLE creatorProcess = nullptr;
        if (creatorEnds) {
            int ready = UniqueOrderEvent();
            std::wstring out = GetTempDir() + L"msgpeer" + scope + L".txt";
            // The helper sets the order event ready once its participant is registered; the test
            // waits for that before checking the file.
            creatorProcess = Start(L"msgpeer --scope " + scope + L" recv oxbrin " + out + L" 1 60000 " +
                                   std::to_wstring(ready));
            ASSERT_TRUE(creatorProcess);
            WaitOrderEvent(ready, 30000);
        } else {
            creator = std::make_unique<CMsgCenter>(L"oxbrin", scope);
        }
        ASSERT_TRUE(FileExists(file));
        auto last = std::make_unique<CMsgCenter>(L"downloader", scope);
        ASSERT_TRUE(last->IsRegistered());
        if (creatorEnds) {
            // A killed process leaves nothing behind, so only the last participant can delete the
            // file.
            TerminateProcess(creatorProcess, 1);
            EXPECT_EQ(WaitForSingleObject(creatorProcess, 20000), WAIT_OBJECT_0);
            CloseHandle(creatorProcess);
        } else {
            leave(creator);
        }
        // The remaining participant still maps the block, so the file must survive the creator.
        EXPECT_TRUE(FileExists(file)) << "the block is still mapped";
        leave(last);
        EXPECT_FALSE(FileExists(file));
    }
}

TEST(MsgCenter, ElevenCharacterNameKeepsItsTerminator) {
    std::wstring scope = UniqueScope();
    CMsgCenter longName(L"abcdefghijk", scope);
    // Cut to the same 11 characters as the first, this live name still gets its own second record.
    CMsgCenter tooLong(L"abcdefghijklmnop", scope);  // cut to 11
    BlockView block(scope);
    EXPECT_STREQ(block.member(1)->name, L"abcdefghijk");
    // Eleven characters fill the name up to index 10; index 11 of the 12-character array keeps the
    // terminator.
    EXPECT_EQ(block.member(1)->name[11], L'\0');
    EXPECT_STREQ(block.member(2)->name, L"abcdefghijk");
    EXPECT_EQ(block.member(2)->slotOffset, 8192);
}

TEST(MsgCenter, SendReturnsAfterTheHandlerHasRun) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    CMsgCenter plugin(L"oxbrin", scope);
    Received got;
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, got.Handler(300));
    // The second registration for an id is ignored; were it to replace the first, this handler
    // would fail the test.
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, [](const MsgCenterMessage&) { FAIL() << "first handler stays"; });

    downloader.SendText(L"0|50", L"oxbrin", IPC_SETUP_PROGRESS);
    // The handler sleeps 300 ms, yet it has already run when SendText returns: the send waits for
    // the done event.
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(got.last.text, L"0|50");
    EXPECT_EQ(got.last.sender, L"downloader");
    EXPECT_EQ(got.last.kind, kMsgKindText);

    // kMsgCenterMaxText is 4096 / 2 - 1 = 2047 characters, the most a 4096-byte slot holds with a
    // terminator.
    std::wstring full(kMsgCenterMaxText, L'x');
    downloader.SendText(full, L"oxbrin", IPC_SETUP_PROGRESS);
    EXPECT_EQ(got.last.text, full);
    downloader.SendText(full + L"yyyy", L"oxbrin", IPC_SETUP_PROGRESS);
    // 2051 characters are cut to the 2047 that fit.
    EXPECT_EQ(got.last.text, full) << "a longer text is cut to the slot";
}

TEST(MsgCenter, UnknownTargetReturnsAtOnceAndLeavesTextInSlot) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    DWORD start = GetTickCount();
    downloader.SendText(L"1|100", L"nobody", IPC_SETUP_PROGRESS);
    // No record carries the name, so nothing is posted and the send does not wait for the done
    // event.
    EXPECT_LT(GetTickCount() - start, 1000u);
    BlockView block(scope);
    // The own slot of the first record is at 4096; the text is written there even without a
    // receiver.
    EXPECT_STREQ(block.slot(4096), L"1|100");
    EXPECT_FALSE(downloader.PostToMember(L"nobody", kMsgKindText, IPC_SETUP_PROGRESS));
}

TEST(MsgCenter, ReceiverThatNeverAnswersHoldsTheSenderOnlyForTheTimeout) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    CMsgCenter plugin(L"oxbrin", scope);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, [release](const MsgCenterMessage&) { WaitForSingleObject(release, 5000); });
    downloader.SetDoneTimeout(300);
    DWORD start = GetTickCount();
    downloader.SendText(L"0|1", L"oxbrin", IPC_SETUP_PROGRESS);
    DWORD took = GetTickCount() - start;
    // The lower bound sits a little under 300 ms to allow for the coarse resolution of
    // GetTickCount.
    EXPECT_GE(took, 250u);
    EXPECT_LT(took, 3000u);
    // Released only now, so the handler can return and Stop can end the thread within its 5
    // seconds.
    SetEvent(release);
    EXPECT_TRUE(plugin.Stop(5000));
    CloseHandle(release);
}

// The first handler call takes 600 ms against a 200 ms time-out, so its done signal arrives after
// that send has already given up.
TEST(MsgCenter, LateAnswerToATimedOutSendDoesNotReleaseTheNextOne) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    CMsgCenter plugin(L"oxbrin", scope);
    std::mutex lock;
    std::vector<std::wstring> texts;
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, [&](const MsgCenterMessage& m) {
        bool first = texts.empty();
        Sleep(first ? 600 : 300);  // the first answer comes after the sender gave up
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(m.text);
    });
    auto received = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    };
    downloader.SetDoneTimeout(200);
    downloader.SendText(L"0|1", L"oxbrin", IPC_SETUP_PROGRESS);
    // The late answer comes in after the send gave up: waited for, not timed.
    for (DWORD start = GetTickCount(); received().empty() && GetTickCount() - start < 30000;) Sleep(20);
    ASSERT_EQ(received().size(), 1u);
    // Had the late done signal stayed set, this send would return before its handler's 300 ms were
    // over and received() would still hold only "0|1".
    downloader.SetDoneTimeout(5000);
    downloader.SendText(L"0|2", L"oxbrin", IPC_SETUP_PROGRESS);
    EXPECT_EQ(received(), (std::vector<std::wstring>{L"0|1", L"0|2"})) << "the send returns after its text was handled";
    downloader.SendText(L"0|3", L"oxbrin", IPC_SETUP_PROGRESS);
    // The third send already waited for its handler; Stop then ends the thread with all three
    // texts recorded.
    EXPECT_TRUE(plugin.Stop(5000));
    EXPECT_EQ(received(), (std::vector<std::wstring>{L"0|1", L"0|2", L"0|3"}));
}

// Fifteen records fill the block: record i has slot i x 4096, so the last ends at 16 x 4096 =
// 0x10000.
TEST(MsgCenter, FullBlockRefusesASixteenthRecord) {
    std::wstring scope = UniqueScope();
    std::vector<std::unique_ptr<CMsgCenter>> members;
    for (int i = 0; i < kMsgCenterMaxMembers; ++i) {
        members.push_back(std::make_unique<CMsgCenter>((L"m" + std::to_wstring(i)).c_str(), scope));
        ASSERT_TRUE(members.back()->IsRegistered());
    }
    EXPECT_EQ(members.back()->SlotOffset(), 15 * 4096);
    CMsgCenter extra(L"extra", scope);
    EXPECT_FALSE(extra.IsRegistered());
    // Without a slot the send neither writes nor posts, and m0's handler-less thread gets nothing.
    extra.SendText(L"nothing", L"m0", IPC_SETUP_PROGRESS);  // no slot: does nothing
    BlockView block(scope);
    // The refused participant appended nothing: the count stays at 15.
    EXPECT_EQ(block.header()->count, 15);
    EXPECT_FALSE(extra.FindMember(L"extra"));
}

TEST(MsgCenter, NameOfAnEndedOwnerIsTakenOver) {
    std::wstring scope = UniqueScope();
    CMsgCenter downloader(L"downloader", scope);
    DWORD oldThread;
    {
        CMsgCenter first(L"oxbrin", scope);
        oldThread = first.ThreadId();
        // Stopping ends the thread while its record stays in the block.
        EXPECT_TRUE(first.Stop(5000));
        // The old record's thread has ended: nothing is posted to it.
        EXPECT_FALSE(downloader.PostToMember(L"oxbrin", kMsgKindText, IPC_SETUP_PROGRESS));
    }
    CMsgCenter again(L"oxbrin", scope);
    // The name's old record is reused: same slot 8192, no new record, only the thread id replaced.
    EXPECT_EQ(again.SlotOffset(), 8192);
    BlockView block(scope);
    EXPECT_EQ(block.header()->count, 2);
    EXPECT_NE(block.member(2)->threadId, oldThread);
    EXPECT_EQ(block.member(2)->threadId, again.ThreadId());

    // A second live participant of one name gets its own record; the older is found.
    CMsgCenter twin(L"oxbrin", scope);
    // A live owner's name is not taken over; the twin gets record 3 and slot 3 x 4096 = 12288.
    EXPECT_EQ(twin.SlotOffset(), 3 * 4096);
    // FindMember goes in block order, so the older record 2 wins over the twin's record 3.
    EXPECT_EQ(downloader.FindMember(L"oxbrin")->threadId, again.ThreadId());
}

TEST(MsgCenter, MessageFromAThreadWithoutRecordReadsTheOwnSlot) {
    std::wstring scope = UniqueScope();
    CMsgCenter plugin(L"oxbrin", scope);
    Received got;
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, got.Handler());
    plugin.SendText(L"own", L"", IPC_SETUP_PROGRESS);  // stays in the slot
    // No record has thread id 12345, so the sender is empty and the text comes from the receiver's
    // own slot.
    ASSERT_TRUE(Post(plugin.ThreadId(), IPC_SETUP_PROGRESS, kMsgKindText, 12345));
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_EQ(got.last.sender, L"");
    EXPECT_EQ(got.last.text, L"own");
}

TEST(MsgCenter, HostileBlockContentsStayBounded) {
    std::wstring scope = UniqueScope();
    CMsgCenter plugin(L"oxbrin", scope);
    Received got;
    plugin.RegisterHandler(IPC_SETUP_PROGRESS, got.Handler());
    BlockView block(scope);
    // A foreign process scribbles: an absurd count, slots outside the block,
    // names without terminators, a slot text without terminator.
    block.member(1)->slotOffset = 0x7FFFF000;
    // A count of 100000 is far past the 15 records the block can hold; every walk over the records
    // must stop at the block's end.
    block.header()->count = 100000;
    for (int i = 2; i <= 15; ++i) {
        wmemset(block.member(i)->name, L'Z', 12);
        // Odd records point 4096 bytes before the block and even ones just past its end at 65536.
        block.member(i)->slotOffset = (i % 2) ? -4096 : 4096 * 16;
        block.member(i)->threadId = 4242;
    }
    // Record 1 is still named oxbrin, but its slot lies outside the block, so it is not found.
    EXPECT_FALSE(plugin.FindMember(L"oxbrin")) << "a record with a slot outside the block is ignored";
    EXPECT_FALSE(plugin.FindMember(L"ZZZZZZZZZZZZ"));
    // The sender 4242 matches records whose slots are out of bounds; the message must still reach
    // the handler, once as kind 3 and once as kind 2.
    ASSERT_TRUE(Post(plugin.ThreadId(), IPC_SETUP_PROGRESS, kMsgKindText, 4242));
    ASSERT_TRUE(got.WaitFor(1));
    ASSERT_TRUE(Post(plugin.ThreadId(), IPC_SETUP_PROGRESS, kMsgKindTriple, 4242));
    ASSERT_TRUE(got.WaitFor(2));
    // A count past the last record reads as a full block, so the newcomer is refused and nothing
    // is written.
    CMsgCenter late(L"late", scope);
    EXPECT_FALSE(late.IsRegistered());
    EXPECT_EQ(block.header()->count, 100000) << "nothing appended past the last record";

    // The own slot filled to its end without terminator reads as 2047 characters.
    block.member(1)->slotOffset = 4096;
    // Record 1 is restored so that the receiver's own slot can be found again.
    block.header()->count = 1;
    // 2048 wide characters fill all 4096 bytes of the slot, leaving no terminator.
    wmemset(const_cast<wchar_t*>(block.slot(4096)), L'q', 2048);
    ASSERT_TRUE(Post(plugin.ThreadId(), IPC_SETUP_PROGRESS, kMsgKindText, 999));
    ASSERT_TRUE(got.WaitFor(3));
    // The text is cut at the slot's end: kMsgCenterMaxText + 1 is the full 2048 characters of the
    // slot.
    EXPECT_EQ(got.last.text.size(), static_cast<size_t>(kMsgCenterMaxText + 1));
}

TEST(MsgCenter, TextsCrossProcessesAndAReceiverThatRestarts) {
    std::wstring scope = UniqueScope();
    std::wstring out = GetTempDir() + L"msgpeer" + scope + L".txt";
    DeleteFileW(out.c_str());
    CMsgCenter downloader(L"downloader", scope);

    int ready = UniqueOrderEvent();
    // msgpeer recv writes one line per message it gets to the out file and sets the order event
    // ready once registered.
    HANDLE receiver = Start(L"msgpeer --scope " + scope + L" recv oxbrin " + out + L" 2 20000 " + std::to_wstring(ready));
    ASSERT_TRUE(receiver);
    ASSERT_EQ(WaitOrderEvent(ready, 20000), 1);
    downloader.SendText(L"0|50", L"oxbrin", IPC_SETUP_PROGRESS);
    downloader.SendText(L"1|100", L"oxbrin", IPC_SETUP_PROGRESS);
    ASSERT_EQ(WaitForSingleObject(receiver, 20000), WAIT_OBJECT_0);
    CloseHandle(receiver);
    // Each line gives the message's fields in MsgCenterMessage order: id, kind, sender, hasData,
    // value, a, b and c, then the text, which may itself hold a pipe sign.
    EXPECT_EQ(ReadFileText(out), "12289|3|downloader|1|0|0,0,0|0|50\n12289|3|downloader|1|0|0,0,0|1|100\n");

    // Receiver gone: the sender does not wait for its answer (a wait would
    // last the whole done time-out, far longer than any load makes a send).
    DWORD start = GetTickCount();
    // The receiver's thread has ended, so the post fails and the send returns without waiting for
    // the done event.
    downloader.SendText(L"0|0", L"oxbrin", IPC_SETUP_PROGRESS);
    EXPECT_LT(GetTickCount() - start, downloader.DoneTimeout() / 2);

    // It comes back and takes over its record.
    DeleteFileW(out.c_str());
    int ready2 = UniqueOrderEvent();
    // The restarted receiver registers under the same name and takes over the record of its ended
    // owner.
    receiver = Start(L"msgpeer --scope " + scope + L" recv oxbrin " + out + L" 3 20000 " + std::to_wstring(ready2));
    ASSERT_EQ(WaitOrderEvent(ready2, 20000), 1);
    std::string dump;
    RunToEnd(L"msgblockdump --scope " + scope, &dump);
    // The count is still 2: no record was added for the returning receiver.
    EXPECT_NE(dump.find("count=2 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 2 at=64 name=oxbrin slot=8192"), std::string::npos) << dump;
    EXPECT_NE(dump.find("alive=1"), std::string::npos) << dump;

    downloader.SendText(L"0|0", L"oxbrin", IPC_SETUP_PROGRESS);
    // The emulator's installer and updater send from their own processes.
    // What counts is what the receiver got: under heavy load a post may be
    // reported failed after it was delivered, and the sender then gives up.
    RunToEnd(L"msgpeer --scope " + scope + L" send installer oxbrin 12289 2|安装");
    // The raw send carries kind 2 with a, b and c set to 7, 8 and 9 and the text "new"; the
    // receiver reports it under id 8192.
    RunToEnd(L"msgpeer --scope " + scope + L" raw updater oxbrin 8192 2 7 8 9 new");
    ASSERT_EQ(WaitForSingleObject(receiver, 20000), WAIT_OBJECT_0);
    CloseHandle(receiver);
    // The check is on what the receiver wrote, since a send that gave up may still have been
    // delivered.
    EXPECT_EQ(ReadFileText(out), "12289|3|downloader|1|0|0,0,0|0|0\n"
                                 "12289|3|installer|1|0|0,0,0|2|安装\n"
                                 "8192|2|updater|1|0|7,8,9|new\n");
    DeleteFileW(out.c_str());
}

TEST(MsgCenter, ValueMessageFromAnotherProcess) {
    std::wstring scope = UniqueScope();
    CMsgCenter plugin(L"oxbrin", scope);
    Received got;
    plugin.RegisterHandler(8193, got.Handler());
    // Kind 1 carries only a value; here it is 77, and the other numbers given to the raw send do
    // not reach the handler.
    EXPECT_EQ(RunToEnd(L"msgpeer --scope " + scope + L" raw updater oxbrin 8193 1 77 0 0 x"), 0u);
    ASSERT_TRUE(got.WaitFor(1));
    EXPECT_EQ(got.last.kind, kMsgKindValue);
    EXPECT_EQ(got.last.value, 77);
    EXPECT_EQ(got.last.sender, L"updater");
}

TEST(OrderEvent, SetBeforeWaitAndWaitBeforeSet) {
    int n = UniqueOrderEvent();
    EXPECT_EQ(SetOrderEvent(n), 1);
    // The event is never reset, so a wait that starts after the set returns at once, even with a
    // time-out of 0.
    EXPECT_EQ(WaitOrderEvent(n, 0), 1);

    int m = UniqueOrderEvent();
    std::atomic<int> woke{-1};
    // woke starts at -1, a value WaitOrderEvent never returns, so the check below shows that the
    // waiter is still blocked.
    std::thread waiter([&] { woke = WaitOrderEvent(m, 10000); });
    Sleep(100);
    EXPECT_EQ(woke, -1);
    SetOrderEvent(m);
    waiter.join();
    EXPECT_EQ(woke, 1);

    DWORD start = GetTickCount();
    // The time-out also returns 1; only the time spent, at least 150 of the 200 ms, shows that
    // nothing set the event.
    EXPECT_EQ(WaitOrderEvent(UniqueOrderEvent(), 200), 1) << "a time-out is not reported";
    EXPECT_GE(GetTickCount() - start, 150u);
}

}  // namespace
