/*
 * Looks up the row of a record state in one fixed table, turns the failure that paused a task into
 * a paused status that names the reason, and formats byte counts for the lists as whole kilobytes
 * or as megabytes with two decimals.
 */
#include "DownloadStates.h"

#include <cwchar>
#include <iterator>

#include "DownloadRecords.h"

namespace {

using Code = DownloadProgressCode;

// DownloadStateOf returns the last row for any state it does not find, so install failed has to
// stay the last row.
const DownloadStateRow kStates[] = {
    {DL_DOWNLOADING, L"下载中……", L"暂停下载", ActionPicture::Pause},
    {DL_PAUSED, L"已暂停", L"继续下载", ActionPicture::Start},
    {DL_DOWNLOADED, L"已下载", L"安装应用到手机", ActionPicture::Install},
    {DL_INSTALLED, L"已安装", L"重新安装手机中已安装的应用", ActionPicture::Reinstall},
    {DL_INSTALLING, L"安装中……", L"应用正在安装中，请稍候", ActionPicture::Installing},
    {DL_INSTALL_FAILED, L"安装失败", L"应用安装失败，点击重新安装", ActionPicture::InstallFailed},
};

} // namespace

const DownloadStateRow& DownloadStateOf(int state) {
    for (const DownloadStateRow& row : kStates)
        if (row.state == state) return row;
    return kStates[std::size(kStates) - 1];
}

std::wstring PausedStatusText(std::optional<Code> failure) {
    // A task with no remembered failure is read as DL_PAUSED, which falls to the default and shows
    // the table's plain paused status.
    switch (failure.value_or(Code::DL_PAUSED)) {
    case Code::DL_NET_RESET:
    case Code::DL_ERR_NETWORK: return L"已暂停(网络异常)";
    case Code::DL_ERR_CREATE: return L"已暂停(创建失败)";
    case Code::DL_ERR_FILE: return L"已暂停(文件异常)";
    case Code::DL_ERR_OTHER: return L"已暂停(未知异常)";
    case Code::DL_ERR_DISK_FULL: return L"已暂停(磁盘已满)";
    case Code::DL_ERR_NOT_URL: return L"已暂停(地址无效)";
    case Code::DL_ERR_NOT_PACKAGE: return L"已暂停(不是安装包，已删除)";
    case Code::DL_ERR_INCOMPLETE: return L"已暂停(安装包不完整)";
    default: return DownloadStateOf(DL_PAUSED).status;
    }
}

const wchar_t kCheckingStatusText[] = L"校验安装包……";

std::wstring DownloadSizeText(int64_t bytes) {
    wchar_t text[32];
    // Kilobytes are rounded down, but megabytes are computed from the bytes, so the fraction is
    // kept: 1048575 bytes gives 1023 kilobytes and "1023K", while 1048576 bytes reaches 1024 and
    // shows "1.00M".
    int64_t kilobytes = bytes / 1024;
    if (kilobytes < 1024) swprintf(text, 32, L"%dK", static_cast<int>(kilobytes));
    else swprintf(text, 32, L"%0.2fM", static_cast<double>(bytes) / 1048576.0);
    return text;
}
