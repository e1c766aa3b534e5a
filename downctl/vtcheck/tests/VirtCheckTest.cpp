/*
 * Tests CVirtCheck against a test-signed tool program whose behaviour is set by a "havtool.knob"
 * text file beside it. Each test gets a new folder under the temp directory, with the tool
 * subfolder that ToolPath picks on this system, and TearDown removes the files and folders again.
 * The tests cover result parsing and remembering, the signature checks on tool and driver,
 * failures being recomputed, stale logs, a file that cannot start, and ParseVirtLog on its own.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "FileUtil.h"
#include "VirtCheck.h"

namespace {

const wchar_t kSigner[] = L"Korvessa Test Signer";

class VirtCheckTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test processes apart, and the counter keeps separate tests
        // in one process apart.
        folder_ = GetTempDir() + L"vtcheck-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++count_) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"sources").c_str(), nullptr);
        // This checker is built only to learn which architecture folder ToolPath chooses here.
        CVirtCheck probe(folder_, kSigner);
        tool_ = probe.ToolPath();
        toolDir_ = tool_.substr(0, tool_.find_last_of(L'\\') + 1);
        CreateDirectoryW(toolDir_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const wchar_t* f : {L"havtool.exe", L"detecthav.sys", L"havtool.knob"}) DeleteFileW((toolDir_ + f).c_str());
        DeleteFileW((folder_ + L"detecthav.txt").c_str());
        RemoveDirectoryW(toolDir_.c_str());
        RemoveDirectoryW((folder_ + L"sources").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // The stand-in tool, signed with the test certificate; its "driver" a
    // signed copy of it.
    void InstallTool(const char* knob, bool driver = true, const wchar_t* from = L"havtool_signed.exe") {
        // The tool comes from the given file, while the driver is always the signed program, so
        // only the tool's signature varies between calls.
        ASSERT_TRUE(CopyFileW((GetModuleDir() + from).c_str(), tool_.c_str(), FALSE));
        if (driver) {
            ASSERT_TRUE(CopyFileW((GetModuleDir() + L"havtool_signed.exe").c_str(), (toolDir_ + L"detecthav.sys").c_str(), FALSE));
        }
        // The knob is rewritten on every install, so the last call sets the behaviour.
        WriteText(toolDir_ + L"havtool.knob", knob);
    }
    static void WriteText(const std::wstring& path, const std::string& text) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD wrote;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
        CloseHandle(f);
    }
    // Shared by every fixture instance in the process, so each SetUp gets a new number.
    static inline int count_ = 0;
    std::wstring folder_, tool_, toolDir_;
};

TEST_F(VirtCheckTest, ResultLineGivesValuePlusOneAndIsRemembered) {
    InstallTool("result 2");
    CVirtCheck check(folder_, kSigner);
    EXPECT_EQ(check.Run(), 3);
    EXPECT_FALSE(FileExists(check.LogPath())) << "the log is deleted after reading";
    DeleteFileW(tool_.c_str());
    // The tool is gone, so getting 3 again shows that the kept result is returned without a run.
    EXPECT_EQ(check.Run(), 3) << "a second call does not start the tool";
}

TEST_F(VirtCheckTest, OnlyATrustedToolIsStarted) {
    InstallTool("result 2", true, L"havtool_double.exe");
    EXPECT_EQ(CVirtCheck(folder_, kSigner).Run(), kVirtToolMissing) << "unsigned tool";
    InstallTool("result 2");
    EXPECT_EQ(CVirtCheck(folder_, L"").Run(), kVirtToolMissing) << "no signer: refused, not unchecked";
    EXPECT_EQ(CVirtCheck(folder_, L"Microsoft Corporation").Run(), kVirtToolMissing) << "another signer";
    // An empty file replaces the signed driver while the tool itself stays signed.
    WriteText(toolDir_ + L"detecthav.sys", "");
    EXPECT_EQ(CVirtCheck(folder_, kSigner).Run(), kVirtToolMissing) << "unsigned driver";
    InstallTool("result 2");
    EXPECT_EQ(CVirtCheck(folder_, kSigner).Run(), 3);
    EXPECT_FALSE(VirtToolSigner().empty());
}

TEST_F(VirtCheckTest, FailuresAreComputedAgain) {
    // One checker is reused across the calls: none of the failures is kept, so the final run still
    // reaches the tool and returns 1.
    CVirtCheck check(folder_, kSigner);
    InstallTool("result 0", false);
    EXPECT_EQ(check.Run(), kVirtToolMissing) << "driver missing";
    InstallTool("nolog");
    EXPECT_EQ(check.Run(), kVirtNoLog);
    InstallTool("nomarker");
    EXPECT_EQ(check.Run(), kVirtNoMarker);
    InstallTool("hang");
    DWORD start = GetTickCount();
    // A separate checker with a 1500 ms limit; the ended tool wrote nothing, hence kVirtNoLog.
    EXPECT_EQ(CVirtCheck(folder_, kSigner, 1500).Run(), kVirtNoLog) << "a hanging tool is ended";
    EXPECT_LT(GetTickCount() - start, 15000u);
    InstallTool("result 0");
    EXPECT_EQ(check.Run(), 1);
}

TEST_F(VirtCheckTest, LogOfAnEarlierRunIsNeverTakenForThisOne) {
    CVirtCheck check(folder_, kSigner);
    // Read as-is, this stale log would give 6; Run deletes it first, so the tool's missing log
    // shows instead.
    WriteText(check.LogPath(), "Final returnValue = 5\r\n");
    InstallTool("nolog");
    EXPECT_EQ(check.Run(), kVirtNoLog);

    WriteText(check.LogPath(), "Final returnValue = 5\r\n");
    // Opened without delete sharing, so Run's DeleteFileW fails while the file stays.
    HANDLE held = CreateFileW(check.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    InstallTool("result 0");
    EXPECT_EQ(check.Run(), kVirtLogOpenFailed) << "an old log that cannot be removed fails the check";
    CloseHandle(held);
    EXPECT_EQ(check.Run(), 1);
}

TEST_F(VirtCheckTest, ToolThatCannotStart) {
    // Signed, but a library, not a program.
    InstallTool("result 0", true, L"engine\\download_interface.dll");
    EXPECT_EQ(CVirtCheck(folder_, kSigner).Run(), kVirtStartFailed);
}

TEST(VirtLog, Parse) {
    EXPECT_EQ(ParseVirtLog("x\r\nFinal returnValue = 0\r\n"), 1);
    EXPECT_EQ(ParseVirtLog("Final returnValue = 2"), 3);
    // No digits after the marker count as 0.
    EXPECT_EQ(ParseVirtLog("Final returnValue = x"), 1);
    EXPECT_EQ(ParseVirtLog("Final returnValue = 99999999999999"), 1000000000);
    EXPECT_EQ(ParseVirtLog("Final returnValue 2"), kVirtNoMarker);
    EXPECT_EQ(ParseVirtLog(""), kVirtNoMarker);
}

}  // namespace
