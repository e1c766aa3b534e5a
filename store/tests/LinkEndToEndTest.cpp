// The program itself, started with a store link and then forwarded a second
// one by a later start, downloads both packages from the loopback server.
#include "DownloadRecords.h"
#include "DownloadTestSupport.h"
#include "FileUtil.h"

namespace {

HANDLE Start(const std::wstring& program, const std::wstring& argument) {
    std::wstring commandLine = L"\"" + program + L"\" \"" + argument + L"\"";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

class LinkEndToEndTest : public DownloadTest {
protected:
    std::wstring Link(const std::string& package, const std::wstring& appName) {
        return L"vqapp://" + server_.Url("/icon.png") + L"&" + server_.Url("/" + package) + L"&" +
               std::wstring(package.begin(), package.end()) + L"&" + appName + L"&1.0&com.e2e." +
               std::wstring(package.begin(), package.end() - 4) + L"/";
    }
    // Waits until the package is there and its record says it was downloaded.
    bool Downloaded(const std::string& package, const std::string& content) {
        std::wstring path = folder_ + L"download\\" + std::wstring(package.begin(), package.end());
        return PumpUntil([&] {
            if (ReadWholeFile(path) != content) return false;
            LockGuard lock(DownloadRecordLock);
            if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
            // Downloaded (2); the install that follows finds no phone here and fails (5).
            return DownloadRecordDb.execScalar(
                       "select count(*) from downloadtable where apkfilename = ? and state in (2, 5);", {package}) == 1;
        }, 60000);
    }
};

} // namespace

TEST_F(LinkEndToEndTest, AStartLinkAndAForwardedLinkBothDownload) {
    const std::string first = TestContent(1500 * 1024, 11), second = TestContent(700 * 1024, 12);
    server_.AddFile("/game.apk", first);
    server_.AddFile("/game2.apk", second);
    server_.AddFile("/icon.png", MakePicture(72, 72, L"image/png"));

    // A copy of its own, named for this run: the single-instance names follow
    // the file name, so no other instance can take the links.
    std::wstring program = folder_ + L"korvessa_e2e_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    ASSERT_TRUE(CopyFileW((GetModuleDir() + L"..\\korvessa\\korvessa.exe").c_str(), program.c_str(), FALSE));

    HANDLE running = Start(program, Link("game.apk", L"E2E%20Game"));
    ASSERT_TRUE(running);
    EXPECT_TRUE(Downloaded("game.apk", first));

    HANDLE later = Start(program, Link("game2.apk", L"Second"));
    ASSERT_TRUE(later);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(later, 0) == WAIT_OBJECT_0; }, 60000));
    EXPECT_TRUE(Downloaded("game2.apk", second));

    // The icons come on their own, beside the downloads.
    EXPECT_TRUE(PumpUntil([&] { return FileExists(folder_ + L"tools\\icon\\E2E Game.png"); }));
    EXPECT_TRUE(PumpUntil([&] { return FileExists(folder_ + L"tools\\icon\\Second.png"); }));
    for (HANDLE process : {later, running}) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}
