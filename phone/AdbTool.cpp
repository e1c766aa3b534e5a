/*
 * Runs adb and aapt as hidden child processes and reads their text output. Command lines are built
 * by Line from checked paths and package names; an empty line means a check failed and nothing is
 * run. The AdbOutput helpers parse that text: device states, the "Success" line, package lists,
 * and install failures mapped to fixed messages. CAdbTool keeps its paths and the facts read from
 * an APK behind fieldsLock_, so its getters and setters copy values under the lock. Installs run
 * one at a time under installLock_. The constructor reads the APK's badging once and fills in the
 * label, package, version, size and icon entry.
 */
#include "AdbTool.h"
#include <atomic>
#include "CommandLine.h"
#include "FileUtil.h"
#include "ModulePath.h"
#include "Settings.h"
#include "TextConvert.h"

const wchar_t kEmptyCommandText[] = L"空命令";
const wchar_t kAssistantPackage[] = L"cn.tesselar.phoneassist";
const wchar_t kScreenshotFile[] = L"res\\myphone\\wz_test_jietu.png";
const wchar_t kPackageMissingReason[] = L"安装包不存在或无法读取";
const wchar_t kAdbNotRunReason[] = L"无法运行adb";

namespace {

// adb of some versions reads its arguments in the ANSI code page only, so a
// package whose path has other characters is installed from a copy with a
// plain name.
bool IsAscii(std::wstring_view text) {
    for (wchar_t c : text)
        if (c > 0x7F) return false;
    return true;
}

std::wstring TempFolderForAdb() {
    std::wstring dir = GetTempDir();
    // Adds a trailing backslash so that file names can be appended directly.
    if (dir.back() != L'\\') dir += L'\\';
    if (IsAscii(dir)) return dir;
    wchar_t shortPath[MAX_PATH];
    DWORD n = GetShortPathNameW(dir.c_str(), shortPath, MAX_PATH);
    // A result of 0 means the call failed, and n >= MAX_PATH means the buffer was too small; in
    // both cases the long, non-ASCII folder is kept.
    return n > 0 && n < MAX_PATH ? std::wstring(shortPath, n) : dir;
}

// A copy of `source` under a fresh name in the temporary folder; empty when
// the copy failed. A name of our own per call: an older copy is never taken.
std::wstring CopyToTemp(const std::wstring& source) {
    // The counter is shared by all calls and threads, and atomic so that two installs running at
    // once get different numbers; the process id keeps the names of separate processes apart.
    static std::atomic<unsigned> counter{0};
    std::wstring dir = TempFolderForAdb();
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        wsprintfW(name, L"install-%lu-%u.apk", GetCurrentProcessId(), counter.fetch_add(1));
        std::wstring target = dir + name;
        // With bFailIfExists set to TRUE an existing file is never overwritten: ERROR_FILE_EXISTS
        // moves on to the next number, for up to 100 tries before giving up with an empty result.
        if (CopyFileW(source.c_str(), target.c_str(), TRUE)) return target;
        if (GetLastError() != ERROR_FILE_EXISTS) {
            DeleteFileW(target.c_str());   // a partial copy
            return {};
        }
    }
    return {};
}

bool IsFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ContainsNoCase(std::wstring text, std::wstring_view what) {
    // Only the copy is lowered, so `what` must already be lower case, as every caller in this file
    // passes it.
    CharLowerBuffW(text.data(), DWORD(text.size()));
    return text.find(what) != std::wstring::npos;
}

// Each line of an output without its line break and surrounding blanks.
template <typename F> void ForEachLine(const std::wstring& text, F&& f) {
    size_t start = 0;
    // Using <= means an empty text yields one empty line, and text ending in '\n' yields a final
    // empty line; for example "a\n" gives "a" and then "". When f returns false the loop stops
    // early.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring_view line(text.data() + start, end - start);
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ' || line.back() == L'\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == L' ' || line.front() == L'\t')) line.remove_prefix(1);
        if (!f(line)) return;
        start = end + 1;
    }
}

} // namespace

