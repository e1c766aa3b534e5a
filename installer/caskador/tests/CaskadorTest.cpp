// The installer shell: what it reads from its list, its work folders, and a
// run of the real program in a private temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "DownloaderHost.h"
#include "FakeEmulator.h"
#include "FreshFolder.h"
#include "MsgCenter.h"
#include "ResourceFile.h"
#include "ShellPayload.h"

using namespace fake_emulator;

TEST(ShellPayload, FileNamesOnlyInListOrder) {
    IniNode root;
    CIniTree::Parse(root,
                    "[Setting]\r\nRunFile=..\\bin\\host.exe\r\n[AddFile]\r\n1=..\\Release\\a.dll\r\n1=b/c/Data.ZIP\r\n"
                    "1=plain.txt\r\n1=..\\..\r\n1=x\\\r\n1=C:evil.dll\r\n");
    EXPECT_EQ(PayloadNames(root), (std::vector<std::wstring>{L"a.dll", L"Data.ZIP", L"plain.txt"}));
    EXPECT_EQ(RunFileName(root), L"host.exe");
    EXPECT_TRUE(IsZipName(L"Data.ZIP"));
    EXPECT_TRUE(IsZipName(L"sources.zip"));
    EXPECT_FALSE(IsZipName(L"zip"));
    EXPECT_FALSE(IsZipName(L"a.zipx"));
}

namespace {

struct ShellRun {
    std::wstring temp;
    // The shell carrying the suite's recording host.
    std::wstring shell = GetModuleDir() + L"standin\\caskador.exe";

    explicit ShellRun(const FakeEmulator& emulator) : temp(emulator.Root() + L"\\temp"), old(temp + L"\\caskador") {}
    // A folder left where the shell once worked: never reused.
    std::wstring old;

    DWORD Run(const std::wstring& arguments) {
        std::wstring line = L"\"" + shell + L"\" " + arguments;
        STARTUPINFOW si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 0xFFFF;
        WaitForSingleObject(pi.hProcess, 120000);
        DWORD code = 0xFFFE;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    std::string Resource(const std::wstring& name) const {
        HMODULE module = LoadLibraryExW(shell.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        std::string bytes(FileResource(module, name));
        FreeLibrary(module);
        return bytes;
    }
};

}  // namespace

TEST(CaskadorRun, UnpacksIntoANewFolderAndStartsTheHostWithItsCommandLine) {
    FakeEmulator emulator;
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", nullptr);
    ShellRun run(emulator);
    // Prepared by someone else, or left by earlier runs: the shell's old work
    // folder stays as it is, an earlier run's new one goes.
    CreateDirectoryW(run.old.c_str(), nullptr);
    WriteText(run.old + L"\\trelmont.exe", "planted host");
    std::wstring earlier = run.temp + L"\\caskador.0123456789abcdef";
    CreateDirectoryW(earlier.c_str(), nullptr);
    WriteText(earlier + L"\\stale.txt", "stale");

    std::wstring arguments = L"-hs -hd -rapk \"C:\\a b\\g.apk\" -pd \"C:\\e\\\\\" -ps \"C:\\e\\\\\"";
    EXPECT_EQ(run.Run(arguments), 0u);
    std::wstring work = emulator.ShellWorkFolder();
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.size(), run.old.size() + 17) << "a name nobody can guess";
    EXPECT_EQ(ReadBytes(run.old + L"\\trelmont.exe"), "planted host");
    EXPECT_EQ(GetFileAttributesW(earlier.c_str()), INVALID_FILE_ATTRIBUTES);
    for (const wchar_t* name : {L"trelmont.exe", L"sources.zip"})
        EXPECT_TRUE(ReadBytes(work + L"\\" + name) == run.Resource(name)) << name;
    wchar_t proName[64] = {};
    GetPrivateProfileStringW(L"Basic", L"ProName", L"", proName, 64, (work + L"\\Config.ini").c_str());
    EXPECT_STREQ(proName, L"caskador.exe");

    std::wstring record = work + L"\\host-record.txt";
    ASSERT_TRUE(WaitUntil([&] { return !ReadText(record).empty(); }));
    std::vector<std::wstring> lines = Lines(ReadText(record));
    EXPECT_EQ(lines[0], L"\"" + work + L"\\trelmont.exe\" \"" + run.shell + L"\" " + arguments);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"sources.zip"), lines.end());
}

// Whoever started the shell knows the downloader by the host's mutex once
// the shell has ended: the shell waits for a host slow to start.
TEST(CaskadorRun, EndsOnlyOnceTheHostHoldsItsMutexOrHasEnded) {
    FakeEmulator emulator;
    ShellRun run(emulator);
    std::wstring order = std::to_wstring(41000 + GetCurrentProcessId() % 20000);
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_LATE", L"2000");
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_WAIT", order.c_str());
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", L"wait");
    EXPECT_EQ(run.Run(L""), 0u);
    EXPECT_TRUE(NamedMutexExists(kDownloaderHostMutex)) << "the shell ended before its host ran";
    SetOrderEvent(_wtoi(order.c_str()));
    EXPECT_TRUE(WaitUntil([] { return !NamedMutexExists(kDownloaderHostMutex); }));
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_LATE", nullptr);
}

