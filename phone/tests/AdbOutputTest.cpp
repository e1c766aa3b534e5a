/*
 * Checks the text rules of AdbOutput on fixed strings, without starting any tool. It covers how
 * raw tool output is normalized, how "devices" output turns into a state and a ready serial, when
 * install output counts as success, when a package list names the assistant, and which reason an
 * install failure gives. Each row of a table is checked on its own, and a failing row prints its
 * input.
 */
#include <gtest/gtest.h>
#include "AdbTool.h"
#include "TextConvert.h"

TEST(AdbOutput, NormalizeRules) {
    // The flag picks adb rules (true) or aapt rules (false). Text of four characters or fewer is
    // kept as it is, and longer text ends in exactly one CRLF. Under adb rules only, an
    // unterminated last line that holds ":" is dropped, but only when a line feed comes before it.
    struct { const wchar_t* in; bool adb; const wchar_t* out; } cases[] = {
        {L"", true, L""},
        {L"abcd", true, L"abcd"},                         // 4 characters: unchanged
        {L"ab\r\n", true, L"ab\r\n"},
        {L"abcde", true, L"abcde\r\n"},                   // 5: one line end added
        {L"Success\r\n\r\n\n\n", true, L"Success\r\n"},   // blank lines folded into one end
        {L"Success\n", false, L"Success\r\n"},
        {L"first\ntwo: three", true, L"first\r\n"},       // adb: unterminated last line with ":" goes
        {L"one\ntwo: three", false, L"one\ntwo: three\r\n"},   // aapt keeps it
        {L"error: closed", true, L"error: closed\r\n"},   // no line feed: nothing to cut
    };
    for (auto& c : cases) EXPECT_EQ(AdbOutput::Normalize(c.in, c.adb), c.out) << c.in;
}

TEST(AdbOutput, DeviceStatesAndTheReadySerial) {
    // State 1 is a ready phone, -1 a phone that is present but not usable (unauthorized or
    // offline), and 0 none. The state column decides, not the serial: "mydevice01" is still -1. An
    // offline phone outweighs a ready one for the state, while ReadySerial still names the ready
    // one ("B"). With two ready phones it names the first ("A"). A state adb calls "no
    // permissions" counts as no phone.
    struct { const wchar_t* output; int state; const wchar_t* serial; } cases[] = {
        {L"", 0, L""},
        {L"error: cannot connect to daemon\r\n", 0, L""},
        {L"List of devices attached\r\n\r\n", 0, L""},
        {L"List of devices attached\n0123456789ABCDEF\tdevice\n\n", 1, L"0123456789ABCDEF"},
        {L"List of devices attached\r\n0123456789ABCDEF\tdevice\r\n\r\n", 1, L"0123456789ABCDEF"},
        {L"* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n"
         L"List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n", 1, L"HT4A1JT00042"},
        // A phone that waits for the user to allow debugging.
        {L"List of devices attached\r\nHT4A1JT00042\tunauthorized\r\n", -1, L""},
        {L"List of devices attached\r\nmydevice01\tunauthorized\r\n", -1, L""},   // "device" in the serial
        {L"List of devices attached\r\nHT4A1JT00042\toffline\r\n", -1, L""},
        {L"List of devices attached\r\nA\toffline\r\nB\tdevice\r\n", -1, L"B"},   // offline wins
        {L"List of devices attached\r\nA\tdevice\r\n192.168.1.5:5555\tdevice\r\n", 1, L"A"},
        {L"List of devices attached\r\nemulator-5554          device product:x model:y device:z\r\n", 1,
         L"emulator-5554"},
        {L"List of devices attached\r\nA\tno permissions; see [http://developer.android.com]\r\n", 0, L""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(AdbOutput::DeviceState(c.output), c.state) << c.output;
        EXPECT_EQ(AdbOutput::ReadySerial(c.output), c.serial) << c.output;
    }
}

TEST(AdbOutput, InstallResults) {
    // Success must be a line of its own. "Success" inside a file name or inside a failure reason
    // does not count. Empty output and the text RunCommand returns for an empty command are
    // failures too.
    struct { const wchar_t* output; bool success; } cases[] = {
        {L"Success\r\n", true},
        {L"Performing Streamed Install\nSuccess\n", true},
        {L"\t3542 KB/s (1405152 bytes in 0.387s)\r\n\tpkg: /data/local/tmp/a.apk\r\nSuccess\r\n", true},
        {L"Failure [INSTALL_FAILED_ALREADY_EXISTS]\r\n", false},
        {L"adb: failed to install C:\\Success.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", false},
        {L"Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Success would downgrade]\r\n", false},
        {L"error: no devices/emulators found\r\n", false},
        {L"", false},
        {L"空命令", false},
    };
    for (auto& c : cases) EXPECT_EQ(AdbOutput::IsSuccess(c.output), c.success) << c.output;
}

TEST(AdbOutput, PackageList) {
    // Only an exact "package:" line for the name matches, with or without a line end. A longer
    // name that starts the same way does not.
    EXPECT_TRUE(AdbOutput::ListsPackage(L"package:com.a\r\npackage:cn.tesselar.phoneassist\r\n", kAssistantPackage));
    EXPECT_TRUE(AdbOutput::ListsPackage(L"package:cn.tesselar.phoneassist", kAssistantPackage));
    EXPECT_FALSE(AdbOutput::ListsPackage(L"package:cn.tesselar.phoneassist.debug\n", kAssistantPackage));
    EXPECT_FALSE(AdbOutput::ListsPackage(L"error: device offline\n", kAssistantPackage));
}

// Every install road says why an install failed: the phone's refusal in the
// program's words, adb's own line otherwise.
TEST(AdbOutput, InstallFailureReasons) {
    // A 300-character line, which the reason cuts to its first 200 characters followed by an
    // ellipsis.
    std::wstring longLine(300, L'x');
    // Known INSTALL_ codes map to fixed user texts, and adb's connection errors map to their own
    // texts. An unknown Failure line is passed on as it is, even when more lines follow it.
    // Otherwise the last non-blank line is used, trimmed. Empty output has a text of its own.
    struct { std::wstring output; std::wstring reason; } cases[] = {
        {L"Performing Streamed Install\r\nadb: failed to install g.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n",
         L"手机存储空间不足"},
        {L"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]", L"手机上已安装更高版本，不能安装较旧的版本"},
        {L"Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #21 (current version is #19)]",
         L"手机系统版本过低，与此应用不兼容"},
        {L"Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]",
         L"应用与手机的处理器不兼容"},
        {L"Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: signatures do not match]",
         L"手机上已安装签名不同的同名应用，请先卸载它"},
        {L"Failure [INSTALL_FAILED_ALREADY_EXISTS]", L"应用已安装"},
        {L"Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES]", L"安装包已损坏或无效"},
        {L"error: device not found\r\n", L"设备未连接"},
        {L"adb: error: failed to get feature set: no devices/emulators found", L"设备未连接"},
        {L"error: device unauthorized.\r\n", L"请在手机上允许USB调试"},
        {L"Performing Push Install\r\nFailure [INSTALL_FAILED_SOMETHING_NEW]\r\nmore text\r\n",
         L"Failure [INSTALL_FAILED_SOMETHING_NEW]"},
        {L"line one\r\n  strange answer  \r\n\r\n", L"strange answer"},
        {longLine, std::wstring(200, L'x') + L"……"},
        {L"", L"adb未给出结果"},
    };
    // The output is converted to UTF-8 so that a failing row prints readably.
    for (auto& c : cases) EXPECT_EQ(AdbOutput::InstallFailureReason(c.output), c.reason) << WideToUtf8(c.output);
}
