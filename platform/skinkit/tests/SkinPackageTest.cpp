// The package the build made reads back whole; damaged packages and skins are
// refused with a reason, and nothing of them is left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <fstream>

#include "SkinApp.h"
#include "SkinPackage.h"
#include "TestPackage.h"
#include "TextEncoding.h"

namespace {

// COM (OLE) is open on the test's thread for the whole test body. The destructor closes it when
// the test returns, also after a failed ASSERT, since gtest's ASSERT returns from the test
// function.
struct ComThread {
    ComThread() { OleInitialize(nullptr); }
    ~ComThread() { OleUninitialize(); }
};

// Opens the Downloader.fsp that the build made in the test folder, and checks each kind of stream
// by its first bytes, so a change of encoding in the build shows up here.
TEST(SkinPackage, BuiltPackageReadsBack) {
    ComThread com;
    SkinPackage package;
    std::wstring error;
    // The test stops here when Open fails, because every later Find needs an open package; the
    // error is printed as UTF-8.
    ASSERT_TRUE(package.Open(TestFolder() + L"Downloader.fsp", &error)) << WideToUtf8(error);

    // Find takes the storage name and the file name, and gives null for an absent stream. The main
    // XML must begin with "<?xml" itself, so any byte-order mark before it makes the compare fail.
    const std::string* main = package.Find(L"xlut_xml", L"Downloader.xml");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->compare(0, 5, "<?xml"), 0) << "UTF-8 without a byte-order mark";
    EXPECT_NE(main->find("name=\"DownloaderSkin\""), std::string::npos);
    // Unlike the main file, each of these four lists must begin with the UTF-16 little-endian
    // byte-order mark.
    for (const wchar_t* name : {L"fonts.xml", L"colors.xml", L"images.xml", L"menus.xml"}) {
        const std::string* list = package.Find(L"xlut_xml", name);
        ASSERT_TRUE(list) << WideToUtf8(name);
        EXPECT_EQ(list->compare(0, 2, "\xFF\xFE"), 0) << WideToUtf8(name) << " is UTF-16 with a byte-order mark";
    }
    // One list must be present and another absent, so a list that the build adds or drops is
    // noticed.
    ASSERT_TRUE(package.Find(L"xlut_xml", L"cursors.xml"));
    EXPECT_FALSE(package.Find(L"xlut_xml", L"icons.xml"));

    // Scripts in code page 936: the Chinese texts come back from it.
    const std::string* script = package.Find(L"xlut_script", L"DownloaderMain.js");
    ASSERT_TRUE(script);
    // The script is searched as raw bytes, not converted, so the expected text has to be written
    // in that code page's bytes.
    EXPECT_NE(script->find("\xD4\xC6\xC6\xDC\xC2\xB9"), std::string::npos) << "云栖鹿 in code page 936";
    ASSERT_TRUE(package.Find(L"xlut_script", L"common.js"));
    ASSERT_TRUE(package.Find(L"xlut_script", L"TrayMgr.js"));

