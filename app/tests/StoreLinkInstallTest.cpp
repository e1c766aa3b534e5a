// A store link, given at start or forwarded by a later start, starts its
// download and leaves the window on the page it shows (the hot picks at
// start); the package downloads from a loopback server (a row of the active
// list) and installs on the (fake) phone through adb (a row of the finished
// list): its record goes 2 -> 4 -> 3.
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include "ContentHost.h"
#include "DownloadRecords.h"
#include "FileUtil.h"
#include "ProgramUnderTest.h"
#include "SingleInstance.h"
#include "StallProbe.h"
#include "TestHttpServer.h"
#include "TextConvert.h"
#include "resource.h"

using uiprobe::WaitUntil;

namespace {

// withIcon false: the link's icon field is empty.
std::wstring Link(const TestHttpServer& server, const std::string& file, const std::wstring& package,
                  bool withIcon = true, const std::wstring& appName = L"Game") {
    std::wstring name = Utf8ToWide(file);
    return L"vqapp://" + (withIcon ? server.Url("/icon.png") : L"") + L"&" + server.Url("/" + file) + L"&" + name +
           L"&" + appName + L"&1.0&" + package + L"/";
}

// The states the package's record passes through, as seen by polling, until
// it reaches a final one.
std::vector<int> WatchStates(const std::wstring& package) {
    std::vector<int> seen;
    WaitUntil(
        [&] {
            int state = -1;
            try {
                LockGuard lock(DownloadRecordLock);
                if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
                CppSQLite3Query q = DownloadRecordDb.execQuery(
                    "select state from downloadtable where apkpkname = ?;", {WideToUtf8(package)});
                if (!q.eof()) state = q.getIntField(0);
            } catch (const CppSQLite3Exception&) {
                return false;   // busy: look again
            }
            if (state >= 0 && (seen.empty() || seen.back() != state)) seen.push_back(state);
            return state == DL_INSTALLED || state == DL_INSTALL_FAILED;
        },
        90000);
    return seen;
}

bool Contains(const std::vector<int>& seen, std::vector<int> wanted) {
    return std::search(seen.begin(), seen.end(), wanted.begin(), wanted.end()) != seen.end();
}

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A package whose one entry inflates to `mebibytes` MiB of zeros: slow to
// check, small on disk and quick to make (one flushed block of a mebibyte,
// whose dictionary each flush empties, repeated).
int64_t WriteZeroPackage(const std::wstring& path, uint32_t mebibytes) {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto take = [&z](const char* in, uInt size, int flush) {
        std::string taken;
        char out[1 << 16];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z.avail_in = size;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            taken.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
        return taken;
    };
    const std::string block = take(zeros.data(), uInt(zeros.size()), Z_FULL_FLUSH);
    const std::string last = take(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    std::string data;
    for (uint32_t i = 0; i < mebibytes; ++i) {
        data += block;
        crc = crc32_combine(crc, blockCrc, z_off_t(zeros.size()));
    }
    data += last;
    const uint32_t entryBytes = mebibytes << 20;
    const std::string name = "assets/zeros.bin";
    auto header = [&](uint32_t signature, bool central) {
        std::string h;
        PutLe(h, signature, 4);
        if (central) PutLe(h, 20, 2);       // made by
        PutLe(h, 20, 2);                    // needed
        PutLe(h, 0, 2);                     // flags
        PutLe(h, 8, 2);                     // deflated
        PutLe(h, 0, 4);                     // time, date
        PutLe(h, uint32_t(crc), 4);
        PutLe(h, uint32_t(data.size()), 4);
        PutLe(h, entryBytes, 4);
        PutLe(h, uint32_t(name.size()), 2);
        PutLe(h, 0, 2);                     // extra
        if (central) {
            PutLe(h, 0, 2);                 // comment
            PutLe(h, 0, 2);                 // disk
            PutLe(h, 0, 2);                 // internal attributes
            PutLe(h, 0, 4);                 // external attributes
            PutLe(h, 0, 4);                 // the local header's offset
        }
        return h + name;
    };
    std::string zip = header(0x04034b50, false) + data;
    uint32_t centralAt = uint32_t(zip.size());
    std::string central = header(0x02014b50, true);
    zip += central;
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 4);                       // disks
    PutLe(zip, 1, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, uint32_t(central.size()), 4);
    PutLe(zip, centralAt, 4);
    PutLe(zip, 0, 2);
    std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc) << zip;
    return int64_t(zip.size());
}

