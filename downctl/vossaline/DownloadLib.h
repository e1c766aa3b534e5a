#pragma once
// The outside download library: where it is found, and its functions once
// it is loaded. It is loaded only after its signature and signer check out.
#include <windows.h>
#include <set>
#include <string>

#include "DownloadInterface.h"

class DownloadLib {
public:
    DownloadLib() = default;
    ~DownloadLib() = default;  // Unload() is explicit: never from DllMain
    DownloadLib(const DownloadLib&) = delete;
    DownloadLib& operator=(const DownloadLib&) = delete;

    // Verifies, loads, binds and initialises the library at path.
    bool Load(const std::wstring& path, const std::wstring& expectedSigner, std::wstring* error);
    void Unload();
    bool Loaded() const { return module_ != nullptr; }
    const std::wstring& Path() const { return path_; }

    DlInitFn init = nullptr;
    DlUninitFn uninit = nullptr;
    DlCreateTaskFn create_new_task = nullptr;
    DlTaskFn delete_task = nullptr;
    DlTaskFn start_task = nullptr;
    DlTaskFn stop_task = nullptr;
    DlQueryFn query_task_info = nullptr;
    DlFailureFn get_failure_detail = nullptr;
    DlSpeedFn set_speed_limit = nullptr;
    DlCreateTaskFn create_continued_task = nullptr;
    DlTempFileFn is_tempfile_exist = nullptr;
    DlCancelSpeedFn cancel_speed_limit = nullptr;
    DlUploadSpeedFn set_upload_speed_limit = nullptr;

private:
    bool Bind();
    HMODULE module_ = nullptr;
    std::wstring path_;
};

inline constexpr wchar_t kLibFileName[] = L"download_interface.dll";

// The library's path: the remembered one when it exists, then the folders
// the maker's registry values name, then the per-user folder, skipping the
// refused ones. Empty when none.
std::wstring FindDownloadLib(const std::wstring& remembered, const std::set<std::wstring>& refused = {});
// "<local application data>\Thunder Network\tp\", where a fetched library goes.
std::wstring FetchedLibFolder();