std::wstring MissingToolText(const std::wstring& toolPath) {
    if (IsFile(toolPath)) return {};
    // When there is no separator, npos + 1 wraps to 0 and the whole path is used; a path that is
    // empty or ends in a separator falls back to the name adb.exe.
    std::wstring name = toolPath.substr(toolPath.find_last_of(L"\\/") + 1);
    if (name.empty()) name = L"adb.exe";
    return L"找不到工具 " + name + L"：它应在程序文件夹的 adb 文件夹里。";
}

std::wstring UnreadablePackageText(CAdbTool& tool, const std::wstring& apkPath) {
    // The missing-tool text is shown only when the package passes IsReadablePackage and the aapt
    // file is absent; otherwise the generic unreadable text is returned.
    std::wstring missing = IsReadablePackage(apkPath) ? MissingToolText(tool.GetAaptPath()) : L"";
    return missing.empty() ? L"无法读取此安装包。" : missing;
}

namespace AdbOutput {

std::wstring Normalize(std::wstring output, bool isAdbLine) {
    if (isAdbLine) {
        // An unterminated last line holding ":" is a message adb had not
        // finished; the lines before it stand.
        size_t lastFeed = output.rfind(L'\n');
        // The search for ':' starts at the last feed. For example, "a\r\nerror: dev" is cut to
        // "a\r", and the steps below turn it into "a\r\n".
        if (lastFeed != std::wstring::npos && output.find(L':', lastFeed) != std::wstring::npos)
            output.resize(lastFeed);
    }
    // Output of 4 characters or fewer, such as an empty string, is returned unchanged. Longer
    // output loses its trailing CR and LF characters and gets exactly one "\r\n".
    if (output.size() > 4) {
        while (!output.empty() && (output.back() == L'\r' || output.back() == L'\n')) output.pop_back();
        output += L"\r\n";
    }
    return output;
}

// Each line of "adb devices" after its header, as the device's serial and state.
template <typename F> void ForEachDevice(const std::wstring& output, F&& f) {
    static const wchar_t kHeader[] = L"List of devices attached";
    size_t header = output.find(kHeader);
    if (header == std::wstring::npos) return;
    // Only the text after the header is read. A line with no blank or tab, such as an empty one,
    // is skipped.
    ForEachLine(output.substr(header + wcslen(kHeader)), [&](std::wstring_view line) {
        // "<serial>\t<state>[ details]"; the serial may hold any word.
        size_t gap = line.find_first_of(L" \t");
        if (gap == std::wstring_view::npos) return true;
        std::wstring_view state = line.substr(gap);
        // std::min guards against npos when nothing but blanks follows the serial. For example,
        // "emulator-5554\tdevice product:x" gives the serial "emulator-5554" and the state
        // "device".
        state.remove_prefix(std::min(state.find_first_not_of(L" \t"), state.size()));
        state = state.substr(0, state.find_first_of(L" \t"));
        f(line.substr(0, gap), state);
        return true;
    });
}

// Returns -1 when any device is offline or unauthorized, 1 when at least one is ready, and 0 when
// none are listed or the header is absent; for example, one ready phone and one unauthorized phone
// give -1.
int DeviceState(const std::wstring& output) {
    bool offline = false, ready = false;
    ForEachDevice(output, [&](std::wstring_view, std::wstring_view state) {
        // adb says "unauthorized" for a phone whose user has not yet allowed
        // this PC; older adb versions said "offline".
        if (state == L"offline" || state == L"unauthorized") offline = true;
        if (state == L"device") ready = true;
    });
    // Such a phone waits for the user to allow debugging: that answer wins
    // over a ready one.
    return offline ? -1 : ready ? 1 : 0;
}

std::wstring ReadySerial(const std::wstring& output) {
    std::wstring serial;
    ForEachDevice(output, [&](std::wstring_view device, std::wstring_view state) {
        // The first ready device wins; the result is empty when none is in the "device" state.
        if (serial.empty() && state == L"device") serial = device;
    });
    return serial;
}

bool IsSuccess(const std::wstring& output) {
    bool success = false;
    ForEachLine(output, [&](std::wstring_view line) {
        // Lines are compared after trimming, so "Success\r" counts, but "Success: x" does not.
        // Returning false stops the walk, so a later line cannot reset success.
        success = line == L"Success";
        return !success;
    });
    return success;
}

bool ListsPackage(const std::wstring& output, const std::wstring& package) {
    bool found = false;
    std::wstring wanted = L"package:" + package;
    ForEachLine(output, [&](std::wstring_view line) {
        // The match must be the whole line, so "package:cn.tesselar.phoneassist2" does not count
        // as the assistant.
        found = line == wanted;
        return !found;
    });
    return found;
}

bool IsPackageList(const std::wstring& output) {
    bool found = false;
    ForEachLine(output, [&](std::wstring_view line) {
        // A bare "package:" line does not count; this tells a real package list without the
        // assistant apart from error text.
        found = line.size() > 8 && line.substr(0, 8) == L"package:";
        return !found;
    });
    return found;
}

namespace {

struct KnownReason {
    const wchar_t* marker;   // lower case; found anywhere in the output, case ignored
    const wchar_t* text;
};

// The more specific markers come first: the first one found wins.
constexpr KnownReason kKnown[] = {
    {L"insufficient_storage", L"手机存储空间不足"},
    {L"version_downgrade", L"手机上已安装更高版本，不能安装较旧的版本"},
    {L"older_sdk", L"手机系统版本过低，与此应用不兼容"},
    {L"newer_sdk", L"手机系统版本过高，与此应用不兼容"},
    {L"no_matching_abis", L"应用与手机的处理器不兼容"},
    {L"cpu_abi_incompatible", L"应用与手机的处理器不兼容"},
    {L"missing_feature", L"手机缺少此应用需要的功能，不兼容"},
    {L"missing_shared_library", L"手机缺少此应用需要的组件，不兼容"},
    {L"update_incompatible", L"手机上已安装签名不同的同名应用，请先卸载它"},
    {L"inconsistent_certificates", L"手机上已安装签名不同的同名应用，请先卸载它"},
    {L"duplicate_permission", L"与手机上已安装的应用冲突"},
    {L"conflicting_provider", L"与手机上已安装的应用冲突"},
    {L"already_exists", L"应用已安装"},
    {L"test_only", L"这是仅供测试的安装包，手机拒绝安装"},
    {L"user_restricted", L"手机拒绝了安装，请在手机上允许通过USB安装应用"},
    {L"verification_failure", L"手机的安全检查拒绝了此应用"},
    {L"aborted", L"安装在手机上被取消"},
    {L"install_parse_failed", L"安装包已损坏或无效"},
    {L"invalid_apk", L"安装包已损坏或无效"},
    {L"invalid_uri", L"安装包不存在"},
    {L"does not exist", L"安装包不存在"},
    {L"no devices", L"设备未连接"},
    {L"device not found", L"设备未连接"},
    {L"device offline", L"手机连接已断开"},
    {L"unauthorized", L"请在手机上允许USB调试"},
    {L"read-only file system", L"手机存储不可写入"},
    {L"no space left", L"手机存储空间不足"},
};

// Fallback reasons longer than this are cut and end with an ellipsis.
constexpr size_t kMaxReasonChars = 200;

} // namespace

std::wstring InstallFailureReason(const std::wstring& output) {
    // Every marker is searched in the whole output, in table order, before any line is read.
    for (const KnownReason& known : kKnown)
        if (ContainsNoCase(output, known.marker)) return known.text;
    // adb's "Failure [...]" line, else its last line with text.
    std::wstring line;
    ForEachLine(output, [&](std::wstring_view text) {
        if (!text.empty()) line = text;
        // rfind(..., 0) tests whether a line starts with "Failure". The walk stops at the first
        // such line; otherwise the last non-empty line is kept. For example, "Performing\nFailure
        // [X]\nmore" gives "Failure [X]".
        return text.rfind(L"Failure", 0) != 0;
    });
    if (line.empty()) return L"adb未给出结果";
    if (line.size() > kMaxReasonChars) line = line.substr(0, kMaxReasonChars) + L"……";
    return line;
}

} // namespace AdbOutput