int StateOf(const std::wstring& package) {
    try {
        LockGuard lock(DownloadRecordLock);
        if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
        CppSQLite3Query q = DownloadRecordDb.execQuery("select state from downloadtable where apkpkname = ?;",
                                                       {WideToUtf8(package)});
        return q.eof() ? -1 : q.getIntField(0);
    } catch (const CppSQLite3Exception&) {
        return -2;   // busy: look again
    }
}

} // namespace

// Killed after a large package took its final name and before its record
// said downloaded: the next start checks that package on a worker. The
// window answers meanwhile, the task's row says it is being checked, and
// the record says downloaded once the check has ended.
TEST(StoreLink, APackageAKilledDownloadLeftIsCheckedWhileTheWindowAnswers) {
    ProgramUnderTest program(L"leftpackage");
    DownloadRecordPath = program.Dir() + L"dlrecords.db";
    const std::wstring folder = program.Dir() + L"download\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    int64_t size = WriteZeroPackage(folder + L"big.apk", 3072);
    DlInsertTask(L"", L"big.apk", L"大游戏", L"1.0", L"http://127.0.0.1:9/big.apk", L"com.e2e.big", 31,
                 folder + L"big.apk.df!");
    DlUpdateSizes(size, size, 31);   // the package's size, taken before its move
    {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.close();
    }

    ASSERT_TRUE(program.StartWithoutWaiting(L""));
    ASSERT_TRUE(program.WaitUntilShown());
    uiprobe::StallProbe probe(program.Main());
    double started = uiprobe::NowMs();
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (program.ShownPage() != kPageDownloadLists) program.Click(IDC_DOWNLOAD_MANAGER);
            return program.DownloadListTasks(0) == 1 || StateOf(L"com.e2e.big") == DL_DOWNLOADED;
        },
        60000));
    uiprobe::Shot(L"checking");
    EXPECT_TRUE(WaitUntil([] { return StateOf(L"com.e2e.big") == DL_DOWNLOADED; }, 120000));
    double checked = uiprobe::NowMs() - started;
    double longest = probe.Stop();
    EXPECT_TRUE(WaitUntil([&] { return program.DownloadListTasks(0) == 0; }, 10000));
    // Checked on the window's thread, it stood still for the whole check (seconds).
    EXPECT_LT(longest, 1500) << "checked in " << checked << " ms";
    std::printf("checked in %.0f ms, the window's longest answer %.0f ms\n", checked, longest);
    LockGuard lock(DownloadRecordLock);
    DownloadRecordDb.close();
}

