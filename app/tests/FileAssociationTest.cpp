// The .apk association and the saving of the settings, against registry
// places of the test's own.
#include "FileAssociation.h"
#include <shellapi.h>
#include "FileUtil.h"
#include "FileVersion.h"
#include "SettingsChoice.h"
#include "SettingsFixture.h"

namespace {

// The per-user Explorer key for .apk, taken relative to places.userSoftware.
const wchar_t kFileExts[] = L"Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.apk";

using AssociationTest = SettingsFixture;
using SaveTest = SettingsFixture;

// A root that refuses every write, as a key without the rights to change it
// does on Windows (Wine does not check the rights of a parent key's handle).
const HKEY kRefusingRoot = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ffffff0));

TEST_F(AssociationTest, RegisterWritesTheFileTypeAndTheShellHints) {
    // The program path contains blanks, which shows below how the command line is quoted.
    ApkAssociation association(places, L"C:\\Program Files\\k v\\korvessa.exe");
    EXPECT_FALSE(association.IsRegistered());
    // Nothing is registered before Register runs. Afterwards IsRegistered agrees with what is
    // written below.
    ASSERT_TRUE(association.Register());
    EXPECT_TRUE(association.IsRegistered());

    const RegistryPlace& classes = places.machineClasses;
    EXPECT_EQ(Text(classes / L".apk"), L"vqapkfile");
    EXPECT_EQ(Text(classes / L"vqapkfile"), L"Android安装程序");
    EXPECT_EQ(Text(classes / L"vqapkfile\\shell\\open"), L"用tesselarAPK安装器打开");
    // The program path and %1 are each quoted, so a path with blanks stays one argument.
    EXPECT_EQ(Text(classes / L"vqapkfile\\shell\\open\\command"), L"\"C:\\Program Files\\k v\\korvessa.exe\" \"%1\"");
    EXPECT_EQ(Text(classes / L"vqapkfile\\DefaultIcon"), L"C:\\Program Files\\k v\\korvessa.exe,0");
    RegistryPlace fileExts = places.userSoftware / kFileExts;
    EXPECT_EQ(Text(fileExts, L"Application"), L"C:\\Program Files\\k v\\korvessa.exe");
    EXPECT_EQ(Text(fileExts, L"Progid"), L"vqapkfile");
    // Explorer's UserChoice key is given our Progid as well as the FileExts key itself.
    EXPECT_EQ(Text(fileExts / L"UserChoice", L"Progid"), L"vqapkfile");
    // The shell's display-name cache is written only where it exists.
    EXPECT_EQ(Text(places.userSoftware / L"Microsoft\\Windows\\ShellNoRoam\\MUICache",
                   L"C:\\Program Files\\k v\\korvessa.exe"),
              L"<missing>");
}

TEST_F(AssociationTest, OpenedFilePathWithBlanksIsOneArgument) {
    ApkAssociation association(places, L"C:\\Program Files\\k v\\korvessa.exe");
    std::wstring command = association.OpenCommand();
    // Stands in a path with blanks for %1, as the shell would, and parses the result as the
    // command line the program would receive.
    command.replace(command.find(L"%1"), 2, L"D:\\my games\\a b.apk");
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(command.c_str(), &count);
    // Exactly two arguments: the program and the whole file path.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(argv[0], L"C:\\Program Files\\k v\\korvessa.exe");
    EXPECT_STREQ(argv[1], L"D:\\my games\\a b.apk");
    ::LocalFree(argv);
}

TEST_F(AssociationTest, MovedProgramIsRegisteredAgain) {
    // A registration made for a program at another path.
    ASSERT_TRUE(ApkAssociation(places, L"C:\\old\\korvessa.exe").Register());
    ApkAssociation moved(places, L"D:\\new\\korvessa.exe");
    // Registration is tied to the program's path, so a moved copy sees itself as not registered
    // and Register writes its own path.
    EXPECT_FALSE(moved.IsRegistered());
    ASSERT_TRUE(moved.Register());
    EXPECT_TRUE(moved.IsRegistered());
}