CAdbTool::CAdbTool(const std::wstring& aaptPath, const std::wstring& adbPath, const std::wstring& apkPath)
    : adbPath_(adbPath), aaptPath_(aaptPath), apkPath_(apkPath) {
    // Runs aapt synchronously, so the constructor blocks until the badging run ends or times out.
    ParseApk();
}

// Each getter returns a copy taken under fieldsLock_, so callers never hold a reference into a
// guarded field.
#define FIELD_ACCESSORS(Name, field)                                                  \
    std::wstring CAdbTool::Get##Name() { LockGuard guard(fieldsLock_); return field; } \
    void CAdbTool::Set##Name(const std::wstring& value) { LockGuard guard(fieldsLock_); field = value; }
FIELD_ACCESSORS(AdbPath, adbPath_)
FIELD_ACCESSORS(AaptPath, aaptPath_)
FIELD_ACCESSORS(ApkPath, apkPath_)
FIELD_ACCESSORS(AppLabel, appLabel_)
FIELD_ACCESSORS(PackageName, packageName_)
FIELD_ACCESSORS(TaskId, taskId_)
#undef FIELD_ACCESSORS

std::wstring CAdbTool::GetVersionName() { LockGuard guard(fieldsLock_); return versionName_; }
std::wstring CAdbTool::GetApkSizeText() { LockGuard guard(fieldsLock_); return apkSizeText_; }

