// The link test needs CreateSymbolicLinkW (Vista on); tests never run on XP.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <gtest/gtest.h>

#include <minizip/zip.h>
// iowin32.h needs ioapi.h from the line above.
#include <minizip/iowin32.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "FileUtil.h"
#include "TextConvert.h"
#include "Unzipper.h"

namespace {

// An entry for a test archive: name keeps raw bytes so tests can store names a careful extractor
// must refuse, utf8 sets the zip UTF-8 name flag, and unixLink marks a Unix symbolic link.
struct Entry {
    std::string name;   // bytes as stored
    std::string content;
    bool utf8 = false;
    bool unixLink = false;
};

// Writes the entries in order into a new archive, opened through the UTF-16 file functions; false
// when the archive cannot be created, an entry cannot be opened or the central directory cannot be
// written.
bool MakeZip(const std::wstring& path, const std::vector<Entry>& entries) {
    zlib_filefunc64_def functions;
    fill_win32_filefunc64W(&functions);
    zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) return false;
    for (const Entry& e : entries) {
        zip_fileinfo info = {};
        info.dosDate = 0x5A8C6000;  // 2025-04-12 12:00:00
        uLong versionMadeBy = 20;
        if (e.unixLink) {
            // Host 3 (Unix) in the high byte of version-made-by tells readers that the high half
            // of the external attributes holds a Unix mode; 0120777 is the mode of a symbolic link
            // with all permissions.
            versionMadeBy |= 3 << 8;
            info.external_fa = 0120777ul << 16;
        }
        // A trailing slash marks a folder entry, and the DOS folder attribute is set as well in
        // the low half.
        if (!e.name.empty() && e.name.back() == '/') info.external_fa |= FILE_ATTRIBUTE_DIRECTORY;
        // -MAX_WBITS gives raw deflate as zip stores it; bit 11 of the flags is the zip flag
        // saying the name is UTF-8.
        if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy,
                                    e.utf8 ? 1 << 11 : 0, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

// Returns "<missing>" when the file cannot be opened, so an expected empty file and an absent one
// compare differently.
std::string ReadAll(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// Every file under folder, as relative paths.
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        // Folders are walked, not listed, so only files end up in out.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L"\\" + name, prefix + name + L"\\", out);
        else
            out.push_back(prefix + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

class UnzipperTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the process id and the test name, so separate tests and processes
        // do not share files.
        work_ = GetTempDir() + L"unzip-" + std::to_wstring(GetCurrentProcessId()) + L"-" + Utf8ToWide(test->name());
        ASSERT_TRUE(CreateFolderTree(work_));
    }
    void TearDown() override {
        SHFILEOPSTRUCTW op = {};
        // pFrom must end in two null characters: the appended one plus the terminator from c_str.
        std::wstring from = work_ + L'\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // FOF_NO_UI deletes the whole tree without prompts or windows.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    std::wstring work_;
};

TEST_F(UnzipperTest, ExtractsWithAndWithoutPaths) {
    std::wstring zip = work_ + L"\\资源 sources.zip";  // opened by its UTF-16 path
    // The entries cover a folder entry, two files with one base name in different folders, a name
    // stored as UTF-8 with the flag set, and an empty file.
    ASSERT_TRUE(MakeZip(zip, {{"sources/", ""},
                              {"sources/amd64/havtool.exe", "tool64"},
                              {"sources/i386/havtool.exe", "tool32"},
                              {"\xE6\xB8\xB8\xE6\x88\x8F/\xE8\xAF\xB4\xE6\x98\x8E.txt", "utf8 name", true},
                              {"empty.txt", ""}}));
    std::wstring out = work_ + L"\\F";
    ASSERT_TRUE(CUnzipper::Unzip(zip, out, false));
    EXPECT_EQ(ReadAll(out + L"\\sources\\amd64\\havtool.exe"), "tool64");
    EXPECT_EQ(ReadAll(out + L"\\sources\\i386\\havtool.exe"), "tool32");
    EXPECT_EQ(ReadAll(out + L"\\游戏\\说明.txt"), "utf8 name");
    EXPECT_EQ(ReadAll(out + L"\\empty.txt"), "");

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((out + L"\\empty.txt").c_str(), GetFileExInfoStandard, &data));
    FILETIME local;
    SYSTEMTIME when;
    // Compared in local time, as the DOS date in the entry is; only year and month are checked.
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &when);
    EXPECT_EQ(when.wYear, 2025);
    EXPECT_EQ(when.wMonth, 4);

    std::wstring flat = work_ + L"\\G";
    // With ignorePaths each entry is written under its last name segment only.
    ASSERT_TRUE(CUnzipper::Unzip(zip, flat, true));
    std::vector<std::wstring> files;
    ListFiles(flat, L"", files);
    EXPECT_EQ(files.size(), 3u) << "the two havtool.exe land on one name";
    // The i386 entry comes after amd64 in the archive and overwrites it, which is allowed because
    // the earlier file has no other hard link.
    EXPECT_EQ(ReadAll(flat + L"\\havtool.exe"), "tool32");
}

TEST_F(UnzipperTest, OperationsOnOneArchive) {
    std::wstring zip = work_ + L"\\a.zip";
    ASSERT_TRUE(MakeZip(zip, {{"one.txt", "1"}, {"dir/two.txt", "22"}}));
    CUnzipper unzipper;
    ASSERT_TRUE(unzipper.Open(zip));
    // ArchiveFolder is the folder of the opened archive, with a trailing backslash.
    EXPECT_EQ(unzipper.ArchiveFolder(), work_ + L"\\");
    // GotoFile takes the backslash form of the stored name dir/two.txt, the same form GetFileInfo
    // reports.
    ASSERT_TRUE(unzipper.GotoFile(L"dir\\two.txt"));
    UnzipEntryInfo info;
    ASSERT_TRUE(unzipper.GetFileInfo(info));
    EXPECT_EQ(info.size, 2u);
    EXPECT_FALSE(info.isFolder);
    EXPECT_FALSE(unzipper.GotoFile(L"three.txt"));
}

TEST_F(UnzipperTest, BadArchivesFail) {
    std::wstring empty = work_ + L"\\empty.zip";
    ASSERT_TRUE(MakeZip(empty, {}));
    // An archive with no entries counts as failure, as does an archive path that does not exist.
    EXPECT_FALSE(CUnzipper::Unzip(empty, work_ + L"\\out", false));
    EXPECT_FALSE(CUnzipper::Unzip(work_ + L"\\missing.zip", work_ + L"\\out", false));

    // A flipped byte in the stored data fails the checksum.
    std::wstring broken = work_ + L"\\broken.zip";
    zlib_filefunc64_def functions;
    fill_win32_filefunc64W(&functions);
    zipFile zip = zipOpen2_64(broken.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    zip_fileinfo info = {};
    // Method 0 stores the bytes as they are, so they can be found in the file and changed below;
    // the CRC written on close comes from the original bytes.
    zipOpenNewFileInZip(zip, "x.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);  // stored
    zipWriteInFileInZip(zip, "ABCDEFGH", 8);
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::string bytes = ReadAll(broken);
    size_t at = bytes.find("ABCDEFGH");
    ASSERT_NE(at, std::string::npos);
    // Changing one stored byte keeps every size and offset valid, so only the CRC check can catch
    // it.
    bytes[at] = 'Z';
    HANDLE file = CreateFileW(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
    EXPECT_FALSE(CUnzipper::Unzip(broken, work_ + L"\\out2", false));
}

// Hostile entry names: each archive holds a harmless entry and then the
// hostile one; extraction fails and nothing appears outside the output folder.
TEST_F(UnzipperTest, HostileEntryNamesNeverLeaveTheFolder) {
    // The work folder with forward slashes gives an absolute name with a drive; noDrive drops the
    // drive letter and colon, giving a rooted name.
    std::string workAnsi = WideToUtf8(work_);
    for (auto& c : workAnsi)
        if (c == '\\') c = '/';
    std::string noDrive = workAnsi.substr(2);
    struct Case {
        std::string name;
        bool link = false;
    };
    // Cases: parent segments with either separator, absolute names with and without a drive, a
    // drive-relative name, a UNC name, a segment ending in a space, a dot-dot that stays inside
    // (still refused), device names with and without an extension, a stream name, an empty
    // segment, and a Unix link entry.
    std::vector<Case> cases = {
        {"../evil.txt"},          {"..\\evil.txt"},
        {"a/../../evil.txt"},     {"a/b/../../../evil.txt"},
        {workAnsi + "/evil.txt"}, {"C:evil.txt"},
        {noDrive + "/evil.txt"},  {"\\" + noDrive.substr(1) + "/evil.txt"},
        {"//server/share/evil.txt"}, {"a/.. /../evil.txt"},
        {"a/../evil.txt"},        {"CON"},
        {"a/nul.txt"},            {"evil.txt:stream"},
        {"a//evil.txt"},          {"evil.txt", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring caseDir = work_ + L"\\c" + std::to_wstring(++n);
        ASSERT_TRUE(CreateFolderTree(caseDir));
        std::wstring zip = caseDir + L"\\h.zip";
        // fine.txt comes first so the test can show it was written before the hostile entry
        // stopped the run.
        ASSERT_TRUE(MakeZip(zip, {{"fine.txt", "ok"}, {c.name, "EVIL", false, c.link}}));
        std::wstring out = caseDir + L"\\out\\deep";
        // Even with ignorePaths, where only the last segment would be used, every case must still
        // fail.
        EXPECT_FALSE(CUnzipper::Unzip(zip, out, false));
        EXPECT_FALSE(CUnzipper::Unzip(zip, out, true));
        EXPECT_EQ(ReadAll(out + L"\\fine.txt"), "ok");
        std::vector<std::wstring> files;
        ListFiles(work_, L"", files);
        for (const auto& f : files) {
            // A file counts as inside when it lies under this case's out\deep, is an archive, or
            // lies under an earlier case's out\deep.
            bool inside = f.starts_with(L"c" + std::to_wstring(n) + L"\\out\\deep\\") || f.ends_with(L"h.zip") ||
                          f.find(L"\\out\\deep\\") != std::wstring::npos;
            EXPECT_TRUE(inside) << WideToUtf8(f);
            EXPECT_EQ(f.find(L"evil"), std::wstring::npos) << WideToUtf8(f);
        }
    }
    // Catches a name that resolved at the drive root, which the listing of the work folder cannot
    // see.
    EXPECT_FALSE(FileExists(L"C:\\evil.txt"));
}

TEST_F(UnzipperTest, LinkInsideTheOutputFolderIsNotFollowed) {
    std::wstring outside = work_ + L"\\outside";
    std::wstring out = work_ + L"\\out";
    ASSERT_TRUE(CreateFolderTree(outside + L"\\sub"));
    ASSERT_TRUE(CreateFolderTree(out));
    // Creating a directory symbolic link can fail for lack of privilege, and then the test is
    // skipped.
    if (!CreateSymbolicLinkW((out + L"\\a").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "no symbolic links here";
    DWORD attributes = GetFileAttributesW((out + L"\\a").c_str());
    // Where the link does not carry the reparse-point attribute, the refusal cannot be tested, so
    // the test is skipped.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveDirectoryW((out + L"\\a").c_str());
        GTEST_SKIP() << "links do not show as links here (Wine 8): checked on Windows only";
    }
    std::wstring zip = work_ + L"\\l.zip";
    // A file through the link, a file in a folder behind it, and a folder entry naming the link
    // itself must each be refused.
    for (const char* name : {"a/sub/evil.txt", "a/evil.txt", "a/"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeZip(zip, {{name, "EVIL"}}));
        EXPECT_FALSE(CUnzipper::Unzip(zip, out, false));
    }
    std::vector<std::wstring> files;
    ListFiles(outside, L"", files);
    EXPECT_TRUE(files.empty());
    // RemoveDirectoryW removes the link itself, leaving its target untouched.
    RemoveDirectoryW((out + L"\\a").c_str());
}

TEST_F(UnzipperTest, FileWithAnotherHardLinkIsNotWrittenThrough) {
    std::wstring victim = work_ + L"\\victim.txt";
    std::wstring out = work_ + L"\\out";
    ASSERT_TRUE(CreateFolderTree(out));
    HANDLE file = CreateFileW(victim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote;
    WriteFile(file, "secret", 6, &wrote, nullptr);
    CloseHandle(file);
    // a.txt in the output folder and victim.txt become one file with two names; the test is
    // skipped where hard links cannot be made.
    if (!CreateHardLinkW((out + L"\\a.txt").c_str(), victim.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";

    std::wstring zip = work_ + L"\\h.zip";
    ASSERT_TRUE(MakeZip(zip, {{"a.txt", "EVIL"}}));
    // a.txt has another link, so the entry is refused rather than written through to victim.
    EXPECT_FALSE(CUnzipper::Unzip(zip, out, false));
    EXPECT_EQ(ReadAll(victim), "secret");
    EXPECT_EQ(ReadAll(out + L"\\a.txt"), "secret") << "the linked name is left as it was";

    // A plain existing file is overwritten as before.
    ASSERT_TRUE(MakeZip(zip, {{"b.txt", "new"}}));
    // A copy is a separate file with a single link, so it may be overwritten.
    ASSERT_TRUE(CopyFileW(victim.c_str(), (out + L"\\b.txt").c_str(), FALSE));
    EXPECT_TRUE(CUnzipper::Unzip(zip, out, false));
    EXPECT_EQ(ReadAll(out + L"\\b.txt"), "new");
}

TEST_F(UnzipperTest, TotalSizeIsBounded) {
    std::wstring zip = work_ + L"\\big.zip";
    ASSERT_TRUE(MakeZip(zip, {{"one.bin", std::string(600, 'a')}, {"two.bin", std::string(600, 'b')}}));
    std::wstring out = work_ + L"\\out";
    // With a limit of 1000 the first 600-byte entry fits, but the second would bring the total to
    // 1200, so it is refused.
    EXPECT_FALSE(CUnzipper::Unzip(zip, out, false, 1000));
    EXPECT_EQ(ReadAll(out + L"\\one.bin"), std::string(600, 'a'));
    EXPECT_FALSE(FileExists(out + L"\\two.bin")) << "nothing of the entry past the limit is written";
    // A limit equal to the total of 1200 is enough, so the bound is inclusive.
    EXPECT_TRUE(CUnzipper::Unzip(zip, work_ + L"\\out2", false, 1200));
}

TEST(UnzipperNames, SafeRelativePath) {
    struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"a\\b.txt", L"a\\b.txt"}, {L"dir\\", L"dir"},   {L"...txt", L"...txt"},   {L"a.b\\c", L"a.b\\c"},
        {L"..", L""},               {L"a\\..", L""},      {L"a\\.\\b", L""},        {L"a.\\b", L""},
        {L"a \\b", L""},            {L"\\a", L""},        {L"C:\\a", L""},          {L"COM1.txt", L""},
        {L"lpt9", L""},             {L"conx", L"conx"},   {L"a\\AUX", L""},         {L"a\tb", L""},
        {L"a?b", L""},              {L"", L""},
    };
    // Shown rules: a trailing separator is dropped; dots inside a segment are kept; a segment that
    // is . or .., or that ends in a dot or space, is refused; rooted and drive names are refused;
    // device names are refused with or without an extension and at any depth, but only as whole
    // names; tabs and ? are refused; empty stays empty.
    for (const auto& c : cases) EXPECT_EQ(CUnzipper::SafeRelativePath(c.name), c.expected) << WideToUtf8(c.name);
}

}  // namespace