TEST_F(AssociationTest, RemoveKeepsAnotherProgramsAssociation) {
    const RegistryPlace& classes = places.machineClasses;
    RegistryPlace fileExts = places.userSoftware / kFileExts;
    ApkAssociation association(places, L"C:\\k\\korvessa.exe");
    ASSERT_TRUE(association.Register());
    // Another program has taken .apk since, and keeps its own open-with entry.
    ASSERT_EQ(RegWriteText(classes / L".apk", nullptr, L"OtherApk.File"), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteText(classes / L".apk\\OpenWithProgids", L"OtherApk.File", L""), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteText(classes / L"OtherApk.File\\shell\\open\\command", nullptr, L"other.exe \"%1\""),
              ERROR_SUCCESS);
    // The other program has taken the default value, its OpenWithProgids entry, its own type and
    // the FileExts Progid.
    ASSERT_EQ(RegWriteText(fileExts, L"Progid", L"OtherApk.File"), ERROR_SUCCESS);

    // Remove takes out only what is ours: vqapkfile and the UserChoice Progid. The other program's
    // default, open-with value, command and Progid all stay.
    ASSERT_TRUE(association.Remove());
    EXPECT_EQ(Text(classes / L".apk"), L"OtherApk.File");
    EXPECT_EQ(Text(classes / L".apk\\OpenWithProgids", L"OtherApk.File"), L"");
    EXPECT_EQ(Text(classes / L"OtherApk.File\\shell\\open\\command"), L"other.exe \"%1\"");
    EXPECT_EQ(Text(fileExts, L"Progid"), L"OtherApk.File");
    EXPECT_EQ(Text(classes / L"vqapkfile"), L"<missing>");   // our own type goes
    EXPECT_EQ(Text(fileExts / L"UserChoice", L"Progid"), L"<missing>");
}