void CAdbTool::SetTimeouts(DWORD commandMs, DWORD transferMs) {
    commandTimeoutMs_ = commandMs;
    transferTimeoutMs_ = transferMs;
}

// Returns an empty string for an invalid adb path; Run then starts nothing.
std::wstring CAdbTool::AdbLine(const wchar_t* tail) {
    std::wstring adb = GetAdbPath();
    return IsValidLocalPath(adb) ? QuoteArg(adb) + tail : L"";
}

std::wstring CAdbTool::Line(int number, const Args& a) {
    // Only the badging command uses aapt; every other command uses the adb path.
    std::wstring tool = number == kCmdBadging ? GetAaptPath() : GetAdbPath();
    if (!IsValidLocalPath(tool)) return {};
    std::wstring head = QuoteArg(tool);
    switch (number) {
    case kCmdStartServer: return head + L" start-server ";
    case kCmdBadging: return IsValidLocalPath(a.apk) ? head + L" d badging " + QuoteArg(a.apk) : L"";
    case kCmdDevices: return head + L" devices";
    case kCmdInstall: return IsValidLocalPath(a.apk) ? head + L" install -r " + QuoteArg(a.apk) : L"";
    case kCmdUninstall:
        // adb hands the name to the phone's shell: only a well-formed one passes.
        return IsValidPackageName(a.package) ? head + L" uninstall " + QuoteArg(a.package) : L"";
    case kCmdInstallLocation: {
        // Likewise the phone's shell reads this value: only the three known ones pass.
        std::wstring location = ConfigRead(L"installlc", L"");
        if (location != L"0" && location != L"1" && location != L"2") return {};
        return head + L" shell pm set-install-location " + location;
    }
    case kCmdStartAssistant:
        // -W makes am start wait until the launch completes, so the exit code and output reflect
        // that launch.
        return head + L" shell am start -W cn.tesselar.phoneassist/cn.tesselar.phoneassist.WelcomePage";
    case kCmdListPackages: return head + L" shell pm list packages";
    case kCmdScreenshot:
        return IsValidLocalPath(a.local) ? head + L" pull /sdcard/screenshot.png " + QuoteArg(a.local) : L"";
    case kCmdPush:
        if (!IsValidLocalPath(a.local) || !IsValidPhonePath(a.phone)) return {};
        return head + L" push " + QuoteArg(a.local) + L" " + QuoteArg(a.phone);
    case kCmdPull:
        if (!IsValidLocalPath(a.local) || !IsValidPhonePath(a.phone)) return {};
        return head + L" pull " + QuoteArg(a.phone) + L" " + QuoteArg(a.local);
    case kCmdAssistantService: return head + L" shell am broadcast -a NotifyServiceStart";
    default: return {};
    }
}

std::wstring CAdbTool::BuildCommand(int number) {
    Args args;
    {
        LockGuard guard(fieldsLock_);
        args = {apkPath_, packageName_, localTransferPath_, phoneTransferPath_};
        if (number == kCmdScreenshot) args.local = ProgramPath(kScreenshotFile);
    }
    return Line(number, args);
}

ChildResult CAdbTool::Run(const std::wstring& line, DWORD timeoutMs) {
    if (line.empty()) return {};
    return RunCaptured(line, timeoutMs);
}

