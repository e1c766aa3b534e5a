/*
 * Runs a hardware-virtualisation detection program kept under the module's folder and turns the
 * number in its log into a result code. CVirtCheck::Run chooses the amd64 or i386 copy by the
 * bitness of Windows and accepts tool and driver only when both verify against the signer. It
 * holds both files while the tool runs, clears any earlier log, starts the tool hidden with a time
 * limit, then reads the log and hands it to ParseVirtLog. Only non-negative results are kept in
 * remembered_, so every failure is tried again on the next call. CheckVirtualization keeps one
 * checker for the whole process.
 */
#include "VirtCheck.h"

#include <string>

#include "CurrentModule.h"
#include "FileUtil.h"
#include "SysCompat.h"
#include "RequiredSigner.h"
#include "TrustCheck.h"

namespace {

constexpr char kMarker[] = "Final returnValue = ";
// The read loop stops once this many bytes (1048576) are in hand, so the text read may pass it by
// less than one 4096-byte read.
constexpr DWORD kMaxLogBytes = 1 << 20;

// The amd64 tool on 64-bit Windows: a 32-bit process under WOW64, or a 64-bit process.
bool Is64BitWindows() {
    // A 64-bit build can only run on 64-bit Windows, so no lookup is needed there.
    if (sizeof(void*) == 8) return true;
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // IsWow64Process is looked up at run time; where it is missing the pointer is null and the
    // system counts as 32-bit.
    auto isWow64 = reinterpret_cast<IsWow64Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    // A failing call gives the same answer as a false wow64: the i386 tool.
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// The tool only runs in the Windows 7 compatibility layer on later systems.
void AskForWindows7Layer(const std::wstring& tool) {
    HKEY key;
    // The value goes under the per-user compatibility layers key, named by the tool's full path;
    // when the key will not open nothing is set and the tool still runs.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers", 0,
                      KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    static const wchar_t layer[] = L"WIN7RTM";
    // sizeof layer counts the terminating null, which REG_SZ data carries.
    RegSetValueExW(key, tool.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(layer), sizeof layer);
    RegCloseKey(key);
}

}  // namespace

// Only the first marker counts. "Final returnValue = 2" gives n = 2 and returns 3. A marker with
// no digits after it gives 1, so every parsed result is at least 1, above every negative error
// code.
int ParseVirtLog(const std::string& log) {
    size_t at = log.find(kMarker);
    if (at == std::string::npos) return kVirtNoMarker;
    // At most nine digits are read, so n stays at or below 999999999 and cannot overflow an int;
    // "99999999999999" reads as 999999999 and returns 1000000000.
    int n = 0;
    // Nine digits at most: a longer number is not a result the tool gives.
    for (size_t i = at + sizeof kMarker - 1, digits = 0; i < log.size() && digits < 9 && isdigit(static_cast<unsigned char>(log[i]));
         ++i, ++digits)
        n = n * 10 + (log[i] - '0');
    return n + 1;
}

CVirtCheck::CVirtCheck(std::wstring folder, std::wstring signer, DWORD toolTimeoutMs)
    : folder_(std::move(folder)), toolTimeoutMs_(toolTimeoutMs), signer_(std::move(signer)) {}

std::wstring CVirtCheck::ToolPath() const {
    // folder_ must end in a separator, since the subfolder is appended directly.
    return folder_ + (Is64BitWindows() ? L"sources\\amd64\\" : L"sources\\i386\\") + L"havtool.exe";
}

int CVirtCheck::Run() {
    // remembered_ starts at -1000 and is only ever set to a non-negative result, so any negative
    // value means nothing has been kept yet.
    if (remembered_ >= 0) return remembered_;
    std::wstring tool = ToolPath();
    // The driver must sit in the same folder as the tool chosen for this system.
    std::wstring driver = tool.substr(0, tool.find_last_of(L'\\') + 1) + L"detecthav.sys";
    if (!FileExists(tool) || !FileExists(driver)) return kVirtToolMissing;
    // It runs elevated from a folder the user can write: never unchecked.
    VerifiedFile heldTool, heldDriver;
    // Each Open both verifies the file against signer_ and keeps it held until Close below; an
    // empty signer refuses without checking.
    if (signer_.empty() || !heldTool.Open(tool, signer_) || !heldDriver.Open(driver, signer_)) return kVirtToolMissing;
    // Version 6.2 is Windows 8, the first system that needs the layer.
    if (IsWindowsAtLeast(6, 2)) AskForWindows7Layer(tool);

    std::wstring log = LogPath();
    // A log left by an earlier run must never pass for this run's result.
    if (!DeleteFileW(log.c_str()) && FileExists(log)) return kVirtLogOpenFailed;
    // The program's path goes in as the application name, so this line carries only the arguments;
    // the log path is quoted so that spaces in the folder survive.
    std::wstring commandLine = L" /q /log \"" + log + L"\"";
    STARTUPINFOW startup = {sizeof startup};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command-line buffer, which is why a mutable string's
    // data() is passed.
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return kVirtStartFailed;
    // A tool that hangs must not hold the download for ever.
    if (WaitForSingleObject(process.hProcess, toolTimeoutMs_) != WAIT_OBJECT_0) {
        // After the forced end, waiting up to five seconds lets the process finish exiting before
        // its handles are closed; a partial log it left is still read below.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The tool and driver stay held until the tool has ended, so neither can change while it runs.
    heldTool.Close();
    heldDriver.Close();

    if (!FileExists(log)) return kVirtNoLog;
    // Write sharing is allowed so that the open still succeeds if another handle has the log open
    // for writing.
    HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kVirtLogOpenFailed;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    bool readOk = true;
    while (bytes.size() < kMaxLogBytes) {
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            readOk = false;
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    // Removing the log after reading means a later run can only ever find its own log.
    DeleteFileW(log.c_str());
    // A read error is reported as a log with no result line.
    int result = readOk ? ParseVirtLog(bytes) : kVirtNoMarker;
    if (result >= 0) remembered_ = result;
    return result;
}

std::wstring VirtToolSigner() { return RequiredSigner(L"Microsoft Corporation"); }

int CheckVirtualization() {
    std::wstring folder = GetModuleDir(CurrentModule());
    // Built on the first call only, from that call's module folder; later calls reuse it and its
    // kept result.
    static CVirtCheck check(folder, VirtToolSigner());
    return check.Run();
}
