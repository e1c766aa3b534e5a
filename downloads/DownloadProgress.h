#pragma once
// Notes of the download workers and the install thread to the download
// lists: WM_DOWNLOAD_PROGRESS with wParam = task id << 16 | code.
#include <windows.h>

#include <cstdint>
#include "WindowMessages.h"

// Scoped: the record states of DownloadRecords.h share some of these names.
enum class DownloadProgressCode : uint16_t {
    DL_START = 1,              // lParam: const wchar_t* temporary path
    DL_SIZE = 16,              // lParam: total bytes
    DL_RESUME = 32,            // lParam: bytes already in the partial file
    DL_PERCENT = 48,           // lParam: whole percent 0..100
    DL_DONE = 80,              // lParam: const wchar_t* final path (the file is there)
    DL_NET_RESET = 96,
    DL_PAUSED = 128,
    DL_RUNNING = 144,
    DL_INSTALLED = 160,
    DL_INSTALL_FAILED = 176,
    DL_ERR_CREATE = 192,
    DL_ERR_NETWORK = 208,
    DL_ERR_FILE = 224,
    DL_ERR_OTHER = 240,
    DL_ERR_NOT_URL = 241,
    DL_INSTALLING = 242,
    DL_ERR_NOT_PACKAGE = 243,  // the body is no package (an error page, a compressed answer): removed
};

inline WPARAM MakeProgressParam(uint16_t taskId, DownloadProgressCode code) {
    return (static_cast<WPARAM>(taskId) << 16) | static_cast<uint16_t>(code);
}
inline uint16_t ProgressTaskId(WPARAM wParam) { return static_cast<uint16_t>((wParam >> 16) & 0xFFFF); }
inline uint16_t ProgressCode(WPARAM wParam) { return static_cast<uint16_t>(wParam & 0xFFFF); }
