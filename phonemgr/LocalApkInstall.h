#pragma once
// The phone manager's "安装应用": the user picks an .apk file on the PC; it
// joins the download lists as a finished download, and the install after
// download puts it on the phone.
#include <windows.h>
#include <optional>
#include <string>
#include "ApkBadging.h"
#include "WindowJob.h"

class CAdbTool;

// The manager's command: asks for the file, reads it with aapt on a worker
// (the owner window gets `message` when it has been read), then hands it
// over on the owner's thread; refusals are shown in boxes.
class LocalApkHandOver {
public:
    void Start(HWND owner, UINT message);
    void OnRead(HWND owner);
    bool Reading() const { return m_read.Running(); }

private:
    WindowJob<std::optional<ApkFacts>> m_read;
    std::wstring m_path;
};

// Hands one package file to the download lists: reads it with aapt, makes
// its 40 by 40 icon under programDir "tools\icon\", and records it. Empty
// when handed over; otherwise the text that tells the user why not.
std::wstring HandOverLocalApk(const std::wstring& apkPath, CAdbTool& adb, const std::wstring& programDir);
// The same with the badging already read.
std::wstring RecordLocalApk(const std::wstring& apkPath, const std::optional<ApkFacts>& read,
                            const std::wstring& programDir);

// Where the icon of a package with this label goes; empty when the label
// leaves no usable file name.
std::wstring LocalApkIconPath(const std::wstring& programDir, const std::wstring& label);
