#pragma once
// One table of a download's record states (DownloadState 0..5): the status
// the lists and notices show, the hint of the row's action button and which
// picture that button shows. A new state is one more row here.
#include <cstdint>
#include <optional>
#include <string>

#include "DownloadProgress.h"

// The action button's pictures, in the order the lists load them.
enum class ActionPicture { Pause, Start, Install, Reinstall, Installing, InstallFailed };

struct DownloadStateRow {
    int state;                  // DownloadState
    const wchar_t* status;      // "下载中……", "已暂停", ...
    const wchar_t* actionHint;  // the action button's tooltip
    ActionPicture action;
};

// The row of a record state; a state the table lacks reads as install failed.
const DownloadStateRow& DownloadStateOf(int state);

// The status of a paused task, with the reason when a failure stopped it.
std::wstring PausedStatusText(std::optional<DownloadProgressCode> failure);
// A task whose every byte is there while its file is checked as a package.
extern const wchar_t kCheckingStatusText[];

// Size text of the lists: "%dK" below 1024 kilobytes, else "%0.2fM".
std::wstring DownloadSizeText(int64_t bytes);
