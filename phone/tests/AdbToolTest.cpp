/*
 * Runs CAdbTool against the fake adb and aapt that FakeTools sets up in a folder named after each
 * test. The fake follows a script of "when" lines, each followed by actions (output a file, exit
 * with a code, copy, delay, leave a daemon, probe a handle). It logs each command line it receives
 * and writes begin/end events. The tests therefore check both the exact lines CAdbTool builds and
 * how it reads the replies: timeouts, lingering daemons, long output, concurrency, inherited
 * handles and APK parsing.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <thread>
#include <vector>
#include "AdbTool.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "SysCompat.h"
#include "TextConvert.h"

namespace {

// Wraps text in double quotes, the form in which CAdbTool passes each path and value as one
// argument.
std::wstring Q(const std::wstring& s) { return L"\"" + s + L"\""; }

std::wstring TestName() {
    // Gives each fixture its own fake folder, so the log of one test never mixes with another's.
    return Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The lines of the log that contain `what` (the install-location line of a
// config.ini written by another test must not disturb these checks).
std::vector<std::wstring> Matching(const std::vector<std::wstring>& log, const wchar_t* what) {
    std::vector<std::wstring> out;
    for (auto& line : log)
        if (line.find(what) != std::wstring::npos) out.push_back(line);
    return out;
}

class AdbToolTest : public ::testing::Test {
protected:
    // The tool starts with empty paths and is then pointed at the fake's executables, so every
    // command reaches the fake.
    AdbToolTest() : fake(TestName()), tool(L"", L"", L"") {
        tool.SetAdbPath(fake.adbPath);
        tool.SetAaptPath(fake.aaptPath);
    }
    FakeTools fake;
    CAdbTool tool;
};


} // namespace

TEST_F(AdbToolTest, EachOperationRunsItsExactLine) {
    // Only "pull" has a script rule: it copies pulled.bin to the target, which is how the
    // screenshot check later finds "PICTURE".
    fake.File(L"pulled.bin", "PICTURE");
    fake.Script("when pull\ncopy pulled.bin\n");
    std::wstring adb = Q(fake.adbPath);
    // A folder and file name with spaces, to show that each path is quoted as a single argument.
    std::wstring local = fake.dir + L"my files\\a b.mp3";
    CreateDirectoryW((fake.dir + L"my files").c_str(), nullptr);
    std::wstring shot = fake.dir + L"shot.png";

    tool.GetDeviceState();
    // Uninstall is judged on the output, and the unscripted fake prints nothing, so it reports
    // false.
    EXPECT_TRUE(tool.Uninstall(L"com.example.game") == false);   // the fake prints no "Success"
    EXPECT_TRUE(tool.Push(local, L"/sdcard/tesselar/music/a b.mp3"));
    EXPECT_TRUE(tool.Pull(L"/sdcard/tesselar/music/a b.mp3", local));
    EXPECT_TRUE(tool.Screenshot(shot));
    EXPECT_EQ(ReadFileBytes(shot), "PICTURE");
    EXPECT_TRUE(tool.ConnectAssistantService());
    tool.StartAssistant();
    tool.IsAssistantInstalled();
    tool.ReadBadging(local);

    // Every command line in order. The user's paths are quoted. Fixed phone paths such as the
    // screenshot file are not. A screenshot takes two commands (screencap on the phone, then
    // pull). ConnectAssistantService runs a stop broadcast, the port forward and a start
    // broadcast.
    std::vector<std::wstring> expected = {
        adb + L" devices",
        adb + L" uninstall \"com.example.game\"",
        adb + L" push " + Q(local) + L" \"/sdcard/tesselar/music/a b.mp3\"",
        adb + L" pull \"/sdcard/tesselar/music/a b.mp3\" " + Q(local),
        adb + L" shell /system/bin/screencap -p /sdcard/screenshot.png",
        adb + L" pull /sdcard/screenshot.png " + Q(shot),
        adb + L" shell am broadcast -a NotifyServiceStop",
        adb + L" forward tcp:12580 tcp:5043",
        adb + L" shell am broadcast -a NotifyServiceStart",
        adb + L" shell am start -W cn.tesselar.phoneassist/cn.tesselar.phoneassist.WelcomePage",
        adb + L" shell pm list packages",
        Q(fake.aaptPath) + L" d badging " + Q(local),
    };
    EXPECT_EQ(fake.Log(), expected);
    // A command without arguments still ends in a space.
    EXPECT_EQ(tool.BuildCommand(kCmdStartServer), adb + L" start-server ");
}

TEST_F(AdbToolTest, AFailedPortForwardFailsTheServiceConnect) {
    // Only "forward" fails, yet the whole connect reports false. The second script's "when *" rule
    // then lets every command succeed.
    fake.Script("when forward\nexit 1\n");
    EXPECT_FALSE(tool.ConnectAssistantService());
    fake.Script("when *\nexit 0\n");
    EXPECT_TRUE(tool.ConnectAssistantService());
}

TEST_F(AdbToolTest, OutsideTextNeverReachesTheCommandLine) {
    // Values holding a semicolon, a quote or a space, an empty value, and a path starting with "-"
    // are all refused before adb starts. InstallApk reports 1 for them, and the empty log shows
    // nothing ran.
    EXPECT_FALSE(tool.Uninstall(L"com.x; reboot"));
    EXPECT_FALSE(tool.Uninstall(L"com.x\" && calc \""));
    EXPECT_FALSE(tool.Uninstall(L""));
    EXPECT_FALSE(tool.Push(fake.dir + L"a\"b", L"/sdcard/x"));
    EXPECT_FALSE(tool.Push(fake.dir + L"a.mp3", L"/sdcard/x\"; reboot; \""));
    EXPECT_FALSE(tool.Pull(L"-a", fake.dir + L"a.mp3"));
    EXPECT_EQ(tool.InstallApk(L"-r"), 1);
    EXPECT_EQ(tool.InstallApk(L""), 1);
    EXPECT_TRUE(fake.Log().empty());

    // A value is one argument, whatever it holds.
    tool.SetPackageName(L"com.x");
    EXPECT_EQ(tool.BuildCommand(kCmdUninstall), Q(fake.adbPath) + L" uninstall \"com.x\"");
    tool.SetPackageName(L"com.x y");
    // A package name with a space yields no command at all rather than a quoted one.
    EXPECT_EQ(tool.BuildCommand(kCmdUninstall), L"");
}

TEST_F(AdbToolTest, InstallReportsWhatAdbSaid) {
    std::wstring apk = fake.dir + L"game 1.apk";
    WriteFileBytes(apk, "APK");
    // 0 means installed and 1 means failed; only a Success line gives 0.
    struct { const char* output; int result; } cases[] = {
        {"Performing Streamed Install\r\nSuccess\r\n", 0},
        {"Performing Streamed Install\nSuccess\n", 0},
        {"Failure [INSTALL_FAILED_ALREADY_EXISTS]\r\n", 1},
        {"adb: failed to install game.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", 1},
        {"error: device unauthorized.\r\n", 1},
    };
    for (auto& c : cases) {
        fake.File(L"install.txt", c.output);
        // The script is rewritten each round so that the new install.txt becomes the reply.
        fake.Script("when install -r\noutput install.txt\n");
        EXPECT_EQ(tool.InstallApk(apk), c.result) << c.output;
    }
    auto installs = Matching(fake.Log(), L" install -r ");
    // One install line per case; Matching leaves out unrelated lines such as the config.ini one.
    ASSERT_EQ(installs.size(), std::size(cases));
    EXPECT_EQ(installs[0], Q(fake.adbPath) + L" install -r " + Q(apk));

    // A missing package is not handed to adb at all.
    EXPECT_EQ(tool.InstallApk(fake.dir + L"missing.apk"), 1);
    EXPECT_EQ(Matching(fake.Log(), L" install -r ").size(), std::size(cases));
}

// A path adb cannot read goes through a fresh temporary copy, which is
// removed afterwards; a copy that fails installs nothing.
TEST_F(AdbToolTest, NonAsciiPathInstallsFromTemporaryCopy) {
    fake.File(L"ok.txt", "Success\r\n");
    fake.Script("when install -r\noutput ok.txt\n");
    CreateDirectoryW((fake.dir + L"下载").c_str(), nullptr);
    // Folder and file names outside ASCII.
    std::wstring apk = fake.dir + L"下载\\游戏 ☆.apk";
    WriteFileBytes(apk, "APK-BYTES");
    tool.SetApkPath(apk);

    EXPECT_EQ(tool.InstallApk(), 0);
    auto installs = Matching(fake.Log(), L" install -r ");
    ASSERT_EQ(installs.size(), 1u);
    std::wstring prefix = Q(fake.adbPath) + L" install -r \"";
    ASSERT_EQ(installs[0].rfind(prefix, 0), 0u);
    // The copy's path, taken from between the prefix's opening quote and the closing quote at the
    // end of the line.
    std::wstring copy = installs[0].substr(prefix.size(), installs[0].size() - prefix.size() - 1);
    EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](wchar_t c) { return c < 0x80; })) << copy;
    EXPECT_EQ(copy.substr(copy.size() - 4), L".apk");
    // The temporary copy no longer exists after the install.
    EXPECT_EQ(GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES);   // removed
    // The tool still reports the user's own path, not the copy.
    EXPECT_EQ(tool.GetApkPath(), apk);

    // A stale copy of an older install in the temporary folder changes nothing.
    WriteFileBytes(GetTempDir() + L"install.apk", "OLD");
    DeleteFileW(apk.c_str());
    EXPECT_EQ(tool.InstallApk(apk), 1);
    // Nor does a package that cannot be read.
    WriteFileBytes(apk, "APK-BYTES");
    // Share mode 0 keeps any other opener out until CloseHandle, so the copy cannot read the
    // package.
    HANDLE locked = CreateFileW(apk.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(tool.InstallApk(apk), 1);
    CloseHandle(locked);
    // Of the three installs, only the first reached adb.
    EXPECT_EQ(Matching(fake.Log(), L" install -r ").size(), 1u);
    DeleteFileW((GetTempDir() + L"install.apk").c_str());
}

TEST_F(AdbToolTest, DeviceStateFromTheFake) {
    // deviceConnected follows the state: it is true only for 1.
    struct { const char* output; int state; bool connected; } cases[] = {
        {"List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n", 1, true},
        {"List of devices attached\n\n", 0, false},
        {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\nHT4A1JT00042\tunauthorized\n\n", -1, false},
        {"List of devices attached\r\nA\toffline\r\nB\tdevice\r\n\r\n", -1, false},
    };
    for (auto& c : cases) {
        fake.File(L"devices.txt", c.output);
        fake.Script("when devices\noutput devices.txt\n");
        EXPECT_EQ(tool.GetDeviceState(), c.state) << c.output;
        EXPECT_EQ(tool.deviceConnected.load(), c.connected) << c.output;
    }
    // A path to no executable: the state is 0 and StartServer fails.
    tool.SetAdbPath(fake.dir + L"none\\adb.exe");
    EXPECT_EQ(tool.GetDeviceState(), 0);
    EXPECT_FALSE(tool.StartServer());
    // An empty command gets a fixed text, while a tool that cannot start gives empty output.
    EXPECT_EQ(tool.RunCommand(L""), L"空命令");
    EXPECT_EQ(tool.RunCommand(tool.BuildCommand(kCmdDevices)), L"");
}

// Only a list of the phone's packages tells whether the assistant is there:
// adb's complaint about a phone that left, or no answer, decides nothing.
TEST_F(AdbToolTest, OnlyAListOfPackagesTellsWhetherTheAssistantIsThere) {
    using A = CAdbTool::Assistant;
    // Any nonzero exit, or output without a package line, gives Unknown, even when a partial list
    // came first. A list that lacks the exact name gives Missing.
    struct { const char* output; int exit; A expected; } cases[] = {
        {"package:com.a\r\npackage:cn.tesselar.phoneassist\r\n", 0, A::Installed},
        {"package:com.a\r\npackage:cn.tesselar.phoneassist.old\r\n", 0, A::Missing},
        {"error: no devices/emulators found\r\n", 1, A::Unknown},
        {"error: device 'HT4A1JT00042' not found\r\n", 0, A::Unknown},
        {"", 0, A::Unknown},
        {"package:com.a\r\n", 1, A::Unknown},   // cut short by a failure
    };
    for (auto& c : cases) {
        fake.File(L"packages.txt", c.output);
        fake.Script("when list packages\noutput packages.txt\nexit " + std::to_string(c.exit) + "\n");
        EXPECT_EQ(tool.CheckAssistant(), c.expected) << c.output;
        // IsAssistantInstalled is true only for Installed, never for Unknown.
        EXPECT_EQ(tool.IsAssistantInstalled(), c.expected == A::Installed) << c.output;
    }
    tool.SetAdbPath(fake.dir + L"none\\adb.exe");
    EXPECT_EQ(tool.CheckAssistant(), A::Unknown);
}

// Output longer than one read, with double-byte characters across the
// read boundaries, arrives whole.
TEST_F(AdbToolTest, LongOutputIsReadWhole) {
    std::string bytes;
    // Under code page 936 the lines carry double-byte characters; elsewhere they are plain ASCII.
    // AnsiToWide decodes with the active code page either way.
    bool dbcs = GetACP() == 936;
    while (bytes.size() < 25000) bytes += dbcs ? "package:\xD3\xCE\xCF\xB7\n" : "package:abcd\n";   // 游戏
    fake.File(L"long.txt", bytes);
    fake.Script("when list packages\noutput long.txt\n");
    std::wstring expected = AnsiToWide(bytes);
    // The inner line feeds stay as they are, and only the final one becomes the single CRLF that
    // Normalize adds.
    expected.resize(expected.size() - 1);
    EXPECT_EQ(tool.RunCommand(tool.BuildCommand(kCmdListPackages)), expected + L"\r\n");
}

TEST_F(AdbToolTest, HungAdbIsEndedAfterTheBound) {
    fake.File(L"devices.txt", "List of devices attached\r\nA\tdevice\r\n\r\n");
    // After its output the fake stays alive for two minutes, far beyond the bounds set below.
    fake.Script("when devices\noutput devices.txt\ndelay 120000\n");
    tool.SetTimeouts(1500, 1500);
    ULONGLONG start = TickCount64();
    tool.GetDeviceState();   // whatever it read, it came back
    // The call has to return long before the fake's two-minute delay ends.
    EXPECT_LT(TickCount64() - start, 60000u);
}

// adb starting its daemon leaves a process holding the output pipe.
TEST_F(AdbToolTest, DaemonHoldingThePipeDoesNotBlock) {
    fake.File(L"devices.txt",
              "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n"
              "List of devices attached\r\nA\tdevice\r\n\r\n");
    // The lingering process holds the pipe for 90 s. The state must still come from the output
    // already written.
    fake.Script("when devices\noutput devices.txt\ndaemon 90000\n");
    ULONGLONG start = TickCount64();
    EXPECT_EQ(tool.GetDeviceState(), 1);
    EXPECT_LT(TickCount64() - start, 45000u);   // far below the daemon's life, even on a busy machine
    fake.File(L"fake-stop", "");   // the lingering process ends
}

// Threads running at once each get their own child's output, and two
// installs never overlap.
TEST_F(AdbToolTest, ConcurrentCallsStayApart) {
    fake.File(L"devices.txt", "List of devices attached\r\nA\tdevice\r\n\r\n");
    fake.File(L"packages.txt", "package:com.a\r\npackage:cn.tesselar.phoneassist\r\n");
    fake.File(L"ok.txt", "Success\r\n");
    // The 300 ms delay stretches each install, so two overlapping installs would show up in the
    // events.
    fake.Script("when install -r\noutput ok.txt\ndelay 300\n"
                "when devices\noutput devices.txt\n"
                "when list packages\noutput packages.txt\n");
    std::wstring apk = fake.dir + L"a.apk";
    WriteFileBytes(apk, "APK");
    std::atomic<int> wrong{0}, installed{0};
    std::vector<std::thread> threads;
    // Six threads, two of each kind, each making three calls: the two install threads expect 6
    // successes in all.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                if (t % 3 == 0) installed += tool.InstallApk(apk) == 0;
                else if (t % 3 == 1) wrong += tool.GetDeviceState() != 1;
                else wrong += !tool.IsAssistantInstalled();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(installed.load(), 6);
    int running = 0;
    // Events hold begin and end lines per command. running counts installs that are open at once
    // and may never exceed one.
    for (const std::string& e : fake.Events()) {
        if (e.find("install -r") == std::string::npos) continue;
        running += e.rfind("begin", 0) == 0 ? 1 : -1;
        EXPECT_LE(running, 1);
    }
}

// A child gets its own pipe only: an inheritable handle that other code of
// the program holds at that moment does not reach it.
TEST_F(AdbToolTest, ChildInheritsOnlyItsOwnPipe) {
    // An inheritable pipe held by the test itself, standing for a handle elsewhere in the program
    // at the moment a child starts.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    // probe asks the fake whether that handle value is open in its own process. CAdbTool's child
    // must answer "closed".
    fake.Script("when devices\nprobe " + std::to_string(uintptr_t(writeEnd)) + "\n");
    EXPECT_EQ(tool.RunCommand(tool.BuildCommand(kCmdDevices)), L"closed\r\n");

    // The probe itself sees a handle that a plain start passes on.
    HANDLE outRead, outWrite;
    // The counter-check: a plain CreateProcess with inheritance passes every inheritable handle
    // on, so the same probe answers "open".
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inheritable, 0));
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = outWrite;
    PROCESS_INFORMATION pi;
    std::wstring line = tool.BuildCommand(kCmdDevices);
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    CloseHandle(outWrite);
    char text[16] = {};
    DWORD n = 0;
    // One read is enough for the short answer, and reading one byte less than the buffer keeps the
    // text terminated.
    ReadFile(outRead, text, sizeof(text) - 1, &n, nullptr);
    EXPECT_STREQ(text, "open");
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST_F(AdbToolTest, BadgingAndIcon) {
    std::wstring apk = fake.dir + L"下载 game.apk";
    // The archive names the entry Icon.png while the badging says icon.png.
    MakeZip(apk, {{"AndroidManifest.xml", "x"}, {"res/drawable-mdpi/Icon.png", "\x89PNG-ICON"}});
    // The label holds an apostrophe, yet it must come back whole.
    fake.File(L"badging.txt",
              "package: name='com.example.game' versionCode='7' versionName='2.1'\n"
              "application-label:'Assassin's Creed'\n"
              "application: label='Assassin's Creed' icon='res/drawable-mdpi/icon.png'\n");
    fake.Script("when d badging\noutput badging.txt\n");
    tool.SetApkPath(apk);
    tool.ParseApk();
    EXPECT_EQ(tool.GetAppLabel(), L"Assassin's Creed");
    EXPECT_EQ(tool.GetPackageName(), L"com.example.game");
    EXPECT_EQ(tool.GetVersionName(), L"2.1");
    // The size text comes from FormatApkSize of the file's length.
    EXPECT_EQ(tool.GetApkSizeText(), FormatApkSize(GetFileLength(apk)));

    std::wstring icon = fake.dir + L"图标.png";
    EXPECT_TRUE(tool.ExtractIcon(icon));   // the entry is found whatever its case
    EXPECT_EQ(ReadFileBytes(icon), "\x89PNG-ICON");

    // A missing entry or archive leaves the target as it was.
    EXPECT_FALSE(ExtractZipEntry(apk, L"res/none.png", icon));
    EXPECT_FALSE(ExtractZipEntry(fake.dir + L"none.apk", L"res/drawable-mdpi/icon.png", icon));
    WriteFileBytes(fake.dir + L"broken.apk", "not a zip");
    EXPECT_FALSE(ExtractZipEntry(fake.dir + L"broken.apk", L"res/drawable-mdpi/icon.png", icon));
    EXPECT_EQ(ReadFileBytes(icon), "\x89PNG-ICON");

    // A parse that cannot run aapt keeps the facts of the last one.
    tool.SetAaptPath(fake.dir + L"none\\aapt.exe");
    tool.SetApkPath(fake.dir + L"other.apk");
    tool.ParseApk();
    EXPECT_EQ(tool.GetPackageName(), L"com.example.game");

    // A failed dump empties them.
    tool.SetAaptPath(fake.aaptPath);
    fake.File(L"badging.txt", "W/ziparchive: Unable to open 'x': No such file\nERROR: dump failed because no AndroidManifest.xml found\n");
    tool.ParseApk();
    EXPECT_EQ(tool.GetPackageName(), L"");
    EXPECT_EQ(tool.GetAppLabel(), L"");
    EXPECT_EQ(tool.GetApkSizeText(), L"");
}
