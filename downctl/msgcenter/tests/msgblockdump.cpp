// msgblockdump [--scope S]
// Prints the message centre's shared block: the header, then one line per
// record with its offset, name, slot, thread and whether that thread lives,
// and the start of the slot's text.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "MsgCenter.h"
#include "TextConvert.h"

// Opens the message centre's named block read-only and prints its header and its records, one line
// each. The name is the block's base name plus the text after --scope. The program exits with 1
// when the mapping or its view cannot be had. The header's count is clamped to
// 0..kMsgCenterMaxMembers. Record i is copied from i record-sizes into the view. A slot's text is
// read only when its offset is a whole number of slots, from the first slot to slot
// kMsgCenterMaxMembers. Names stop at 12 characters and text at 40. A thread counts as alive only
// when it opens for querying and still reports STILL_ACTIVE.
int wmain(int argc, wchar_t** argv) {
    std::wstring name = kMsgCenterBlockName;
    if (argc > 2 && wcscmp(argv[1], L"--scope") == 0) name += argv[2];
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping) {
        std::printf("no block\n");
        return 1;
    }
    auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kMsgCenterBlockSize));
    if (!view) return 1;
    MsgCenterHeader header;
    std::memcpy(&header, view, sizeof header);
    std::printf("count=%d newest=%d count2=%d\n", header.count, header.newestOffset, header.count2);
    int count = header.count < 0 ? 0 : header.count > kMsgCenterMaxMembers ? kMsgCenterMaxMembers : header.count;
    for (int i = 1; i <= count; ++i) {
        MsgCenterMember m;
        std::memcpy(&m, view + i * sizeof m, sizeof m);
        std::wstring member(m.name, wcsnlen(m.name, 12));
        bool slotOk = m.slotOffset >= kMsgCenterSlotSize && m.slotOffset <= kMsgCenterMaxMembers * kMsgCenterSlotSize &&
                      m.slotOffset % kMsgCenterSlotSize == 0;
        std::wstring text;
        if (slotOk) {
            const wchar_t* slot = reinterpret_cast<const wchar_t*>(view + m.slotOffset);
            text.assign(slot, wcsnlen(slot, 40));
        }
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, m.threadId);
        DWORD code = 0;
        bool alive = thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
        if (thread) CloseHandle(thread);
        std::printf("record %d at=%d name=%s slot=%d thread=%lu alive=%d text=%s\n", i,
                    int(i * sizeof m), WideToUtf8(member).c_str(), m.slotOffset,
                    static_cast<unsigned long>(m.threadId), alive ? 1 : 0, WideToUtf8(text).c_str());
    }
    return 0;
}
