#pragma once
// The program's only road to adb.exe and aapt.exe: every command line comes
// from the numbered table, runs hidden, and the few answers that matter are
// turned into numbers and flags.
//
// Every operation that needs an argument takes it per call, so threads never
// overwrite each other's arguments; the field setters and the argument-free
// forms remain for callers that set a field and act on it at once.
#include <windows.h>
#include <atomic>
#include <optional>
#include <string>
#include "ApkBadging.h"
#include "ChildProcess.h"
#include "Lock.h"

// Numbers of the command table.
enum AdbCommand {
    kCmdStartServer = 0,
    kCmdBadging = 1,
    kCmdDevices = 2,
    kCmdInstall = 3,
    kCmdUninstall = 5,
    kCmdInstallLocation = 6,
    kCmdStartAssistant = 7,
    kCmdListPackages = 8,
    kCmdScreenshot = 24,
    kCmdPush = 25,
    kCmdPull = 26,
    kCmdAssistantService = 27,
};

// What RunCommand answers for an empty line.
extern const wchar_t kEmptyCommandText[];   // "空命令"
// Package name of the phone assistant app.
extern const wchar_t kAssistantPackage[];
// Where Screenshot puts the picture, relative to the program folder.
extern const wchar_t kScreenshotFile[];
// Why an install failed before adb could answer: the package file is gone
// or unreadable; adb could not be started or did not end.
extern const wchar_t kPackageMissingReason[];
extern const wchar_t kAdbNotRunReason[];

class CAdbTool {
public:
    // Bounds on one child: generous, they only keep a hung adb from hanging
    // its caller for ever. Installs and transfers move whole packages.
    static constexpr DWORD kCommandTimeoutMs = 2 * 60 * 1000;
    static constexpr DWORD kTransferTimeoutMs = 30 * 60 * 1000;

    CAdbTool(const std::wstring& aaptPath, const std::wstring& adbPath, const std::wstring& apkPath);
    CAdbTool(const CAdbTool&) = delete;
    CAdbTool& operator=(const CAdbTool&) = delete;

    std::wstring GetAdbPath();
    void SetAdbPath(const std::wstring& path);
    std::wstring GetAaptPath();
    void SetAaptPath(const std::wstring& path);
    std::wstring GetApkPath();
    void SetApkPath(const std::wstring& path);
    std::wstring GetAppLabel();
    void SetAppLabel(const std::wstring& label);
    std::wstring GetPackageName();
    void SetPackageName(const std::wstring& name);
    std::wstring GetVersionName();
    std::wstring GetApkSizeText();
    std::wstring GetTaskId();
    void SetTaskId(const std::wstring& id);

    // One line of the table from the current fields; empty when a value it
    // needs is empty or unsafe. Pure: the work around 3, 24 and 27 is done
    // by the operations that use them.
    std::wstring BuildCommand(int number);
    // Runs a line and returns its output as text, after the output rules;
    // "空命令" for an empty line, empty text when the child cannot start.
    std::wstring RunCommand(const std::wstring& line, DWORD timeoutMs = kCommandTimeoutMs);

    bool StartServer();
    // 1 an authorised device, -1 one waiting for the user's consent
    // (unauthorized or offline), 0 none.
    int GetDeviceState();
    // The serial of the authorised device the last GetDeviceState saw; empty for none.
    std::wstring ReadySerial();
    struct InstallResult {
        bool installed = false;
        std::wstring reason;   // why not, in the user's words (AdbOutput::InstallFailureReason)
    };
    // Installs the package, replacing an installed version. One install at
    // a time over every caller: a second one waits for the first.
    InstallResult Install(const std::wstring& apkPath);
    // 0 when adb reports "Success", 1 otherwise.
    int InstallApk(const std::wstring& apkPath) { return Install(apkPath).installed ? 0 : 1; }
    int InstallApk() { return InstallApk(GetApkPath()); }
    // Whether the phone adb answers for has the assistant app. Unknown when
    // the query got no list of packages (adb failed, or the phone left
    // meanwhile): that decides nothing.
    enum class Assistant { Installed, Missing, Unknown };
    Assistant CheckAssistant();
    bool IsAssistantInstalled() { return CheckAssistant() == Assistant::Installed; }
    bool StartAssistant();
    bool Uninstall(const std::wstring& packageName);
    bool Uninstall() { return Uninstall(GetPackageName()); }
    bool Screenshot(const std::wstring& target = kScreenshotFile);
    bool Push(const std::wstring& localPath, const std::wstring& phonePath);
    bool Pull(const std::wstring& phonePath, const std::wstring& localPath);
    // Restarts the assistant's service and forwards the PC's localPort to it;
    // true when the forward worked (only then is the port the phone's).
    bool ConnectAssistantService(unsigned short localPort = 12580);

