// The installer shell: what it reads from its list, and a run of the real
// program in a private temporary folder.
#include <gtest/gtest.h>

#include "FakeEmulator.h"
#include "FreshFolder.h"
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
    std::wstring work;
    // The shell carrying the suite's recording host.
    std::wstring shell = GetModuleDir() + L"standin\\caskador.exe";

    explicit ShellRun(const FakeEmulator& emulator) : temp(emulator.Root() + L"\\temp"), work(temp + L"\\caskador") {}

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

TEST(CaskadorRun, UnpacksIntoAFreshFolderAndStartsTheHostWithItsCommandLine) {
    FakeEmulator emulator;
    SetEnvironmentVariableW(L"KORVESSA_STANDIN_PLAY", nullptr);
    ShellRun run(emulator);
    // Left by an earlier run: emptied first.
    CreateDirectoryW(run.work.c_str(), nullptr);
    CreateDirectoryW((run.work + L"\\old").c_str(), nullptr);
    WriteText(run.work + L"\\old\\stale.txt", "stale");
    WriteText(run.work + L"\\trelmont.exe", "stale host");

    std::wstring arguments = L"-hs -hd -rapk \"C:\\a b\\g.apk\" -pd \"C:\\e\\\\\" -ps \"C:\\e\\\\\"";
    EXPECT_EQ(run.Run(arguments), 0u);
    EXPECT_EQ(GetFileAttributesW((run.work + L"\\old").c_str()), INVALID_FILE_ATTRIBUTES);
    for (const wchar_t* name : {L"trelmont.exe", L"sources.zip"})
        EXPECT_TRUE(ReadBytes(run.work + L"\\" + name) == run.Resource(name)) << name;
    wchar_t proName[64] = {};
    GetPrivateProfileStringW(L"Basic", L"ProName", L"", proName, 64, (run.work + L"\\Config.ini").c_str());
    EXPECT_STREQ(proName, L"caskador.exe");

    std::wstring record = run.work + L"\\host-record.txt";
    ASSERT_TRUE(WaitUntil([&] { return !ReadText(record).empty(); }));
    std::vector<std::wstring> lines = Lines(ReadText(record));
    EXPECT_EQ(lines[0], L"\"" + run.work + L"\\trelmont.exe\" \"" + run.shell + L"\" " + arguments);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"sources.zip"), lines.end());
}

TEST(CaskadorRun, ASecondShellEndsAtOnceAndChangesNothing) {
    FakeEmulator emulator;
    ShellRun run(emulator);
    CreateDirectoryW(run.work.c_str(), nullptr);
    WriteText(run.work + L"\\keep.txt", "keep");
    HANDLE first = CreateMutexW(nullptr, TRUE, L"{70F0F583-B58F-4adb-BC83-688C6FBC32AB}");
    EXPECT_EQ(run.Run(L""), 1u);
    CloseHandle(first);
    EXPECT_EQ(ReadBytes(run.work + L"\\keep.txt"), "keep");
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

TEST(FreshFolder, LinksAreRemovedNotFollowed) {
    FakeEmulator emulator;
    std::wstring outside = emulator.Root() + L"\\outside";
    std::wstring work = emulator.Root() + L"\\work";
    CreateDirectoryW(outside.c_str(), nullptr);
    WriteText(outside + L"\\precious.txt", "precious");
    CreateDirectoryW(work.c_str(), nullptr);
    using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    auto createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "CreateSymbolicLinkW")));
    if (!createLink || !createLink((work + L"\\link").c_str(), outside.c_str(), 1))
        GTEST_SKIP() << "no directory links here";
    ASSERT_TRUE(MakeFreshFolder(work));
    EXPECT_EQ(ReadBytes(outside + L"\\precious.txt"), "precious");
    EXPECT_EQ(GetFileAttributesW((work + L"\\link").c_str()), INVALID_FILE_ATTRIBUTES);
    // The work folder itself a link: replaced by a real folder.
    RemoveDirectoryW(work.c_str());
    ASSERT_TRUE(createLink(work.c_str(), outside.c_str(), 1));
    ASSERT_TRUE(MakeFreshFolder(work));
    EXPECT_EQ(GetFileAttributesW(work.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(ReadBytes(outside + L"\\precious.txt"), "precious");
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