std::wstring CAdbTool::RunCommand(const std::wstring& line, DWORD timeoutMs) {
    // The results are kept apart: an empty line gives kEmptyCommandText, a process that did not
    // start gives an empty string, and otherwise the normalised text is returned.
    if (line.empty()) return kEmptyCommandText;
    ChildResult result = RunCaptured(line, timeoutMs);
    if (!result.started) return {};
    // Converted once as a whole: a piece boundary may split a character.
    bool isAdbLine = ContainsNoCase(line, L"adb.exe");
    return AdbOutput::Normalize(AnsiToWide(result.output), isAdbLine);
}

bool CAdbTool::StartServer() {
    return RunHidden(Line(kCmdStartServer, {}), commandTimeoutMs_);
}

int CAdbTool::GetDeviceState() {
    std::wstring line = Line(kCmdDevices, {});
    std::wstring output = line.empty() ? L"" : RunCommand(line, commandTimeoutMs_);
    int state = AdbOutput::DeviceState(output);
    // A -1 result leaves deviceConnected as it was; readySerial_ is replaced on every call and is
    // empty when nothing is ready or adb did not run.
    if (state != -1) deviceConnected = state == 1;
    LockGuard guard(fieldsLock_);
    readySerial_ = AdbOutput::ReadySerial(output);
    return state;
}

std::wstring CAdbTool::ReadySerial() {
    LockGuard guard(fieldsLock_);
    return readySerial_;
}

CAdbTool::InstallResult CAdbTool::Install(const std::wstring& apkPath) {
    // These checks come before the lock, so a bad path is rejected without waiting for another
    // install to finish.
    if (!IsValidLocalPath(apkPath) || !IsFile(apkPath) || Line(kCmdInstall, {apkPath}).empty())
        return {false, kPackageMissingReason};
    // Holding installLock_ keeps the temp copy, the install-location step and the install of one
    // call from interleaving with another's.
    LockGuard oneAtATime(installLock_);
    std::wstring source = apkPath;
    if (!IsAscii(apkPath)) {
        source = CopyToTemp(apkPath);
        if (source.empty()) return {false, kPackageMissingReason};   // never install whatever an older copy left
    }
    std::wstring location = Line(kCmdInstallLocation, {});
    if (!location.empty()) {
        RunCommand(location, commandTimeoutMs_);
        Sleep(500);   // lets the phone apply the preference before the install reads it
    }
    ChildResult run = Run(Line(kCmdInstall, {source}), transferTimeoutMs_);
    // The temp copy is removed whether or not the install succeeded.
    if (source != apkPath) DeleteFileW(source.c_str());
    if (!run.started || run.timedOut) return {false, kAdbNotRunReason};
    std::wstring output = AnsiToWide(run.output);
    // Success is judged on the normalised text, but the failure reason is taken from the raw
    // output so that no line is lost.
    if (AdbOutput::IsSuccess(AdbOutput::Normalize(output, true))) return {true, L""};
    return {false, AdbOutput::InstallFailureReason(output)};
}

CAdbTool::Assistant CAdbTool::CheckAssistant() {
    ChildResult run = Run(Line(kCmdListPackages, {}), commandTimeoutMs_);
    // A failed run or a non-zero exit gives Unknown rather than Missing, so a phone that cannot be
    // queried is never reported as lacking the assistant.
    if (!run.started || run.timedOut || run.exitCode != 0) return Assistant::Unknown;
    std::wstring output = AdbOutput::Normalize(AnsiToWide(run.output), true);
    if (AdbOutput::ListsPackage(output, kAssistantPackage)) return Assistant::Installed;
    // Missing is returned only when the output really is a package list without the assistant.
    return AdbOutput::IsPackageList(output) ? Assistant::Missing : Assistant::Unknown;
}

bool CAdbTool::StartAssistant() {
    ChildResult result = Run(Line(kCmdStartAssistant, {}), commandTimeoutMs_);
    // An exit code of 0 is not enough: any "error" in the output, in any case, counts as a
    // failure.
    return result.started && !result.timedOut && result.exitCode == 0 &&
           !ContainsNoCase(AnsiToWide(result.output), L"error");
}

bool CAdbTool::Uninstall(const std::wstring& packageName) {
    std::wstring line = Line(kCmdUninstall, {L"", packageName});
    return !line.empty() && AdbOutput::IsSuccess(RunCommand(line, transferTimeoutMs_));
}