    // Badging of the APK named by apkPath into the fields; when aapt cannot
    // run the fields keep their values.
    void ParseApk();
    // Badging of one APK; nothing when aapt cannot run.
    std::optional<ApkFacts> ReadBadging(const std::wstring& apkPath);
    // Writes the icon entry of the last parse, out of apkPath, to `target`.
    bool ExtractIcon(const std::wstring& target);

    std::atomic<bool> deviceConnected{false};

    // Tests shorten the bounds.
    void SetTimeouts(DWORD commandMs, DWORD transferMs);

private:
    struct Args {
        std::wstring apk, package, local, phone;
    };
    std::wstring Line(int number, const Args& args);
    ChildResult Run(const std::wstring& line, DWORD timeoutMs);
    std::wstring AdbLine(const wchar_t* tail);

    CriticalSection fieldsLock_;   // the string fields below
    CriticalSection installLock_;  // one adb install at a time
    std::wstring adbPath_, aaptPath_, apkPath_;
    std::wstring appLabel_, packageName_, versionName_, apkSizeText_, iconEntry_;
    std::wstring taskId_;
    std::wstring localTransferPath_, phoneTransferPath_;
    std::wstring readySerial_;
    std::atomic<DWORD> commandTimeoutMs_{kCommandTimeoutMs};
    std::atomic<DWORD> transferTimeoutMs_{kTransferTimeoutMs};
};

// What to tell the user when a tool the program runs (adb.exe, aapt.exe of
// the program's adb folder) is not there; empty while its file exists.
std::wstring MissingToolText(const std::wstring& toolPath);
// Why the facts of a package could not be read: the missing aapt.exe when
// the file was one to give it, or else the package itself ("无法读取此安装包。").
std::wstring UnreadablePackageText(CAdbTool& tool, const std::wstring& apkPath);

// The output rules, apart so that they can be tested without a child.
namespace AdbOutput {
// The text rules applied to every captured output (adb lines lose an
// unterminated last line holding ":"; longer outputs end in one "\r\n").
std::wstring Normalize(std::wstring output, bool isAdbLine);
// Device state from the output of "adb devices".
int DeviceState(const std::wstring& output);
// The serial of the first authorised device ("device" state) it lists; empty for none.
std::wstring ReadySerial(const std::wstring& output);
// True when a line of the output reads "Success".
bool IsSuccess(const std::wstring& output);
// True when a line names exactly the package in "pm list packages" form.
bool ListsPackage(const std::wstring& output, const std::wstring& package);
// True when some line names a package in that form: the phone answered
// with its packages (every phone has some).
bool IsPackageList(const std::wstring& output);
// Why an install whose output lacks "Success" failed, in the program's
// words. Every install road (after download, the package installer, the
// assistant installer) tells the user through this one mapping: the
// phone's refusal ("INSTALL_FAILED_...", "INSTALL_PARSE_FAILED_...") or
// adb's own complaint put in words; any other output as adb's "Failure"
// line or its last line of text (bounded); nothing as "adb未给出结果".
std::wstring InstallFailureReason(const std::wstring& output);
} // namespace AdbOutput
