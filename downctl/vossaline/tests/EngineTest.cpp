/*
 * Runs the download engine end to end against local HTTP servers. Each test starts a
 * TestHttpServer and points the library lookup at the double. It then hands DownloadFile a setting
 * for one target file and pumps messages until the recorder sees a finished or failed report.
 * Parameterised suites repeat the same scenarios on the library route and the direct route. Other
 * tests cover cancel and resume, range continuation and If-Range validators, failure reporting,
 * refusal of planted hard links, and fetching the library from the download host. TearDown
 * uninitialises the engine and deletes the target with its partial and tag files, so each test
 * starts from an empty folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <minizip/zip.h>
#include <minizip/iowin32.h>

#include <string>

#include "CannedHttpServer.h"
#include "DownloadLib.h"
#include "EngineFixture.h"
#include "FileDownloadManager.h"
#include "FileUtil.h"
#include "TestHttpServer.h"
#include "TextConvert.h"
#include "Unzipper.h"

namespace {

// Deterministic bytes that vary along the file, so a splice at the wrong offset changes the
// content. Byte i is (i*7919)>>3 truncated to char: i=0 gives 0, and i=1 gives 989, which is 221
// as an unsigned byte.
std::string Payload(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

// Each test is its own process: the engine is one per process.
class EngineTest : public testing::Test {
protected:
    // The folder name carries the process id, so test processes running side by side never share
    // files. The registry must point at the module folder before the first DownloadFile looks for
    // the library.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        folder_ = GetTempDir() + L"engine-" + std::to_wstring(GetCurrentProcessId());
        CreateFolderTree(folder_);
        ASSERT_TRUE(PointRegistryAtDouble(GetModuleDir()));
    }
    void TearDown() override {
        // Uninit runs before the deletions, so that the engine's own tasks are shut down before
        // their files are removed.
        CFileDownloadManager::Uninit();
        for (const wchar_t* name : {L"\\game.apk", L"\\game.apk.td", L"\\game.apk.part", L"\\game.apk.part.tag"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // Builds a setting that downloads server path to Target(). The url and the path are both
    // narrowed with WideToAnsi, and both flags are set to 1.
    FileDownloadSetting Setting(const std::string& path, int route) {
        FileDownloadSetting s;
        s.url = WideToAnsi(server_.Url(path));
        s.path = WideToAnsi(Target());
        s.route = route;
        s.flagA = s.flagB = 1;
        return s;
    }
    std::wstring Target() const { return folder_ + L"\\game.apk"; }
    // Counts the recorded requests for path that carried a range header, looked up under its
    // lower-case name.
    int RangedRequests(const std::string& path) {
        int n = 0;
        for (const auto& r : server_.RequestsFor(path)) n += r.headers.count("range") ? 1 : 0;
        return n;
    }

    TestHttpServer server_;
    std::wstring folder_;
    EventRecorder events_;
};

class EngineRoutes : public EngineTest, public testing::WithParamInterface<int> {};

TEST_P(EngineRoutes, DownloadsWithProgressAndReportsTheFile) {
    std::string content = Payload(600 * 1024);
    HttpBehavior slow;
    // 600 KiB sent at 600 KiB per second keeps the transfer running about one second, long enough
    // for progress reports to appear.
    slow.bytesPerSecond = 600 * 1024;
    server_.AddFile("/game.apk", content, slow);
    FileDownloadSetting setting = Setting("/game.apk", GetParam());
    EXPECT_EQ(CFileDownloadManager::DownloadFile(&events_, &setting), 0);
    EXPECT_TRUE(bLoaded);
    // A second call for the same url while the first is running still returns 0. The
    // single-request check further down proves it started no second transfer.
    EXPECT_EQ(CFileDownloadManager::DownloadFile(&events_, &setting), 0) << "same address: still one task";
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 30000));

    const FileDownloadEventData* end = events_.Last();
    ASSERT_EQ(end->type, kEventFinished) << end->status;
    EXPECT_EQ(end->status, WideToAnsi(Target()));
    // The size is compared as int, which is enough for the 600 KiB payload.
    EXPECT_EQ(end->done, static_cast<int>(content.size()));
    EXPECT_EQ(ReadWholeFile(Target()), content);
    EXPECT_GE(events_.Count(kEventProgress), 1);
    EXPECT_EQ(events_.Count(kEventFinished), 1);
    for (const auto& e : events_.events) {
        // When total is 0, the bound falls back to done itself, so only a known total is checked.
        EXPECT_LE(e.done, e.total ? e.total : e.done);
        EXPECT_EQ(e.url, setting.url);
    }
    // One request in all: the duplicate DownloadFile call did not reach the server.
    EXPECT_EQ(server_.RequestsFor("/game.apk").size(), 1u);
    // Neither route leaves its partial file behind after success.
    EXPECT_FALSE(FileExists(Target() + L".td"));
    EXPECT_FALSE(FileExists(Target() + L".part"));
}

TEST_P(EngineRoutes, PauseKeepsThePartialFileAndContinueFinishesIt) {
    std::string content = Payload(400 * 1024);
    HttpBehavior slow;
    slow.bytesPerSecond = 200 * 1024;
    server_.AddFile("/game.apk", content, slow);
    FileDownloadSetting setting = Setting("/game.apk", GetParam());
    CFileDownloadManager::DownloadFile(&events_, &setting);
    // Waiting for more than 60 KiB makes the pause land mid-transfer: at 200 KiB per second that
    // is about 0.3 s into a 2 s download.
    ASSERT_TRUE(PumpUntil([&] { return events_.LastDone() > 60 * 1024; }, 20000));
    EXPECT_EQ(CFileDownloadManager::PauseDownloadFile(setting.url), 1);
    size_t progressAtPause = events_.events.size();
    Pump(900);
    EXPECT_FALSE(events_.Ended());
    // Allows at most one report to slip in after the pause call returns.
    EXPECT_LE(events_.events.size(), progressAtPause + 1) << "no reports while paused";

    EXPECT_EQ(CFileDownloadManager::ContinueDownloadFile(setting.url), 1);
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 30000));
    ASSERT_EQ(events_.Last()->type, kEventFinished) << events_.Last()->status;
    EXPECT_EQ(ReadWholeFile(Target()), content);
    // Exactly one ranged request: the first request had none, and the continuation asked from the
    // paused offset.
    EXPECT_EQ(RangedRequests("/game.apk"), 1) << "the second request continued the partial file";
}

TEST_P(EngineRoutes, HttpErrorIsReportedAsFailure) {
    HttpBehavior missing;
    missing.status = 404;
    server_.AddFile("/game.apk", "x", missing);
    FileDownloadSetting setting = Setting("/game.apk", GetParam());
    CFileDownloadManager::DownloadFile(&events_, &setting);
    // 20 s bounds the wait, so a task that stops silently after the error shows up as a timeout.
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 20000)) << "a failed task never waits for ever";
    EXPECT_EQ(events_.Last()->type, kEventFailed);
    EXPECT_NE(events_.Last()->status.find("404"), std::string::npos) << events_.Last()->status;
    // A failed download leaves no file at the target path.
    EXPECT_FALSE(FileExists(Target()));

    // The same address can be tried again after a failure.
    server_.SetBehavior("/game.apk", HttpBehavior{});
    // The server now serves the file normally. Clearing the recorder makes Ended() look only at
    // the retry.
    events_.events.clear();
    CFileDownloadManager::DownloadFile(&events_, &setting);
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 20000));
    EXPECT_EQ(events_.Last()->type, kEventFinished);
}

TEST_P(EngineRoutes, CutConnectionIsAFailure) {
    HttpBehavior cut;
    // The server cuts the connection after 1000 of 50000 bytes; this short body must end in a
    // failure report, not a finished one.
    cut.truncateAfter = 1000;
    server_.AddFile("/game.apk", Payload(50000), cut);
    FileDownloadSetting setting = Setting("/game.apk", GetParam());
    CFileDownloadManager::DownloadFile(&events_, &setting);
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 40000));
    EXPECT_EQ(events_.Last()->type, kEventFailed);
    EXPECT_FALSE(FileExists(Target()));
}

INSTANTIATE_TEST_SUITE_P(Route, EngineRoutes, testing::Values(kRouteLibrary, kRouteDirect),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names the instances "Direct" and "Library" so failures show the
                             // route.
                             return std::string(info.param == kRouteDirect ? "Direct" : "Library");
                         });

// Before any download, the library is not loaded. Every control call returns 0, and Uninit does
// not load it either.
TEST_F(EngineTest, OperationsBeforeTheFirstDownloadDoNothing) {
    EXPECT_FALSE(bLoaded);
    EXPECT_EQ(CFileDownloadManager::CancelDownloadFile("http://127.0.0.1/x"), 0);
    EXPECT_EQ(CFileDownloadManager::PauseDownloadFile("http://127.0.0.1/x"), 0);
    EXPECT_EQ(CFileDownloadManager::ContinueDownloadFile("http://127.0.0.1/x"), 0);
    EXPECT_EQ(CFileDownloadManager::Uninit(), 0);
    EXPECT_FALSE(bLoaded);
}

TEST_F(EngineTest, CancelThenDownloadAgainContinuesThePartialFile) {
    std::string content = Payload(400 * 1024);
    HttpBehavior slow;
    slow.bytesPerSecond = 200 * 1024;
    server_.AddFile("/game.apk", content, slow);
    FileDownloadSetting setting = Setting("/game.apk", kRouteLibrary);
    CFileDownloadManager::DownloadFile(&events_, &setting);
    ASSERT_TRUE(PumpUntil([&] { return events_.LastDone() > 60 * 1024; }, 20000));
    // Cancel returns 1 for the running task and leaves the library's .td partial file on disk. A
    // second cancel returns 0 because the task is gone.
    EXPECT_EQ(CFileDownloadManager::CancelDownloadFile(setting.url), 1);
    EXPECT_TRUE(FileExists(Target() + L".td"));
    EXPECT_EQ(CFileDownloadManager::CancelDownloadFile(setting.url), 0) << "already gone";

    EventRecorder again;
    // A new recorder separates the resumed task's reports from the cancelled one's.
    CFileDownloadManager::DownloadFile(&again, &setting);
    ASSERT_TRUE(PumpUntil([&] { return again.Ended(); }, 30000));
    EXPECT_EQ(again.Last()->type, kEventFinished);
    EXPECT_EQ(ReadWholeFile(Target()), content);
    // The resumed task asked for the rest with exactly one range request instead of starting over.
    EXPECT_EQ(RangedRequests("/game.apk"), 1);
    // The first recorder must never receive an end report once its task has been cancelled.
    EXPECT_FALSE(events_.Ended()) << "the cancelled task's callback hears nothing more";
}

TEST_F(EngineTest, DirectTaskWithoutPathKeepsTheAnswerInMemory) {
    // On the direct route with an empty path, the finished report's status carries the response
    // body instead of a file name.
    server_.AddFile("/answer.txt", "http://127.0.0.1/pavanel_setup.exe");
    FileDownloadSetting setting = Setting("/answer.txt", kRouteDirect);
    setting.path.clear();
    CFileDownloadManager::DownloadFile(&events_, &setting);
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 20000));
    EXPECT_EQ(events_.Last()->type, kEventFinished);
    EXPECT_EQ(events_.Last()->status, "http://127.0.0.1/pavanel_setup.exe");
}

TEST_F(EngineTest, DirectRouteRefusesWhatIsNotHttpAndUnreachableHosts) {
    FileDownloadSetting setting = Setting("/x", kRouteDirect);
    // A file: url is not HTTP, so the direct route must end in a failure report within 5 s.
    setting.url = "file:///C:/windows/win.ini";
    CFileDownloadManager::DownloadFile(&events_, &setting);
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 5000));
    EXPECT_EQ(events_.Last()->type, kEventFailed);

    // Starting and then stopping a server yields a local port that nothing listens on, so the
    // connection fails.
    TestHttpServer closed;
    ASSERT_TRUE(closed.Start());
    std::string url = WideToAnsi(closed.Url("/gone.apk"));
    closed.Stop();
    EventRecorder unreachable;
    setting.url = url;
    CFileDownloadManager::DownloadFile(&unreachable, &setting);
    ASSERT_TRUE(PumpUntil([&] { return unreachable.Ended(); }, 40000));
    EXPECT_EQ(unreachable.Last()->type, kEventFailed);
}

// Composes a raw HTTP/1.1 response. declaredLength may exceed the body, which lets a test announce
// the full size and then send only part of it.
std::string Answer(const std::string& statusAndHeaders, const std::string& body, size_t declaredLength) {
    return "HTTP/1.1 " + statusAndHeaders + "\r\nContent-Length: " + std::to_string(declaredLength) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A server that answers a range request with something other than the rest
// of the partial file: the file starts anew instead of being spliced.
TEST_F(EngineTest, DirectPartIsContinuedOnlyWhenTheAnswerStartsAtItsEnd) {
    std::string content = Payload(3000);
    // Three wrong answers to a range request: a 206 that starts at 0, a 206 that starts at 500,
    // and a 206 with no Content-Range at all.
    for (const char* wrongRange : {"Content-Range: bytes 0-2999/3000", "Content-Range: bytes 500-2999/3000", ""}) {
        SCOPED_TRACE(wrongRange);
        CannedHttpServer server([&](const std::string& request) {
            if (request.find("Range: bytes=") == std::string::npos) return Answer("200 OK", content, content.size());
            // Only the case that names 500 sends its body from byte 500; the other two send from
            // byte 0.
            size_t from = std::string(wrongRange).find("500") != std::string::npos ? 500 : 0;
            return Answer("206 Partial Content\r\n" + std::string(wrongRange), content.substr(from), content.size() - from);
        });
        // 1000 bytes of 'X' make the engine ask for bytes=1000-. The content check below shows
        // that none of the X bytes survive into the result.
        WriteWholeFile(Target() + L".part", std::string(1000, 'X'));
        FileDownloadSetting setting = Setting("/game.apk", kRouteDirect);
        setting.url = server.Url("/game.apk");
        EventRecorder events;
        CFileDownloadManager::DownloadFile(&events, &setting);
        ASSERT_TRUE(PumpUntil([&] { return events.Ended(); }, 20000));
        EXPECT_EQ(events.Last()->type, kEventFinished) << events.Last()->status;
        EXPECT_EQ(ReadWholeFile(Target()), content);
        auto requests = server.Requests();
        // Two requests: the rejected range request, then a plain request for the whole file.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].find("Range:"), std::string::npos) << "asked for the whole file again";
        DeleteFileW(Target().c_str());
    }
}

// A partial file is continued only of the same version of the file: the
// validator of its first answer goes with the range request.
TEST_F(EngineTest, DirectPartIsContinuedWithTheValidatorOfItsFirstAnswer) {
    // Each case gives the validator headers of the first answer and the If-Range line expected on
    // the retry. When the first answer has both a weak ETag and a Last-Modified, the expected
    // If-Range carries the date.
    struct Case {
        const char* validators;  // headers of the first answer
        const char* ifRange;     // expected on the range request; empty: none
    } cases[] = {
        {"ETag: \"v1\"", "If-Range: \"v1\"\r\n"},
        {"ETag: W/\"v1\"\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT",
         "If-Range: Tue, 01 Dec 2026 10:00:00 GMT\r\n"},
        {"X-None: 1", ""},
    };
    std::string content = Payload(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.validators);
        CannedHttpServer server([&](const std::string& request) {
            // Any request that does not ask from byte 1000 gets a 200 that declares 3000 bytes but
            // sends only 1000. The first task therefore fails and leaves a 1000-byte partial file.
            if (request.find("Range: bytes=1000-") == std::string::npos)  // cut after 1000 bytes
                return Answer(std::string("200 OK\r\n") + c.validators, content.substr(0, 1000), content.size());
            return Answer("206 Partial Content\r\nContent-Range: bytes 1000-2999/3000", content.substr(1000), 2000);
        });
        FileDownloadSetting setting = Setting("/game.apk", kRouteDirect);
        setting.url = server.Url("/game.apk");
        EventRecorder first, second;
        CFileDownloadManager::DownloadFile(&first, &setting);
        ASSERT_TRUE(PumpUntil([&] { return first.Ended(); }, 20000));
        // The truncated first answer must be reported as a failure before the second task resumes.
        EXPECT_EQ(first.Last()->type, kEventFailed);
        CFileDownloadManager::DownloadFile(&second, &setting);
        ASSERT_TRUE(PumpUntil([&] { return second.Ended(); }, 20000));
        EXPECT_EQ(second.Last()->type, kEventFinished) << second.Last()->status;
        EXPECT_EQ(ReadWholeFile(Target()), content);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The second request continued from exactly the 1000 bytes the first one wrote.
        EXPECT_NE(requests[1].find("Range: bytes=1000-"), std::string::npos);
        // With no validator in the first answer, the range request must carry no If-Range header
        // at all.
        if (*c.ifRange)
            EXPECT_NE(requests[1].find(c.ifRange), std::string::npos) << requests[1];
        else
            EXPECT_EQ(requests[1].find("If-Range"), std::string::npos) << requests[1];
        // The .part.tag file beside the partial file is gone once the download completes.
        EXPECT_FALSE(FileExists(Target() + L".part.tag"));
        DeleteFileW(Target().c_str());
    }
}

// A download that cannot run ends with one failure report, never waits
// silently: the library cannot start it ("start_fail"), or no usable library
// can be had ("init_fail": the one found fails to start and none can be
// fetched). One process per case: the engine keeps a library it loaded.
class EngineWithoutLibrary : public EngineTest, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(EngineWithoutLibrary, DownloadFails) {
    // The double reads this variable on each call, so setting it before DownloadFile switches on
    // the chosen failure.
    SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", GetParam());
    server_.AddFile("/game.apk", "data");
    FileDownloadSetting setting = Setting("/game.apk", kRouteLibrary);
    CFileDownloadManager::DownloadFile(&events_, &setting);
    // The long timeout leaves room for the engine's attempt to fetch a library in the init_fail
    // case.
    ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 90000));
    EXPECT_EQ(events_.Last()->type, kEventFailed) << events_.Last()->status;
    // Exactly one failure report, even where the engine tries more than one way to get a library.
    EXPECT_EQ(events_.Count(kEventFailed), 1);
    // No task stays queued after the failure, so cancelling it finds nothing and returns 0.
    EXPECT_EQ(CFileDownloadManager::CancelDownloadFile(setting.url), 0) << "nothing left queued";
    SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Knob, EngineWithoutLibrary, testing::Values(L"start_fail", L"init_fail"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             // Names each case from the first letter of its knob: 's' means
                             // start_fail.
                             return std::string(info.param[0] == L's' ? "CannotStart" : "NoUsableLibrary");
                         });

// The engine runs elevated and writes into folders the user can write: a
// hard link planted at the partial file or at the target is refused, and
// the file it names keeps its content.
TEST_P(EngineRoutes, LinkPlantedAtItsFilesIsNeverWrittenThrough) {
    // A file the planted link points at; its content must stay "precious".
    std::wstring victim = folder_ + L"\\victim.dll";
    for (const wchar_t* planted : {L".part", L""}) {
        // Only the direct route writes a .part file of its own, so the library route checks the
        // target link alone.
        if (GetParam() != kRouteDirect && *planted) continue;   // the library keeps partial files of its own
        SCOPED_TRACE(WideToUtf8(planted));
        events_.events.clear();
        WriteWholeFile(victim, "precious");
        std::wstring link = Target() + planted;
        // Removes whatever sits at the link path, since CreateHardLinkW fails if the name already
        // exists.
        DeleteFileW(link.c_str());
        // Some file systems have no hard links; the test skips there instead of failing.
        if (!CreateHardLinkW(link.c_str(), victim.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
        server_.AddFile("/game.apk", Payload(4096));
        FileDownloadSetting setting = Setting("/game.apk", GetParam());
        CFileDownloadManager::DownloadFile(&events_, &setting);
        ASSERT_TRUE(PumpUntil([&] { return events_.Ended(); }, 30000));
        // The engine must refuse the linked path and report a failure, and the linked file must
        // keep its bytes.
        EXPECT_EQ(events_.Last()->type, kEventFailed);
        EXPECT_EQ(ReadWholeFile(victim), "precious");
        DeleteFileW(link.c_str());
        // Clears the tag file so the next planted case starts without state left by this one.
        DeleteFileW((Target() + L".part.tag").c_str());
    }
    DeleteFileW(victim.c_str());
}

// The library is fetched from the engine's download host, set to
// 127.0.0.1:<port> in this folder's QelConfig.ini.
TEST_F(EngineTest, FetchedLibraryIsUsedOnlyWhenItsSignerChecksOut) {
    // Reads DownloadHost from QelConfig.ini beside the module. The number after the colon is the
    // port the local host server must take.
    wchar_t hostSetting[64] = {};
    GetPrivateProfileStringW(L"Setting", L"DownloadHost", L"", hostSetting, 64,
                             (GetModuleDir() + L"QelConfig.ini").c_str());
    const wchar_t* colon = wcschr(hostSetting, L':');
    ASSERT_TRUE(colon);
    TestHttpServer host;
    ASSERT_TRUE(host.Start(static_cast<uint16_t>(_wtoi(colon + 1))));
    // Builds an archive in memory holding the given dll as download_interface.dll next to a
    // two-byte planted.dll. The temporary zip file is deleted once it has been read.
    auto zipOf = [](const std::wstring& dll) {  // with a neighbour that must never be unpacked
        std::wstring zip = GetTempDir() + L"tp-test" + std::to_wstring(GetCurrentProcessId()) + L".zip";
        zlib_filefunc64_def functions;
        fill_win32_filefunc64W(&functions);
        zipFile z = zipOpen2_64(zip.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
        std::string bytes = ReadWholeFile(dll);
        zip_fileinfo info = {};
        zipOpenNewFileInZip(z, "download_interface.dll", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(z);
        zipOpenNewFileInZip(z, "planted.dll", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(z, "MZ", 2);
        zipCloseFileInZip(z);
        zipClose(z, nullptr);
        std::string zipped = ReadWholeFile(zip);
        DeleteFileW(zip.c_str());
        return zipped;
    };
    std::wstring fetched = FetchedLibFolder() + L"download_interface.dll";
    std::wstring planted = FetchedLibFolder() + L"planted.dll";
    // Removes a planted.dll left by an earlier run, so the check after the signed fetch is not
    // misled.
    DeleteFileW(planted.c_str());  // left by an older build
    // What an earlier fetch kept there.
    std::string kept = "kept by an earlier fetch";
    ASSERT_TRUE(CreateFolderTree(FetchedLibFolder()));
    // A placeholder at the fetched location that a refused fetch must leave unchanged.
    WriteWholeFile(fetched, kept);

    // The archive is written and unpacked in a private folder, never in the
    // temporary folder or beside the kept library, and checked before it is kept.
    auto noPartInTemp = [&] {
        // On every pump iteration until the end report, checks for tp.zip or tp.zip.part in the
        // temp folder. Returns true only if neither was seen at any point.
        bool inTemp = false;
        EXPECT_TRUE(PumpUntil([&] {
            inTemp = inTemp || FileExists(GetTempDir() + L"tp.zip.part") || FileExists(GetTempDir() + L"tp.zip");
            return events_.Ended();
        }, 30000));
        return !inTemp;
    };
    HttpBehavior slow;
    std::string unsignedZip = zipOf(GetModuleDir() + L"download_interface_unsigned.dll");
    // Half the archive size per second stretches the transfer to about two seconds, giving the
    // poll time to catch any temporary file.
    slow.bytesPerSecond = static_cast<int64_t>(unsignedZip.size() / 2 + 1);
    host.AddFile("/pcdeps/tp.zip", unsignedZip, slow);
    CFileDownloadManager::PrepareDownloadLib(&events_);
    EXPECT_TRUE(noPartInTemp());
    ASSERT_TRUE(events_.Ended());
    EXPECT_EQ(events_.Last()->type, kEventFailed);
    // The unsigned library fails the signer check; the failure text names the fetched library as
    // unusable.
    EXPECT_NE(events_.Last()->status.find("fetched library unusable"), std::string::npos) << events_.Last()->status;
    EXPECT_EQ(ReadWholeFile(fetched), kept) << "a refused library never reaches the kept one";
    // Removes the placeholder so the signed fetch writes the library fresh.
    DeleteFileW(fetched.c_str());

    events_.events.clear();
    std::string signedZip = zipOf(GetModuleDir() + L"download_interface.dll");
    slow.bytesPerSecond = static_cast<int64_t>(signedZip.size() / 2 + 1);
    host.AddFile("/pcdeps/tp.zip", signedZip, slow);
    CFileDownloadManager::PrepareDownloadLib(&events_);
    EXPECT_TRUE(noPartInTemp());
    ASSERT_TRUE(events_.Ended());
    EXPECT_EQ(events_.Last()->type, kEventFinished) << events_.Last()->status;
    // On success, the status carries the path of the kept library.
    EXPECT_EQ(events_.Last()->status, WideToAnsi(fetched));
    EXPECT_EQ(ReadWholeFile(fetched), ReadWholeFile(GetModuleDir() + L"download_interface.dll"));
    // Only download_interface.dll is taken from the archive; its neighbour is never written.
    EXPECT_FALSE(FileExists(planted)) << "only the library is unpacked";
    // Two requests in all, one per PrepareDownloadLib call.
    EXPECT_EQ(host.RequestsFor("/pcdeps/tp.zip").size(), 2u);
    EXPECT_FALSE(FileExists(GetTempDir() + L"vossaline.*")) << "the private folder goes with the fetch";
}

}  // namespace