TEST_F(AssociationTest, RemoveTakesOnlyOurValueFromASharedExtensionKey) {
    const RegistryPlace& classes = places.machineClasses;
    ApkAssociation association(places, L"C:\\k\\korvessa.exe");
    ASSERT_TRUE(association.Register());
    // A foreign value in OpenWithProgids makes that key shared, so Remove must keep it.
    ASSERT_EQ(RegWriteText(classes / L".apk\\OpenWithProgids", L"OtherApk.File", L""), ERROR_SUCCESS);
    ASSERT_TRUE(association.Remove());
    EXPECT_FALSE(association.IsRegistered());
    // Our default for .apk is gone, while the shared OpenWithProgids entry survives.
    EXPECT_EQ(Text(classes / L".apk"), L"<missing>");
    EXPECT_EQ(Text(classes / L".apk\\OpenWithProgids", L"OtherApk.File"), L"");

    // Alone in its key, our value takes the key with it; a second removal finds nothing to do.
    ASSERT_TRUE(association.Register());
    ::SHDeleteKeyW(classes.root, (classes / L".apk\\OpenWithProgids").path.c_str());
    // With no foreign values left, removal deletes the whole .apk key.
    ASSERT_TRUE(association.Remove());
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(classes.root, (classes / L".apk").path.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Removing when nothing is registered still succeeds.
    EXPECT_TRUE(association.Remove());
    EXPECT_FALSE(RegKeyExists(places.userSoftware / kFileExts));   // the shell hints went with it
}

TEST_F(AssociationTest, WithoutMachineRightsTheUserTypesAreWritten) {
    RegistryPlaces limited = places;
    // The machine classes refuse every write, so Register falls back to the per-user classes.
    limited.machineClasses = {kRefusingRoot, L"Classes"};
    ApkAssociation association(limited, L"C:\\k\\korvessa.exe");
    ASSERT_TRUE(association.Register());
    EXPECT_EQ(Text(places.userClasses / L".apk"), L"vqapkfile");
    EXPECT_EQ(Text(places.userClasses / L"vqapkfile\\shell\\open\\command"), L"\"C:\\k\\korvessa.exe\" \"%1\"");
    // Remove clears the per-user classes it wrote.
    ASSERT_TRUE(association.Remove());
    EXPECT_EQ(Text(places.userClasses / L".apk"), L"<missing>");

    // Neither place writable: a failure, and nothing claims .apk.
    limited.userClasses = {kRefusingRoot, L"UserClasses"};
    EXPECT_FALSE(ApkAssociation(limited, L"C:\\k\\korvessa.exe").Register());
    // When no class place takes the file type, no Progid is left in the user's FileExts key.
    EXPECT_EQ(Text(places.userSoftware / kFileExts, L"Progid"), L"<missing>");
}

TEST_F(AssociationTest, StartUpCheckActsOnlyWhenAutolinkIsOne) {
    // Built without a program path, the association uses the program file's own path, as the
    // command checked after the loop shows.
    ApkAssociation association(places);
    struct Case { const wchar_t* autolink; bool registers; };
    // Only the exact text "1" registers. A missing value, "0" and "yes" leave .apk alone, yet the
    // check still returns true. Clean() resets the settings before each case.
    for (Case c : {Case{nullptr, false}, Case{L"0", false}, Case{L"yes", false}, Case{L"1", true}}) {
        Clean();
        if (c.autolink) ConfigWrite(L"autolink", c.autolink);
        EXPECT_TRUE(CheckApkAssociation(places));
        EXPECT_EQ(association.IsRegistered(), c.registers) << (c.autolink ? c.autolink : L"missing");
    }
    EXPECT_EQ(Text(places.machineClasses / L"vqapkfile\\shell\\open\\command"),
              L"\"" + ProgramFilePath() + L"\" \"%1\"");
}

TEST(RegistryText, StoredFormsReadAsText) {
    // A per-process key name so that parallel runs do not share values.
    RegistryPlace key{HKEY_CURRENT_USER, L"Software\\korvessa-tests\\text-" + std::to_wstring(::GetCurrentProcessId())};
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(key.root, key.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        ::RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), bytes);
    };
    set(L"unterminated", REG_SZ, L"abc", 3 * sizeof(wchar_t));
    set(L"inner", REG_SZ, L"ab\0cd", 6 * sizeof(wchar_t));
    set(L"empty", REG_SZ, L"", 0);
    DWORD number = 7;
    set(L"number", REG_DWORD, &number, sizeof(number));
    ::RegCloseKey(handle);

    // RegReadText returns text only for a string value. A REG_SZ without a terminator still reads
    // whole, an inner NUL ends the text, and zero bytes read as empty. A DWORD, an absent value or
    // an absent key gives nullopt.
    EXPECT_EQ(RegReadText(key, L"unterminated"), L"abc");
    EXPECT_EQ(RegReadText(key, L"inner"), L"ab");
    EXPECT_EQ(RegReadText(key, L"empty"), L"");
    EXPECT_EQ(RegReadText(key, L"number"), std::nullopt);
    EXPECT_EQ(RegReadText(key, L"absent"), std::nullopt);
    EXPECT_EQ(RegReadText(key / L"absent", nullptr), std::nullopt);
    ::SHDeleteKeyW(key.root, key.path.c_str());
}

TEST_F(SaveTest, CloseChoicesAndTheirKeys) {
    struct Case { CloseChoice close; const wchar_t* closeType; const wchar_t* notRemind; };
    // closeType holds "0" beforehand: asking on every close keeps the last answer.
    for (Case c : {Case{CloseChoice::Tray, L"0", L"1"}, Case{CloseChoice::Exit, L"1", L"1"},
                   Case{CloseChoice::Ask, L"0", L"0"}}) {
        ConfigWrite(L"closeType", L"0");
        SettingsChoice choice;
        choice.close = c.close;
        EXPECT_TRUE(SaveSettingsChoice(choice, places).empty());
        EXPECT_EQ(Ini(L"closeType"), c.closeType);
        EXPECT_EQ(Ini(L"notRemind"), c.notRemind);
        EXPECT_EQ(LoadSettingsChoice().close, c.close);
    }
}