bool CAdbTool::Screenshot(const std::wstring& file) {
    // adb runs in our current folder, which a file dialog may have moved.
    std::wstring target = ProgramPath(file);
    std::wstring pull = Line(kCmdScreenshot, {L"", L"", target});
    if (pull.empty()) return false;
    // The result of the capture is ignored; the pull and the IsFile check below decide success.
    Run(AdbLine(L" shell /system/bin/screencap -p /sdcard/screenshot.png"), commandTimeoutMs_);
    DeleteFileW(target.c_str());   // an old capture must not pass for the new one
    ChildResult result = Run(pull, commandTimeoutMs_);
    return result.started && !result.timedOut && result.exitCode == 0 && IsFile(target);
}

bool CAdbTool::Push(const std::wstring& localPath, const std::wstring& phonePath) {
    {
        LockGuard guard(fieldsLock_);
        // The paths are also stored in the fields that BuildCommand reads for transfer commands;
        // the line here is built from the arguments.
        localTransferPath_ = localPath;
        phoneTransferPath_ = phonePath;
    }
    ChildResult result = Run(Line(kCmdPush, {L"", L"", localPath, phonePath}), transferTimeoutMs_);
    return result.started && !result.timedOut && result.exitCode == 0;
}

bool CAdbTool::Pull(const std::wstring& phonePath, const std::wstring& localPath) {
    {
        LockGuard guard(fieldsLock_);
        localTransferPath_ = localPath;
        phoneTransferPath_ = phonePath;
    }
    ChildResult result = Run(Line(kCmdPull, {L"", L"", localPath, phonePath}), transferTimeoutMs_);
    return result.started && !result.timedOut && result.exitCode == 0 && IsFile(localPath);
}

bool CAdbTool::ConnectAssistantService(unsigned short localPort) {
    std::wstring start = Line(kCmdAssistantService, {});
    if (start.empty()) return false;
    Run(AdbLine(L" shell am broadcast -a NotifyServiceStop"), commandTimeoutMs_);
    // The local port is forwarded to port 5043 on the phone. The stop broadcast goes first and the
    // start broadcast after the forward, and neither broadcast's result affects the return value.
    std::wstring forwardTail = L" forward tcp:" + std::to_wstring(localPort) + L" tcp:5043";
    ChildResult forward = Run(AdbLine(forwardTail.c_str()), commandTimeoutMs_);
    Run(start, commandTimeoutMs_);
    // A forward that adb refused leaves the port to whatever listens there.
    // One still running at the bound may yet work: the connect tells.
    return forward.started && (forward.timedOut || forward.exitCode == 0);
}

std::optional<ApkFacts> CAdbTool::ReadBadging(const std::wstring& apkPath) {
    ChildResult result = Run(Line(kCmdBadging, {apkPath}), commandTimeoutMs_);
    if (!result.started || result.timedOut || result.output.empty()) return std::nullopt;
    ApkFacts facts = ParseBadging(result.output);   // aapt prints UTF-8
    // The size text is filled in only when aapt's dump did not fail.
    if (!facts.dumpFailed) facts.sizeText = ApkSizeText(apkPath);
    return facts;
}

void CAdbTool::ParseApk() {
    std::wstring apk = GetApkPath();
    // With no path, or a failed aapt run, every field keeps its earlier value.
    if (apk.empty()) return;
    std::optional<ApkFacts> facts = ReadBadging(apk);
    if (!facts) return;
    // All five facts are written under one hold of the lock.
    LockGuard guard(fieldsLock_);
    appLabel_ = facts->label;
    packageName_ = facts->packageName;
    versionName_ = facts->versionName;
    apkSizeText_ = facts->sizeText;
    iconEntry_ = facts->iconEntry;
}

bool CAdbTool::ExtractIcon(const std::wstring& target) {
    std::wstring apk, entry;
    {
        LockGuard guard(fieldsLock_);
        apk = apkPath_;
        entry = iconEntry_;
    }
    // Returns false when no badging was read or aapt named no icon entry; the extraction runs
    // outside the lock on the copied values.
    return !apk.empty() && !entry.empty() && ExtractZipEntry(apk, entry, target);
}