TEST(CaskadorRun, ASecondShellEndsAtOnceAndChangesNothing) {
    FakeEmulator emulator;
    ShellRun run(emulator);
    HANDLE first = CreateMutexW(nullptr, TRUE, L"{70F0F583-B58F-4adb-BC83-688C6FBC32AB}");
    EXPECT_EQ(run.Run(L""), 1u);
    CloseHandle(first);
    EXPECT_EQ(emulator.ShellWorkFolder(), L"");
}

TEST(CaskadorPayload, TheShippedShellCarriesTheHostAndEverythingItNeeds) {
    std::wstring program = GetModuleDir() + L"..\\korvessa\\";
    HMODULE module = LoadLibraryExW((program + L"caskador.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    IniNode root;
    CIniTree::Parse(root, std::string(FileResource(module, L"CONFIG.INI")));
    std::vector<std::wstring> listed = PayloadNames(root);
    for (const wchar_t* name : {L"trelmont.exe", L"FUT.dll", L"Downloader.fsp", L"plenuvia.dll", L"vossaline.dll"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
        std::string carried(FileResource(module, name));
        EXPECT_FALSE(carried.empty()) << name;
        EXPECT_TRUE(carried == ReadBytes(program + name)) << name;
    }
    EXPECT_EQ(RunFileName(root), L"trelmont.exe");
    FreeLibrary(module);
}

TEST(ProgramManifests, TheProgramsRunAsTheirStarterAsks) {
    // Without a level Windows would virtualise the main program's writes;
    // elevation is asked for by whoever starts the shell ("runas").
    std::wstring program = GetModuleDir() + L"..\\korvessa\\";
    for (const wchar_t* name : {L"korvessa.exe", L"caskador.exe"}) {
        HMODULE module = LoadLibraryExW((program + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << WideToUtf8(name);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        std::string manifest = found ? std::string(static_cast<const char*>(LockResource(LoadResource(module, found))),
                                                   SizeofResource(module, found))
                                     : std::string();
        EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << WideToUtf8(name);
        FreeLibrary(module);
    }
}

static bool IsLink(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A directory link from `link` to `target`: a junction where the system can
// make one, else a symbolic link. False when neither can be made here.
static bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (CreateDirectoryW(link.c_str(), nullptr)) {
        HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        std::wstring substitute = L"\\??\\" + target;
        // REPARSE_DATA_BUFFER of a mount point: the substitute and an empty
        // print name, each ended by a zero.
        std::vector<BYTE> buffer(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t));
        auto* words = reinterpret_cast<WORD*>(buffer.data());
        *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
        words[2] = static_cast<WORD>(buffer.size() - 8);                          // data length
        words[4] = 0;                                                            // substitute offset
        words[5] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));       // substitute length
        words[6] = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)); // print name offset
        words[7] = 0;                                                            // print name length
        memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
        DWORD returned = 0;
        bool made = folder != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr);
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        if (made && IsLink(link)) return true;
        RemoveDirectoryW(link.c_str());
    }
    using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    auto createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "CreateSymbolicLinkW")));
    return createLink && createLink(link.c_str(), target.c_str(), 1) && IsLink(link);
}

