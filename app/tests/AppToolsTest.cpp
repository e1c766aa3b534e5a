// The main window's process and bitmap helpers against real processes and files.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include "BitmapFile.h"
#include "FakeTools.h"
#include "FileUtil.h"
#include "ProcessTools.h"
#include "TestProcess.h"

namespace {

// Starts the program with CREATE_NO_WINDOW so that no console window opens. The result is whatever
// StartProcess returns, and the tests treat a null handle as a failed start.
HANDLE StartProgram(const std::wstring& path, const std::wstring& arguments) {
    return StartProcess(path, arguments, CREATE_NO_WINDOW);
}

// A zero-timeout wait polls without blocking. WAIT_TIMEOUT means the process handle is not yet
// signalled, so the process is still alive. Any other result counts as not running, whether the
// process has ended or the wait itself failed.
bool Running(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

} // namespace

// Only the program's own adb.exe is ended; another program's adb.exe (same
// file name, another folder) keeps running.
TEST(ProcessTools, EndProgramAdbEndsOnlyTheProgramsOwnAdb) {
    FakeTools ours(L"own-adb"), theirs(L"other-adb");
    // Both fakes get the same script: kill-server exits at once, and any other command waits 60 s.
    // That keeps both "wait" processes alive long enough to be ended.
    for (FakeTools* fake : {&ours, &theirs}) fake->Script("when kill-server\nexit 0\nwhen *\ndelay 60000\n");
    Process own{StartProgram(ours.adbPath, L"wait")}, other{StartProgram(theirs.adbPath, L"wait")};
    ASSERT_TRUE(own.handle && other.handle);
    ASSERT_TRUE(Running(own.handle) && Running(other.handle));
    // The two fakes share a file name but sit in different folders. A single match therefore shows
    // that the lookup compares whole paths, not file names.
    EXPECT_EQ(FindProcessesByPath(ours.adbPath).size(), 1u);

    // The return value counts the processes that were ended: one here, the program's own.
    EXPECT_EQ(EndProgramAdb(ours.adbPath), 1);
    EXPECT_EQ(::WaitForSingleObject(own.handle, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(Running(other.handle));
    bool killServer = false;
    // Any log line of the program's own fake that contains " kill-server" counts. The leading
    // space makes it match as a separate word after whatever comes before it on the line.
    for (const std::wstring& line : ours.Log()) killServer |= line.find(L" kill-server") != std::wstring::npos;
    EXPECT_TRUE(killServer) << "the adb server is asked to stop first";
    // A second call finds no process at that path, so it ends nothing and returns 0.
    EXPECT_EQ(EndProgramAdb(ours.adbPath), 0) << "nothing left to end";
}

// Players are found by file name whatever its case, and ended with the exit code given.
TEST(ProcessTools, FindsAndEndsAProcessByFileName) {
    FakeTools folder(L"player");
    // Putting the process id in the name keeps the file name distinct from any other test run, so
    // the lookup by name cannot find another run's player.
    std::wstring name = L"KorvPlayer" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    std::wstring player = folder.dir + name;
    // The copied fake adb runs under the new file name. FALSE lets the copy overwrite a file left
    // from an earlier run.
    ASSERT_TRUE(::CopyFileW(folder.adbPath.c_str(), player.c_str(), FALSE));
    // Every command, "play" included, waits 60 s, so the player is still running when it is looked
    // up and ended.
    WriteFileBytes(folder.dir + L"fake-script.txt", "when *\ndelay 60000\n");
    Process running{StartProgram(player, L"play")};
    ASSERT_TRUE(running.handle);

    std::wstring lower = name;
    // Searching with the lower-cased name checks that the name comparison ignores case.
    for (wchar_t& c : lower) c = towlower(c);
    DWORD id = FindProcessIdByExeName(lower);
    ASSERT_EQ(id, ::GetProcessId(running.handle));
    // A name that matches no running process gives 0.
    EXPECT_EQ(FindProcessIdByExeName(L"no-such-player.exe"), 0u);
    // The exit code passed in is read back below: 4 in, 4 out.
    EXPECT_TRUE(EndProcess(id, 4));
    DWORD code = 0;
    ::GetExitCodeProcess(running.handle, &code);
    EXPECT_EQ(code, 4u);
}

// A 3 x 2 picture: the headers describe exactly the pixels that follow, and
// claim no colour table.
TEST(BitmapFile, WritesHeadersAndPixelsBottomRowFirst) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    // A positive biHeight makes a bottom-up DIB, so the first row in memory is the picture's
    // bottom row.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap);
    // Each row is 3 pixels × 4 bytes = 12 bytes, already a multiple of 4, so the rows carry no
    // padding and the 24 bytes map straight onto the pixel data.
    const uint32_t pixels[6] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    std::memcpy(bits, pixels, sizeof(pixels));

    std::wstring path = GetTempDir() + L"korvessa-bmp-" + std::to_wstring(::GetCurrentProcessId()) + L".bmp";
    ASSERT_TRUE(WriteBitmapFile(bitmap, path));
    std::string file = ReadFileBytes(path);
    ::DeleteFileW(path.c_str());
    // 54 = 14-byte file header + 40-byte info header, so the expected size is 54 + 24 = 78 bytes.
    ASSERT_EQ(file.size(), 54u + sizeof(pixels));
    BITMAPFILEHEADER head;
    BITMAPINFOHEADER body;
    std::memcpy(&head, file.data(), sizeof(head));
    // The info header starts right after the 14-byte file header.
    std::memcpy(&body, file.data() + 14, sizeof(body));
    EXPECT_EQ(head.bfType, 0x4D42);
    EXPECT_EQ(head.bfSize, file.size());
    EXPECT_EQ(head.bfOffBits, 54u);
    EXPECT_EQ(body.biSize, 40u);
    EXPECT_EQ(body.biWidth, 3);
    EXPECT_EQ(body.biHeight, 2);
    EXPECT_EQ(body.biBitCount, 32);
    EXPECT_EQ(body.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(body.biClrUsed, 0u) << "a 32-bit file has no colour table";
    for (int i = 0; i < 6; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, file.data() + 54 + 4 * i, 4);
        // Only the low 24 bits are compared; the top byte of each 32-bit pixel is not checked.
        EXPECT_EQ(pixel & 0xFFFFFF, pixels[i]) << "pixel " << i;
    }

    // Nothing to read, or nowhere to write: false, and no file.
    std::wstring nowhere = GetTempDir() + L"no-such-folder-korvessa\\x.bmp";
    // The folder does not exist, so the write fails and must leave no file behind.
    EXPECT_FALSE(WriteBitmapFile(bitmap, nowhere));
    EXPECT_FALSE(FileExists(nowhere));
    // The temporary file was deleted above, so FileExists shows that a null bitmap creates
    // nothing.
    EXPECT_FALSE(WriteBitmapFile(nullptr, path));
    EXPECT_FALSE(FileExists(path));
    ::DeleteObject(bitmap);
}