// The records a killed run left are tidied once the window is drawn; a link
// a later start hands over before that starts at once. Its record, written
// while the tidy-up runs (held back here behind a write lock on the record
// file until the tidy-up has read the records), stays downloading: neither
// paused nor its size frozen, its partial file (still empty then) kept. The
// records the start found are repaired.
TEST(StoreLink, ALinkHandedOverBeforeTheStartsTidyUpKeepsDownloading) {
    const std::string package = ZipPackage(96 * 1024, 5);
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    HttpBehavior late;
    late.answerAfterMs = 3000;         // its partial file stays empty through the tidy-up
    late.bytesPerSecond = 24 * 1024;   // then bytes arrive for seconds
    server.AddFile("/handed.apk", package, late);

    ProgramUnderTest program(L"tidylink");
    const std::wstring exe = program.Exe().substr(program.Exe().find_last_of(L'\\') + 1);
    const std::wstring name = exe.substr(0, exe.size() - 4);
    DownloadRecordPath = program.Dir() + L"dlrecords.db";
    const std::wstring folder = program.Dir() + L"download\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    {
        LockGuard lock(DownloadRecordLock);
        OpenDownloadRecords(DownloadRecordDb);
        DownloadRecordDb.execQuery("pragma journal_mode = memory;").finalize();   // quick to fill
        DownloadRecordDb.execDML("pragma synchronous = off;");
    }
    const uint16_t firstLeft = 1000, lastLeft = 2999;   // many: the tidy-up takes a while
    for (uint16_t id = firstLeft; id <= lastLeft; ++id)
        DlInsertTask(L"", L"left.apk", L"旧游戏", L"1.0", L"http://127.0.0.1:9/left.apk",
                     L"com.tidy.left" + std::to_wstring(id), id, folder + L"left" + std::to_wstring(id) + L".apk.df!");
    // What the tidy-up removes for the first record it read: once gone, it has read them all.
    const std::wstring readAll = folder + L"left" + std::to_wstring(firstLeft) + L".apk.df!.new";
    WriteFileBytes(readAll, "x");
    auto recordLock = [](const char* sql) {
        LockGuard lock(DownloadRecordLock);
        DownloadRecordDb.execDML(sql);
    };
    recordLock("begin immediate;");

    ASSERT_TRUE(program.StartWithoutWaiting(L""));
    // Handed over as soon as the window can be found, as by a later start.
    HWND window = nullptr;
    for (DWORD start = ::GetTickCount(); !window && ::GetTickCount() - start < 60000; ::Sleep(5))
        window = FindInstanceWindow(name);
    ASSERT_TRUE(window);
    ASSERT_TRUE(SendForwardedText(window, Link(server, "handed.apk", L"com.tidy.handed", false)));
    bool tidying = WaitUntil([&] { return !FileExists(readAll); }, 60000);
    recordLock("rollback;");
    ASSERT_TRUE(tidying);

    std::vector<int> seen;
    bool bytesArrived = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            int state = StateOf(L"com.tidy.handed");
            if (state >= 0 && (seen.empty() || seen.back() != state)) seen.push_back(state);
            if (state == DL_DOWNLOADING && GetFileLength(folder + L"handed.apk.df!") > 0) bytesArrived = true;
            return state == DL_DOWNLOADED;
        },
        90000));
    EXPECT_EQ(seen, (std::vector<int>{DL_DOWNLOADING, DL_DOWNLOADED}));
    EXPECT_TRUE(bytesArrived);
    EXPECT_TRUE(ReadFileBytes(folder + L"handed.apk") == package);
    LockGuard lock(DownloadRecordLock);
    EXPECT_EQ(DownloadRecordDb.execScalar("select count(*) from downloadtable where apkpkname like 'com.tidy.left%' "
                                          "and state = 1;"),
              lastLeft - firstLeft + 1)
        << "the records the start found are paused";
    DownloadRecordDb.close();
}

