// Under Wine the platform check accepts a self-signed certificate, so these
// tests reach the signer check with the suite's own test certificate; on
// Windows the same self-signed file fails the platform check already.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "DownloadLib.h"
#include "EngineFixture.h"
#include "FileUtil.h"
#include "TextConvert.h"
#include "TrustCheck.h"

namespace {

// The one signer name the checks here accept. The comparison is exact, as the lower-case case in
// SignerDecides shows.
const wchar_t kSigner[] = L"Korvessa Test Signer";

std::wstring Dir() { return GetModuleDir(); }

TEST(TrustCheck, SignerDecides) {
    VerifiedFile file;
    // Close releases the held file before the same object is opened again.
    EXPECT_TRUE(file.Open(Dir() + L"download_interface.dll", kSigner)) << file.Error().c_str();
    file.Close();
    EXPECT_FALSE(file.Open(Dir() + L"download_interface_other.dll", kSigner));
    // The error text names the signer that was actually found.
    EXPECT_NE(file.Error().find(L"unexpected signer \"Someone Else\""), std::wstring::npos);
    EXPECT_FALSE(file.Open(Dir() + L"download_interface.dll", L"korvessa test signer")) << "exact comparison";
    // An empty expected signer matches nothing.
    EXPECT_FALSE(file.Open(Dir() + L"download_interface.dll", L""));
}

TEST(TrustCheck, UnsignedMissingAndTamperedFilesAreRefused) {
    VerifiedFile file;
    EXPECT_FALSE(file.Open(Dir() + L"download_interface_unsigned.dll", kSigner));
    EXPECT_NE(file.Error().find(L"signature not trusted"), std::wstring::npos);
    // A path that does not exist is refused as well.
    EXPECT_FALSE(file.Open(Dir() + L"no_such.dll", kSigner));

    std::wstring tampered = GetTempDir() + L"tampered" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    std::string bytes = ReadWholeFile(Dir() + L"download_interface.dll");
    // Flipping one byte of the signed file changes its contents after signing, so the copy must be
    // rejected.
    bytes[0x600] ^= 0x5A;
    WriteWholeFile(tampered, bytes);
    EXPECT_FALSE(file.Open(tampered, kSigner));
    DeleteFileW(tampered.c_str());
}

// While a VerifiedFile holds the file open, it cannot be opened for writing or deleted, even by a
// caller that grants full sharing. Once the scope ends, the delete succeeds.
TEST(TrustCheck, CheckedFileCannotBeSwappedWhileHeld) {
    std::wstring copy = GetTempDir() + L"held" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    ASSERT_TRUE(CopyFileW((Dir() + L"download_interface.dll").c_str(), copy.c_str(), FALSE));
    {
        VerifiedFile file;
        ASSERT_TRUE(file.Open(copy, kSigner));
        EXPECT_EQ(CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileW(copy.c_str()));
    }
    EXPECT_TRUE(DeleteFileW(copy.c_str()));
}

// What the program folder ships trusts the makers, never the suite's test
// certificate; the plug-in carries those same libraries inside its shell.
TEST(ShippedTrust, ProgramFolderNamesTheMakersOnly) {
    struct Row {
        const wchar_t* file;
        std::vector<std::wstring> makers;
    } rows[] = {
        {L"vossaline.dll", {L"Thunder Network"}},
        {L"plenuvia.dll", {L"Nimbrel Technology Co., Ltd.", L"Microsoft Corporation"}},
        {L"oxbrin.dll", {L"Thunder Network", L"Nimbrel Technology Co., Ltd.", L"Microsoft Corporation"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.file));
        // Reads each file named in the table from the program folder two levels above the tests.
        std::string bytes = ReadWholeFile(Dir() + L"..\\..\\korvessa\\" + row.file);
        // More than 10000 bytes rules out a missing file, which reads as the short "<missing>"
        // text.
        ASSERT_GT(bytes.size(), 10000u);
        auto names = [&](const std::wstring& signer) {
            // Searches the raw bytes for the name as UTF-16LE: wchar_t is two bytes on Windows, so
            // the search covers size() * 2 bytes of the wide string.
            return bytes.find(std::string(reinterpret_cast<const char*>(signer.data()), signer.size() * 2)) !=
                   std::string::npos;
        };
        for (const std::wstring& maker : row.makers) EXPECT_TRUE(names(maker)) << WideToUtf8(maker);
        // The suite's test signer must never appear in a shipped file.
        EXPECT_FALSE(names(kSigner));
    }
}

TEST(DownloadLibLoad, OnlyAVerifiedCompleteLibraryLoads) {
    std::wstring why;
    DownloadLib unsigned_;
    // The unsigned file is refused before it is loaded, so no module of that name is present
    // afterwards.
    EXPECT_FALSE(unsigned_.Load(Dir() + L"download_interface_unsigned.dll", kSigner, &why));
    EXPECT_EQ(GetModuleHandleW(L"download_interface_unsigned.dll"), nullptr) << "never loaded";

    // With init_fail set, the signature check passes but the library's init returns 0, and Load
    // reports "library init failed".
    SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", L"init_fail");
    DownloadLib failing;
    EXPECT_FALSE(failing.Load(Dir() + L"download_interface.dll", kSigner, &why));
    EXPECT_EQ(why, L"library init failed");
    SetEnvironmentVariableW(L"DOWNLOAD_INTERFACE_KNOBS", nullptr);

    DownloadLib lib;
    ASSERT_TRUE(lib.Load(Dir() + L"download_interface.dll", kSigner, &why)) << why.c_str();
    // A successful load has resolved these exports.
    EXPECT_TRUE(lib.query_task_info && lib.is_tempfile_exist && lib.cancel_speed_limit);
    lib.Unload();
}

TEST(DownloadLibFind, RegistryFolderThenNothing) {
    ASSERT_TRUE(PointRegistryAtDouble(Dir()));
    // An empty argument falls back to the folder named in the registry; a path that is given is
    // returned unchanged.
    EXPECT_EQ(FindDownloadLib(L""), Dir() + L"download_interface.dll");
    EXPECT_EQ(FindDownloadLib(Dir() + L"download_interface_other.dll"), Dir() + L"download_interface_other.dll");
}

TEST(TrustCheck, LibraryImportsAreNeverTakenFromBesideIt) {
    std::wstring error;
    // This variant imports tp_neighbour.dll, which lies only in its own folder. The load must not
    // search there, so the import stays unresolved and the load fails.
    HMODULE module = LoadVerifiedLibrary(Dir() + L"neighbour\\download_interface.dll", kSigner, &error);
    EXPECT_EQ(GetModuleHandleW(L"tp_neighbour.dll"), nullptr) << "the library beside it was loaded";
    EXPECT_EQ(module, nullptr);
    if (module) FreeLibrary(module);

    // The same double loads once what it imports lies in the program's folder.
    ASSERT_TRUE(CopyFileW((Dir() + L"neighbour\\tp_neighbour.dll").c_str(), (Dir() + L"tp_neighbour.dll").c_str(), FALSE));
    // With the import now in the program folder, the same library loads.
    module = LoadVerifiedLibrary(Dir() + L"neighbour\\download_interface.dll", kSigner, &error);
    EXPECT_NE(module, nullptr) << WideToUtf8(error);
    if (module) FreeLibrary(module);
    // Deletes the copy so later loads in this process do not find it.
    DeleteFileW((Dir() + L"tp_neighbour.dll").c_str());
}

}  // namespace