TEST_F(SaveTest, MissingFileShowsWhatTheProgramDoes) {
    SettingsChoice shown = LoadSettingsChoice();
    EXPECT_FALSE(shown.autostart);
    EXPECT_FALSE(shown.autolink);
    EXPECT_FALSE(shown.allwayslink);
    // With no settings file, installLocation shows 2 and every check box is off.
    EXPECT_EQ(shown.installLocation, 2);
    // The close button exits without asking when nothing is set: so does the dialog's choice.
    EXPECT_FALSE(RemindOnClose());
    EXPECT_FALSE(CloseToTray());
    EXPECT_EQ(shown.close, CloseChoice::Exit);

    struct Case { const wchar_t* notRemind; const wchar_t* closeType; CloseChoice shown; };
    // notRemind 0 means Ask whatever closeType holds. notRemind 1 with closeType 0 means Tray.
    // Text that is not a number, or a missing closeType, falls back to Exit.
    for (Case c : {Case{L"0", L"0", CloseChoice::Ask}, Case{L"1", L"0", CloseChoice::Tray},
                   Case{L"yes", L"tray", CloseChoice::Exit}, Case{L"1", nullptr, CloseChoice::Exit}}) {
        Clean();
        ConfigWrite(L"notRemind", c.notRemind);
        if (c.closeType) ConfigWrite(L"closeType", c.closeType);
        EXPECT_EQ(LoadSettingsChoice().close, c.shown) << c.notRemind;
    }
}

TEST_F(SaveTest, AssociationFollowsEitherCheckBox) {
    ApkAssociation association(places);
    struct Case { bool autolink, allwayslink, registered; };
    // Either check box alone registers the association, and clearing both unregisters it. Both
    // boxes are saved as "1" or "0".
    for (Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SettingsChoice choice;
        choice.autolink = c.autolink;
        choice.allwayslink = c.allwayslink;
        EXPECT_TRUE(SaveSettingsChoice(choice, places).empty());
        EXPECT_EQ(association.IsRegistered(), c.registered) << c.autolink << c.allwayslink;
        EXPECT_EQ(Ini(L"autolink"), c.autolink ? L"1" : L"0");
        EXPECT_EQ(Ini(L"allwayslink"), c.allwayslink ? L"1" : L"0");
    }
    // Both off: a later start does not bring the association back.
    EXPECT_TRUE(CheckApkAssociation(places));
    EXPECT_FALSE(association.IsRegistered());
}

TEST_F(SaveTest, RegistryFailuresAreReportedAndNotRecorded) {
    ConfigWrite(L"autostart", L"0");
    ConfigWrite(L"autolink", L"0");
    RegistryPlaces limited = places;
    limited.machineClasses = {kRefusingRoot, L"Classes"};
    limited.userClasses = {kRefusingRoot, L"UserClasses"};
    // Every registry place refuses writes, so saving start-with-Windows and saving the association
    // each report one failure.
    limited.userSoftware = {kRefusingRoot, L"Software"};
    SettingsChoice choice;
    choice.autostart = true;
    choice.autolink = true;
    choice.installLocation = 0;
    std::vector<std::wstring> failures = SaveSettingsChoice(choice, limited);
    EXPECT_EQ(failures.size(), 2u);
    // The settings whose registry write failed keep their earlier "0".
    EXPECT_EQ(Ini(L"autostart"), L"0");
    EXPECT_EQ(Ini(L"autolink"), L"0");
    // Settings that need no registry are still saved.
    EXPECT_EQ(Ini(L"installlc"), L"0");   // the rest is saved
    EXPECT_EQ(Ini(L"notRemind"), L"1");
}

TEST_F(SaveTest, StartWithWindowsNamesTheProgramFile) {
    // The Run key under the user's software place, where start-with-Windows is kept as the value
    // "korvessa".
    RegistryPlace run = places.userSoftware / L"Microsoft\\Windows\\CurrentVersion\\Run";
    SettingsChoice choice;
    choice.autostart = true;
    EXPECT_TRUE(SaveSettingsChoice(choice, places).empty());
    // This test program has another name: the value still names korvessa.exe.
    EXPECT_EQ(Text(run, L"korvessa"), L"\"" + GetModuleDir() + L"korvessa.exe\"");
    EXPECT_EQ(Ini(L"autostart"), L"1");
    choice.autostart = false;
    // Turning autostart off removes the Run value and stores "0".
    EXPECT_TRUE(SaveSettingsChoice(choice, places).empty());
    EXPECT_EQ(Text(run, L"korvessa"), L"<missing>");
    EXPECT_EQ(Ini(L"autostart"), L"0");
}

} // namespace
