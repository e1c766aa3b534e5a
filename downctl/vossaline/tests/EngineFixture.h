/*
 * Gives the engine tests an event sink that keeps a copy of every report, a loop that dispatches
 * this thread's messages until a condition holds or a timeout passes, and whole-file read and
 * write helpers. A test hands an EventRecorder to the engine, then calls PumpUntil with a
 * predicate over that recorder, because reports only arrive while messages are being dispatched.
 * PointRegistryAtDouble has to run before the first download so that the engine's library lookup
 * lands on the double beside the tests.
 */
#pragma once
// What the engine's tests share: a recorder of engine events, a message pump
// (the engine works on the calling thread's messages) and file helpers.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "FileDownloadManager.h"

class EventRecorder : public FileDownloadEvent {
public:
    // Stores a copy of each report, so the recorded data stays valid after the call returns; the
    // vector grows by one entry per event.
    void OnEvent(FileDownloadEventData* data) override { events.push_back(*data); }
    // True once any finished or failed report has arrived, wherever it sits in the list, so a
    // report recorded after the end does not hide it.
    bool Ended() const {
        for (const auto& e : events)
            if (e.type == kEventFinished || e.type == kEventFailed) return true;
        return false;
    }
    // Null when nothing has been recorded. The pointer is invalidated by the next push_back, so
    // read it before pumping again.
    const FileDownloadEventData* Last() const { return events.empty() ? nullptr : &events.back(); }
    int Count(int type) const {
        int n = 0;
        for (const auto& e : events) n += e.type == type;
        return n;
    }
    // Scans from the newest report backwards and returns the done count of the latest progress
    // report, or 0 if there is none. For example, progress 10 and 20 followed by finished gives
    // 20.
    int64_t LastDone() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type == kEventProgress) return it->done;
        return 0;
    }
    std::vector<FileDownloadEventData> events;
};

// Names this folder in the outside library maker's registry value, so the
// engine finds the signed double beside the tests.
inline bool PointRegistryAtDouble(const std::wstring& folderWithSlash) {
    // Drops the last character, which is expected to be the trailing separator: "C:\t\" becomes
    // "C:\t". A folder passed without the slash loses its final letter.
    std::wstring dir = folderWithSlash.substr(0, folderWithSlash.size() - 1);
    HKEY key;
    // Creates the key under the current user if it is missing. A failure here returns false before
    // any value is written.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Thunder Network\\DS\\Ver1", 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null, as REG_SZ data expects.
    LSTATUS status = RegSetValueExW(key, L"file_path", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                                    static_cast<DWORD>((dir.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Checks done() before each message and returns true as soon as it holds, or false once more than
// timeoutMs has elapsed. The unsigned subtraction stays correct when GetTickCount wraps.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    MSG msg;
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            // With no message queued, waits up to 50 ms or until input arrives, so the loop does
            // not spin and done() is re-checked at least every 50 ms.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    return true;
}

inline void Pump(DWORD ms) {
    // A predicate that never holds turns the loop into a fixed-length dispatch of ms milliseconds.
    PumpUntil([] { return false; }, ms);
}

inline std::string ReadWholeFile(const std::wstring& path) {
    std::string text;
    // Grants read and write sharing so that a file still open elsewhere can be read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // A missing file reads as the short text "<missing>", so a comparison against expected content
    // fails with a readable value.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

inline void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates any existing file. No sharing is granted while the handle is open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
}