    // Pictures under their paths with "|", bytes intact.
    const std::string* install = package.Find(L"xlut_image", L"Common|Button|安装.png");
    ASSERT_TRUE(install);
    // The first eight bytes must be the PNG signature, which shows the picture was stored
    // unchanged.
    EXPECT_EQ(install->compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    const std::string* icon = package.Find(L"xlut_icon", L"icon.ico");
    ASSERT_TRUE(icon);
    // The expected prefix is built with an explicit length of 4 so that its zero bytes count; a
    // plain literal would end at the first zero.
    EXPECT_EQ(icon->compare(0, 4, std::string("\0\0\1\0", 4)), 0);
}

// A small skin that loads; each case below breaks one thing of it.
std::map<std::wstring, std::string> GoodSkin() {
    // Keys are "storage/name", as WriteTestPackage splits them. The static's left "W-40" and the
    // "</view>" tag are the anchors that the broken cases below find and edit.
    return {
        {L"xlut_xml/Downloader.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><theme name=\"t\"><scriptlist><script file=\"a.js\"/></scriptlist>"
         "<include file=\"images.xml\"/><viewlist><view id=\"MainWnd\" width=\"100\" height=\"50\" visible=\"0\">"
         "<static id=\"sta\" left=\"W-40\" top=\"5\" width=\"30\" height=\"20\" text=\"x\"/></view></viewlist></theme>"},
        {L"xlut_xml/images.xml", "<images/>"},
        {L"xlut_script/a.js", "var started = 0; function OnInit() { started = 1; }"},
    };
}

// One damaged variant of GoodSkin. breakIt edits the framed files and may add unframed streams. An
// empty reason marks the case that must load.
struct BrokenCase {
    const char* what;
    std::function<void(std::map<std::wstring, std::string>&, std::map<std::wstring, std::string>&)> breakIt;
    const char* reason;   // part of the error text
};

// Each variant is written to the same broken.fsp and loaded by a new SkinApp. The error must then
// contain the case's reason.
TEST(SkinPackage, DamagedSkinsAreRefusedWithAReason) {
    ComThread com;
    const std::wstring path = TestFolder() + L"broken.fsp";
    const std::string picture = "<images><image id=\"p\" file=\"P\\x.png\"/></images>";
    const BrokenCase cases[] = {
        {"good", [](auto&, auto&) {}, ""},
        {"stream count does not fit", [](auto& f, auto& raw) { raw[L"xlut_xml/extra.xml"] = std::string("\x50\0\0\0<a/>\0\0", 10); },
         "damaged"},
        {"no main file", [](auto& f, auto&) { f.erase(L"xlut_xml/Downloader.xml"); }, "has no Downloader.xml"},
        {"malformed XML", [](auto& f, auto&) { f[L"xlut_xml/Downloader.xml"] = "<theme><viewlist></theme>"; },
         "not well-formed"},
        {"wrong root", [](auto& f, auto&) { f[L"xlut_xml/Downloader.xml"] = "<skin/>"; }, "not <theme>"},
        {"no window", [](auto& f, auto&) { f[L"xlut_xml/Downloader.xml"] = "<theme/>"; }, "no window"},
        {"bad position", [](auto& f, auto&) {
             // The reference makes the replace edit the map entry in place; "W-40" is always
             // found, because it comes from GoodSkin.
             std::string& x = f[L"xlut_xml/Downloader.xml"];
             // "W-+" puts an operator where a number should follow, so the left position cannot be
             // evaluated.
             x.replace(x.find("W-40"), 4, "W-+");
         }, "bad left"},
        {"missing script", [](auto& f, auto&) { f.erase(L"xlut_script/a.js"); }, "no script a.js"},
        {"script syntax error", [](auto& f, auto&) { f[L"xlut_script/a.js"] = "function OnInit( {"; }, "a.js"},
        {"script not code page 936", [](auto& f, auto&) { f[L"xlut_script/a.js"] = "var s = \"\x81\x20\";"; },
         "code page 936"},
        {"picture missing", [picture](auto& f, auto&) { f[L"xlut_xml/images.xml"] = picture; }, "not in the package"},
        {"picture undecodable", [picture](auto& f, auto&) {
             // images.xml names P\x.png, which is stored as "P|x.png". The stream exists here but
             // holds text, so the load gets past the lookup and fails when decoding.
             f[L"xlut_xml/images.xml"] = picture;
             f[L"xlut_image/P|x.png"] = "not a picture";
         }, "cannot be decoded"},
        {"object library missing", [](auto& f, auto&) {
             std::string& x = f[L"xlut_xml/Downloader.xml"];
             // The object is inserted just before "</view>", inside MainWnd; the expected reason
             // is that its library cannot be loaded.
             x.insert(x.find("</view>"), "<object id=\"C\" dllpath=\"nothere.dll\" clsid=\"{E49DFCC6-A7E7-45C9-9B0D-CB9379BB3D41}\" objectid=\"O\"/>");
         }, "cannot load"},
        {"object library outside the folder", [](auto& f, auto&) {
             std::string& x = f[L"xlut_xml/Downloader.xml"];
             // A dllpath with ".." and a separator is refused by its form; the reason asks for a
             // plain file name.
             x.insert(x.find("</view>"), "<object id=\"C\" dllpath=\"..\\plenuvia.dll\" clsid=\"{E49DFCC6-A7E7-45C9-9B0D-CB9379BB3D41}\" objectid=\"O\"/>");
         }, "not a plain file name"},
        {"object class unknown", [](auto& f, auto&) {
             std::string& x = f[L"xlut_xml/Downloader.xml"];
             // Here the library name is plain, but the class id is one it is expected not to
             // create, and the reason must say so.
             x.insert(x.find("</view>"), "<object id=\"C\" dllpath=\"plenuvia.dll\" clsid=\"{00000000-0000-0000-0000-000000000001}\" objectid=\"O\"/>");
         }, "does not create"},
    };
    // Each pass starts from a fresh GoodSkin copy and an empty raw map, so no change carries over
    // into the next case.
    for (const BrokenCase& c : cases) {
        auto files = GoodSkin();
        std::map<std::wstring, std::string> raw;
        c.breakIt(files, raw);
        // STGM_CREATE in WriteTestPackage replaces the previous case's file at the same path.
        ASSERT_TRUE(WriteTestPackage(path, files, raw)) << c.what;
        SkinApp app(TestFolder());
        bool loaded = app.Load(path, L"Downloader.xml");
        // Only the "good" case has an empty reason. Its successful load shows that every failure
        // below comes from that case's one change.
        if (*c.reason == 0) {
            EXPECT_TRUE(loaded) << WideToUtf8(app.Error());
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        // The reason is matched as a substring of the UTF-8 error, so the message may add file
        // names around it.
        EXPECT_NE(WideToUtf8(app.Error()).find(c.reason), std::string::npos) << c.what << ": " << WideToUtf8(app.Error());
        EXPECT_EQ(app.Window(), nullptr) << c.what << ": no window is left";
    }
    // Loads may have written to the download object's log; deleting it leaves later tests an empty
    // log.
    TakeDownCoreLog();
}

// Three inputs that are no skin package: a missing file, a plain text file, and a compound file
// cut short.
TEST(SkinPackage, FilesThatAreNoPackageAreRefused) {
    ComThread com;
    SkinApp app(TestFolder());
    EXPECT_FALSE(app.Load(TestFolder() + L"no-such.fsp", L"Downloader.xml"));
    EXPECT_NE(WideToUtf8(app.Error()).find("cannot open the skin package"), std::string::npos);

    const std::wstring text = TestFolder() + L"text.fsp";
    // The temporary ofstream writes and closes at the end of the statement, before Load opens the
    // file.
    std::ofstream(text.c_str(), std::ios::binary) << "just some text, not a compound file";
    EXPECT_FALSE(app.Load(text, L"Downloader.xml"));
    EXPECT_NE(WideToUtf8(app.Error()).find("cannot open the skin package"), std::string::npos);

    // The real package cut in half.
    std::ifstream whole((TestFolder() + L"Downloader.fsp").c_str(), std::ios::binary);
    // The extra parentheses keep this line a variable definition rather than a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    const std::wstring cut = TestFolder() + L"cut.fsp";
    std::ofstream(cut.c_str(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // A cut file may fail either when opened or when a stream is read, so only a non-empty error
    // is required, not a particular reason.
    EXPECT_FALSE(app.Load(cut, L"Downloader.xml"));
    EXPECT_FALSE(app.Error().empty());
}

// The window width is 520 here. "W/2-50" is 520/2 = 260 minus 50 = 210, spaces are allowed, and
// "-5" is a plain negative number. An empty text, a trailing operator, division by zero, a unit
// suffix and "H" are refused.
TEST(SkinTheme, PositionsUseTheWindowWidth) {
    const struct {
        const wchar_t* text;
        int value;
        bool ok;
    } cases[] = {{L"15", 15, true}, {L"-5", -5, true}, {L"W", 520, true}, {L"W-131", 389, true},
                 {L"W/2-50", 210, true}, {L"W/2 - 20", 240, true}, {L"", 0, false}, {L"W-", 0, false},
                 {L"W/0", 0, false}, {L"12px", 0, false}, {L"H", 0, false}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(EvaluatePosition(c.text, 520, &value), c.ok) << WideToUtf8(c.text);
        // The value is compared only for accepted texts; what a refused text leaves in it is not
        // checked.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << WideToUtf8(c.text);
        }
    }
    // HandlerCode drops "javascript" and the one character after it: "javascript-Quit();" gives
    // "Quit();", and "javascript;" gives an empty text.
    EXPECT_EQ(HandlerCode(L"javascript-Quit();"), L"Quit();");
    EXPECT_EQ(HandlerCode(L"javascript;"), L"");
}

}  // namespace
