/*
 * Builds the text and the buttons of the delete confirmation for the download lists from how many
 * rows are ticked and how many of them are busy, so the wording can be checked apart from any
 * window.
 */
#include "ListBoxes.h"

const wchar_t kTenDownloadsText[] = L"当前已有10个应用APP正在下载，考虑到您的网速，请稍等片刻后再下载新的APP！";
const wchar_t kInstallRunningText[] =
    L"当前有应用正在安装，\t\t\t\t\t\t\t\t\t\t\t\t  请等待应用安装完成后再安装应用！";

namespace {

constexpr UINT kQuestion = MB_OKCANCEL | MB_ICONQUESTION;
constexpr UINT kRefusal = MB_OK | MB_ICONEXCLAMATION;
const std::wstring kRunning = L"正在下载（或安装）中";
const std::wstring kWaitFirst = L"，请暂停下载或等待安装完成后再删除！\n";

std::wstring Count(size_t n) { return std::to_wstring(n) + L"个应用"; }

} // namespace

ListBox DeleteBox(size_t ticked, size_t running, const std::wstring& name) {
    std::wstring quoted = L"\"" + name + L"\"";
    // A lone row uses its name; a busy lone row is refused with an OK box.
    if (ticked == 1) return running ? ListBox{L"应用" + quoted + kRunning + kWaitFirst, kRefusal}
                                    : ListBox{L"您要删除" + quoted + L"吗？\n", kQuestion};
    if (running == 0) return {L"您要删除选中的" + Count(ticked) + L"吗？\n", kQuestion};
    // When every ticked row is busy nothing could go, so the box refuses; for example 5 ticked
    // with 2 busy asks instead about deleting the other 3.
    if (running >= ticked) return {L"选中的" + Count(ticked) + L"都" + kRunning + kWaitFirst, kRefusal};
    return {L"选中的" + Count(ticked) + L"中有" + std::to_wstring(running) + L"个" + kRunning + L"，不会删除。\n" +
                L"您要删除其余的" + Count(ticked - running) + L"吗？\n",
            kQuestion};
}