TEST(FreshFolder, ANewFolderEachTimeNeverOneThatExists) {
    FakeEmulator emulator;
    std::wstring parent = emulator.Root() + L"\\fresh";
    CreateDirectoryW(parent.c_str(), nullptr);
    std::wstring first = MakeFreshFolder(parent, L"work");
    std::wstring second = MakeFreshFolder(parent, L"work");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, parent.size() + 6), parent + L"\\work.");
    for (const std::wstring& folder : {first, second}) {
        DWORD attributes = GetFileAttributesW(folder.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
        EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr)) << "it was made, not found";
    }
    EXPECT_EQ(MakeFreshFolder(parent + L"\\missing", L"work"), L"");

    // Only the folders it made are cleared away, and not the one kept.
    WriteText(first + L"\\file.txt", "x");
    WriteText(parent + L"\\work.txt", "not a work folder");
    CreateDirectoryW((parent + L"\\work.other").c_str(), nullptr);
    DeleteFreshFolders(parent, L"work", second);
    EXPECT_EQ(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(second.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(parent + L"\\work.txt"), "not a work folder");
    EXPECT_NE(GetFileAttributesW((parent + L"\\work.other").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FreshFolder, DeletingNeverFollowsALink) {
    FakeEmulator emulator;
    std::wstring outside = emulator.Root() + L"\\outside";
    std::wstring tree = emulator.Root() + L"\\tree";
    CreateDirectoryW(outside.c_str(), nullptr);
    WriteText(outside + L"\\precious.txt", "precious");
    auto makeTree = [&] {
        CreateDirectoryW(tree.c_str(), nullptr);
        CreateDirectoryW((tree + L"\\sub").c_str(), nullptr);
        WriteText(tree + L"\\sub\\file.txt", "x");
        WriteText(tree + L"\\readonly.txt", "x");
        SetFileAttributesW((tree + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    };
    makeTree();
    EXPECT_TRUE(DeleteTree(tree));
    EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES) << "read-only files and sub-folders go too";
    EXPECT_FALSE(DeleteTree(tree));

    // Where links can be made (this Wine makes neither junctions nor
    // directory symbolic links): one inside the tree, and one swapped in for
    // the folder itself, are removed themselves, never followed.
    makeTree();
    if (!MakeFolderLink(tree + L"\\sub\\link", outside)) GTEST_SKIP() << "no folder links can be made here";
    EXPECT_TRUE(DeleteTree(tree));
    EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(outside + L"\\precious.txt"), "precious");
    ASSERT_TRUE(MakeFolderLink(tree, outside));
    EXPECT_TRUE(DeleteTree(tree));
    EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(outside + L"\\precious.txt"), "precious");
}

// Elevated writes into folders the user can write never go through a link
// planted at the name: a hard link (or a file link, where one can be made)
// is refused and what it names keeps its content.
TEST(FreshFolder, WritesNeverGoThroughALink) {
    FakeEmulator emulator;
    std::wstring victim = emulator.Root() + L"\\victim.dll";
    std::wstring plain = emulator.Root() + L"\\plain.bin";
    WriteText(victim, "precious");
    auto writeThrough = [](const std::wstring& path, bool keep) {
        HANDLE file = OpenUnlinkedForWrite(path, keep);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD wrote = 0;
        WriteFile(file, "new", 3, &wrote, nullptr);
        CloseHandle(file);
        return true;
    };
    // A plain file is emptied, or kept and written from its start; a missing one is made.
    WriteText(plain, "old content");
    EXPECT_FALSE(IsLinkedPath(plain));
    EXPECT_TRUE(writeThrough(plain, true));
    EXPECT_EQ(ReadBytes(plain), "new content");
    EXPECT_TRUE(writeThrough(plain, false));
    EXPECT_EQ(ReadBytes(plain), "new");
    EXPECT_TRUE(writeThrough(emulator.Root() + L"\\made.bin", false));
    EXPECT_EQ(ReadBytes(emulator.Root() + L"\\made.bin"), "new");
    EXPECT_FALSE(writeThrough(emulator.Root(), false)) << "a folder";

    std::wstring hard = emulator.Root() + L"\\hard.part";
    if (!CreateHardLinkW(hard.c_str(), victim.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
    EXPECT_TRUE(IsLinkedPath(hard));
    EXPECT_FALSE(writeThrough(hard, true));
    EXPECT_FALSE(writeThrough(hard, false));
    EXPECT_EQ(ReadBytes(victim), "precious");

    using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    auto createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "CreateSymbolicLinkW")));
    std::wstring soft = emulator.Root() + L"\\soft.part";
    DeleteFileW(hard.c_str());
    DWORD made = createLink && createLink(soft.c_str(), victim.c_str(), 0) ? GetFileAttributesW(soft.c_str())
                                                                            : INVALID_FILE_ATTRIBUTES;
    // Where file links can be made (this Wine makes none that resolve).
    if (made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT)) {
        EXPECT_TRUE(IsLinkedPath(soft));
        EXPECT_FALSE(writeThrough(soft, false));
        EXPECT_EQ(ReadBytes(victim), "precious");
    }
}

TEST(ResourceFileTest, WritesWholeOrReportsFailure) {
    FakeEmulator emulator;
    std::wstring shell = GetModuleDir() + L"..\\korvessa\\caskador.exe";
    HMODULE module = LoadLibraryExW(shell.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    std::wstring target = emulator.Root() + L"\\Config.ini";
    EXPECT_FALSE(ExtractFileResource(module, L"NOSUCH.DLL", target));
    EXPECT_FALSE(ExtractFileResource(module, L"Config.ini", emulator.Root() + L"\\missing\\Config.ini"));
    ASSERT_TRUE(ExtractFileResource(module, L"config.ini", target));
    HeldFile held;
    EXPECT_TRUE(held.OpenMatching(target, FileResource(module, L"CONFIG.INI")));
    // Held: nobody swaps it.
    EXPECT_FALSE(DeleteFileW(target.c_str()));
    EXPECT_FALSE(HeldFile().OpenMatching(target, "other bytes"));
    FreeLibrary(module);
}