TEST(StoreLink, StartedAndForwardedLinksDownloadAndInstallThroughAdb) {
    const std::string package = ZipPackage(256 * 1024);
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    HttpBehavior slow;
    // Long enough to be seen in the active list, also when the start takes
    // long on a loaded machine.
    slow.bytesPerSecond = 12 * 1024;
    server.AddFile("/game.apk", package, slow);
    server.AddFile("/game2.apk", package + "2");

    ProgramUnderTest program(L"storelink");
    program.Tools().File(L"devices.txt", "List of devices attached\r\nHT4A1JT00042\tdevice\r\n\r\n");
    program.Tools().File(L"success.txt", "Performing Streamed Install\r\nSuccess\r\n");
    // The phone has the assistant app: its link at start needs no installer.
    program.Tools().File(L"packages.txt", "package:cn.tesselar.phoneassist\r\n");
    // Slow answers, so that each state lasts long enough to be seen.
    program.Tools().Script("when devices\noutput devices.txt\ndelay 1500\nwhen install -r\noutput success.txt\ndelay 1500\n"
                           "when pm list packages\noutput packages.txt\n");
    DownloadRecordPath = program.Dir() + L"dlrecords.db";

    ASSERT_TRUE(program.Start(Link(server, "game.apk", L"com.e2e.one")));
    EXPECT_EQ(program.ShownPage(), kPageHotPicks);
    EXPECT_EQ(program.LitNavButtons(), std::vector<int>{IDC_NAV_HOT_PICKS}) << "the start's page is the one lit";
    // The user opens the download manager (again, once the phone, which
    // links meanwhile, has brought its own view).
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (program.ShownPage() != kPageDownloadLists) program.Click(IDC_DOWNLOAD_MANAGER);
            return program.DownloadListTasks(0) == 1;
        },
        60000))
        << program.DownloadListTasks(0);
    std::vector<int> seen = WatchStates(L"com.e2e.one");
    EXPECT_TRUE(Contains(seen, {DL_DOWNLOADED, DL_INSTALLING, DL_INSTALLED})) << testing::PrintToString(seen);
    // Installed, it leaves the active list (the finished list's tab builds
    // its rows only once the user opens it).
    EXPECT_TRUE(WaitUntil([&] { return program.DownloadListTasks(0) == 0; }, 10000))
        << program.DownloadListTasks(0);

    // A later start hands its link over (one without an icon address, read
    // as at start); the first instance downloads it and stays on its page.
    ASSERT_TRUE(program.Click(IDC_NAV_MY_GAMES));
    ASSERT_TRUE(WaitUntil([&] { return program.ShownPage() == kPageMyGames; }, 10000));
    ASSERT_TRUE(program.StartSecond(Link(server, "game2.apk", L"com.e2e.two", false)));
    seen = WatchStates(L"com.e2e.two");
    EXPECT_TRUE(Contains(seen, {DL_DOWNLOADED, DL_INSTALLING, DL_INSTALLED})) << testing::PrintToString(seen);
    EXPECT_EQ(program.ShownPage(), kPageMyGames);
    EXPECT_EQ(program.LitNavButtons(), std::vector<int>{IDC_NAV_MY_GAMES});
    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    EXPECT_TRUE(WaitUntil([&] { return program.DownloadListTasks(0) == 0; }, 10000))
        << program.DownloadListTasks(0);

    int installs = 0;
    for (const std::wstring& line : program.Tools().Log())
        if (line.find(L"\" install -r \"" + program.Dir() + L"download\\game") != std::wstring::npos) ++installs;
    EXPECT_EQ(installs, 2);
    // One install per download: no second start found the installer busy,
    // whose box would still be up. (The phone's link progress may still be
    // counting down: no phone answers here.)
    HWND box = uiprobe::WaitForDialog(program.ProcessId(), 0, [&](HWND d) {
        return d != program.Main() && ::GetDlgItem(d, IDC_LINK_COUNTDOWN) == nullptr;
    });
    EXPECT_FALSE(box) << uiprobe::Dump(box);
    LockGuard lock(DownloadRecordLock);
    DownloadRecordDb.close();
}

