#pragma once
// The steps of a download task that its request and the install write to
// the task model (DownloadTaskModel.h), which the lists read.
#include <windows.h>

#include <cstdint>
#include "WindowMessages.h"

// Scoped: the record states of DownloadRecords.h share some of these names.
enum class DownloadProgressCode : uint16_t {
    DL_START = 1,              // the partial file's path
    DL_SIZE = 16,              // total bytes
    DL_RESUME = 32,            // bytes already in the partial file
    DL_PERCENT = 48,           // whole percent 0..100
    DL_DONE = 80,              // the final path (the file is there)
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
    DL_ERR_INCOMPLETE = 244,   // twice a file that is no whole package (cut short, mixed): removed
    DL_CHECKING = 245,         // every byte is there: the file is being checked as a whole package
    DL_ERR_DISK_FULL = 248,    // the download folder's disk is full: the partial file stays
};

// The install's steps, which the finished list shows; the others are the
// download's, which the active list shows.
inline bool IsInstallStep(DownloadProgressCode code) {
    return code == DownloadProgressCode::DL_INSTALLING || code == DownloadProgressCode::DL_INSTALLED ||
           code == DownloadProgressCode::DL_INSTALL_FAILED;
}