// The close button, like the tray menu's exit, asks before it cuts off a
// running download (the box centred on the window): no keeps the program,
// yes exits.
TEST(StoreLink, CloseButtonAsksWhileADownloadRuns) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    HttpBehavior slow;
    slow.bytesPerSecond = 4 * 1024;   // runs for minutes
    server.AddFile("/long.apk", std::string(1024 * 1024, 'l'), slow);
    ProgramUnderTest program(L"closedownload");
    ASSERT_TRUE(program.Start(Link(server, "long.apk", L"com.e2e.long")));
    ASSERT_TRUE(program.Click(IDC_DOWNLOAD_MANAGER));
    ASSERT_TRUE(WaitUntil([&] { return program.DownloadListTasks(0) == 1; }, 30000));
    HWND main = program.Main();
    for (int answer : {IDNO, IDYES}) {
        ASSERT_TRUE(program.Click(IDC_CLOSE_BUTTON));
        HWND question = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND box : uiprobe::TopWindows(program.ProcessId(), L"#32770"))
                if (uiprobe::MessageText(box) == L"当前有应用正在下载，继续退出？") question = box;
            return question != nullptr;
        }));
        RECT window{}, box{};
        ::GetWindowRect(main, &window);
        ::GetWindowRect(question, &box);
        EXPECT_NEAR((box.left + box.right) / 2, (window.left + window.right) / 2, 1);
        EXPECT_NEAR((box.top + box.bottom) / 2, (window.top + window.bottom) / 2, 1);
        uiprobe::PressId(question, answer);
        if (answer == IDNO) {
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, 10000));
            EXPECT_TRUE(program.Running());
            EXPECT_EQ(program.DownloadListTasks(0), 1);
        }
    }
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Without a phone every finished download fails to install: one box, owned
// by the main window, names every game (a failure while it is open adds its
// game), never a pile of boxes.
TEST(StoreLink, WithoutAPhoneOneBoxNamesEveryGameThatCouldNotInstall) {
    TestHttpServer server;
    ASSERT_TRUE(server.Start());
    const char* games[] = {"alpha", "beta", "gamma"};
    for (unsigned i = 0; i < 3; ++i) server.AddFile(std::string("/") + games[i] + ".apk", ZipPackage(9000, i + 1));
    ProgramUnderTest program(L"nophonebox");
    program.Tools().File(L"none.txt", "List of devices attached\r\n\r\n");
    program.Tools().Script("when devices\noutput none.txt\n");
    DownloadRecordPath = program.Dir() + L"dlrecords.db";
    auto link = [&](const char* game) {
        return Link(server, std::string(game) + ".apk", L"com.nophone." + Utf8ToWide(game), true,
                    L"游戏" + Utf8ToWide(game));
    };
    ASSERT_TRUE(program.Start(link(games[0])));
    std::vector<int> seen = WatchStates(L"com.nophone.alpha");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), DL_INSTALL_FAILED);
    for (const char* game : {games[1], games[2]}) {
        ASSERT_TRUE(program.StartSecond(link(game)));
        seen = WatchStates(L"com.nophone." + Utf8ToWide(game));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), DL_INSTALL_FAILED);
    }
    std::vector<HWND> notices;
    auto noticeText = [](HWND box) { return uiprobe::Describe(::GetDlgItem(box, IDC_NOTICE_TEXT)).text; };
    auto allNamed = [&] {
        notices.clear();
        for (HWND box : uiprobe::TopWindows(program.ProcessId(), L"#32770"))
            if (noticeText(box).find(L"设备未连接") != std::wstring::npos ||
                uiprobe::MessageText(box).find(L"设备未连接") != std::wstring::npos)
                notices.push_back(box);
        return notices.size() == 1 && noticeText(notices[0]).find(L"《游戏gamma》") != std::wstring::npos;
    };
    EXPECT_TRUE(WaitUntil(allNamed, 20000)) << notices.size() << " boxes";
    ASSERT_EQ(notices.size(), 1u);
    HWND box = notices[0];
    EXPECT_EQ(::GetWindow(box, GW_OWNER), program.Main());
    EXPECT_EQ(noticeText(box), L"安装失败，设备未连接：《游戏alpha》、《游戏beta》、《游戏gamma》");
    // The box waits for the user; the main window's close question comes after it.
    EXPECT_FALSE(::IsWindowEnabled(program.Main()));
    ASSERT_TRUE(uiprobe::PressId(box, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(program.Main()) != FALSE; }, 10000));
    LockGuard lock(DownloadRecordLock);
    DownloadRecordDb.close();
}
