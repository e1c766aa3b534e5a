// page.xml: which addresses a file replaces, and which hosts count as the store's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileUtil.h"
#include "PageAddresses.h"

namespace {

// Resets before reading, so any loaded file is dropped; a test that needs its file afterwards
// loads it again.
std::wstring Default(PageKey key) {
    PageConfig::Reset();
    return PageAddress(key);
}

class PageConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        PageConfig::Reset();
        // The process id keeps test processes running at the same time from sharing one file.
        path_ = GetTempDir() + L"korvessa-page-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        PageConfig::Reset();
    }
    int LoadText(const std::string& xml) {
        // Bytes are written exactly as given, with no newline translation, so byte-level cases
        // reach Load unchanged. Load's result is returned: 0 for a loaded file and -1 for a
        // refused one, as the tests expect.
        std::ofstream(path_.c_str(), std::ios::binary) << xml;
        return PageConfig::Load(path_);
    }
    std::wstring path_;
};

TEST_F(PageConfigTest, BuiltInAddressesWithoutAFile) {
    // A missing file is refused with -1 and leaves every built-in address in place.
    EXPECT_EQ(PageConfig::Load(path_ + L".missing"), -1);
    // Pages that may call into the program come over https only.
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"https://api.tesselar.com/v12/recommend/");
    EXPECT_EQ(PageAddress(PageKey::WLYX), L"https://api.tesselar.com/v12/online/");
    EXPECT_EQ(PageAddress(PageKey::SEARCH_PREFIX_KA), L"https://api.tesselar.com/v12/ka/search/keyword/");
    EXPECT_EQ(PageAddress(PageKey::appCrashRpt), L"https://crashrpt.tesselar.com/crashrpt/crashrpt.php");
    EXPECT_EQ(MyGiftsAddress(), L"https://api.tesselar.com/V12/Ka/userLogin");
    for (int key = 0; key < static_cast<int>(PageKey::Count); ++key)
        EXPECT_EQ(PageAddress(PageKey(key)).rfind(L"https://", 0), 0u) << PageKeyName(PageKey(key));
}

TEST_F(PageConfigTest, AFileReplacesOnlyTheKeysItGives) {
    // Element names are case-sensitive, so <rmjx> is skipped. Unknown elements, comments and
    // attributes are ignored, and the later RMJX wins. UTF-8 bytes and &amp; are decoded, and the
    // empty CYRJ keeps its built-in address.
    ASSERT_EQ(LoadText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page><!-- c -->"
                       "<RMJX a=\"1\">http://first/</RMJX><rmjx>http://lower/</rmjx><other>x</other>"
                       "<TXYX>http://h/\xe6\xb8\xb8\xe6\x88\x8f?a=1&amp;b=2</TXYX>"
                       "<RMJX>http://second/</RMJX><CYRJ></CYRJ></page>"),
              0);
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"http://second/");
    EXPECT_EQ(PageAddress(PageKey::TXYX), L"http://h/游戏?a=1&b=2");
    EXPECT_EQ(PageAddress(PageKey::CYRJ), Default(PageKey::CYRJ));   // empty keeps the built-in
    // A key that a loaded file leaves out keeps its built-in address.
    LoadText("<page><RMJX>http://second/</RMJX></page>");
    EXPECT_EQ(PageAddress(PageKey::SEARCH_PREFIX), Default(PageKey::SEARCH_PREFIX));   // missing too
}

TEST_F(PageConfigTest, ABadFileChangesNothing) {
    // A wrong root, an unclosed root, an empty file and bytes that are not UTF-8 are each refused,
    // and RMJX stays built-in.
    const char* files[] = {"<pages><RMJX>http://x/</RMJX></pages>", "<page><RMJX>http://x/</RMJX>", "",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><page><RMJX>\xff\xfe</RMJX></page>"};
    for (const char* file : files) {
        EXPECT_EQ(LoadText(file), -1) << file;
        EXPECT_EQ(PageAddress(PageKey::RMJX), Default(PageKey::RMJX)) << file;
    }
}

TEST_F(PageConfigTest, ATooLongValueKeepsTheBuiltInAddress) {
    std::string longest = "http://h/" + std::string(PageConfig::kMaxValueLength - 9, 'a');
    LoadText("<page><RMJX>" + longest + "</RMJX><TXYX>" + longest + "b</TXYX></page>");
    EXPECT_EQ(PageAddress(PageKey::RMJX).size(), PageConfig::kMaxValueLength);
    EXPECT_EQ(PageAddress(PageKey::TXYX), Default(PageKey::TXYX));
}

// An entity expanded quadratically (here to some 400 MB) is never expanded:
// the file loads at once and the key keeps its built-in address.
TEST_F(PageConfigTest, AnExpandingEntityKeepsTheBuiltInAddress) {
    std::string refs;
    // 4000 references to a 100,000-character entity would come to 400,000,000 characters.
    for (int i = 0; i < 4000; ++i) refs += "&a;";
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE page [<!ENTITY a \"" + std::string(100000, 'x') +
                      "\">]>\n<page><RMJX>" + refs + "</RMJX><TXYX>https://h/&#x41;</TXYX></page>";
    // Load may accept or refuse such a file; only when it is accepted is TXYX's character
    // reference &#x41; checked as A.
    int loaded = LoadText(xml);
    std::wstring rmjx = PageAddress(PageKey::RMJX), txyx = PageAddress(PageKey::TXYX);
    EXPECT_EQ(rmjx, Default(PageKey::RMJX));
    if (loaded == 0) {   // the rest of the file still counts
        EXPECT_EQ(txyx, L"https://h/A");
    }

    // A small entity still resolves; a file larger than any page.xml is refused.
    ASSERT_EQ(LoadText("<!DOCTYPE page [<!ENTITY h \"https://h\">]><page><RMJX>&h;/x/</RMJX></page>"), 0);
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"https://h/x/");
    // kMaxFileBytes spaces alone reach the limit, so with the tags the file is larger and is
    // refused. The previous load's address stays: a refused load neither applies its values nor
    // goes back to the built-in ones.
    EXPECT_EQ(LoadText("<page><RMJX>https://big/</RMJX>" + std::string(PageConfig::kMaxFileBytes, ' ') + "</page>"),
              -1);
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"https://h/x/");
}

TEST_F(PageConfigTest, TheShippedFileHoldsTheBuiltInAddresses) {
    // The shipped page.xml sits in a folder beside the test module's parent; each key it sets is
    // compared with that key's built-in address after Reset.
    std::wstring shipped = GetModuleDir() + L"..\\korvessa\\page.xml";
    ASSERT_EQ(PageConfig::Load(shipped), 0);
    std::vector<std::wstring> loaded;
    for (int key = 0; key < static_cast<int>(PageKey::Count); ++key) loaded.push_back(PageAddress(PageKey(key)));
    PageConfig::Reset();
    for (int key = 0; key < static_cast<int>(PageKey::Count); ++key)
        EXPECT_EQ(loaded[key], PageAddress(PageKey(key))) << PageKeyName(PageKey(key));
}

TEST(PageHostsTest, OnlyTheStoresOwnHostsCount) {
    PageConfig::Reset();
    // Scheme and host match without regard to case, and an explicit :443 matches. Plain http,
    // other hosts of the same domain, another port, a longer host, a user-info part, the host
    // placed in the query, non-web schemes and the empty string do not count.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"https://api.tesselar.com/v12/ka/", true},
        {L"HTTPS://API.TESSELAR.COM:443/x", true},
        {L"https://api.tesselar.com", true},
        {L"http://api.tesselar.com/v12/ka/", false},   // plain http: another origin
        {L"https://www.tesselar.com/privacy.html", false},   // no store page
        {L"https://crashrpt.tesselar.com/", false},
        {L"https://api.tesselar.com:8443/", false},
        {L"https://api.tesselar.com.evil.example/", false},
        {L"https://api.tesselar.com@evil.example/", false},
        {L"https://evil.example/?u=https://api.tesselar.com/", false},
        {L"javascript:alert(1)", false},
        {L"about:blank", false},
        {L"", false},
    };
    for (const auto& [url, own] : cases) EXPECT_EQ(IsOwnPageAddress(url), own) << url;
}

// A store without https may still be named by page.xml: its own origin, exactly.
TEST_F(PageConfigTest, AnHttpStoreFromTheFileIsItsOwnOrigin) {
    // A configured http store counts by scheme, host and port together, alongside the built-in
    // https host.
    ASSERT_EQ(LoadText("<page><RMJX>http://127.0.0.1:8080/v12/recommend/</RMJX></page>"), 0);
    EXPECT_TRUE(IsOwnPageAddress(L"http://127.0.0.1:8080/other"));
    EXPECT_FALSE(IsOwnPageAddress(L"https://127.0.0.1:8080/other"));
    EXPECT_FALSE(IsOwnPageAddress(L"http://127.0.0.1:8081/other"));
    EXPECT_TRUE(IsOwnPageAddress(L"https://api.tesselar.com/"));   // the built-in host stays the store's
}

TEST(StoreItemTest, OnlyGamesPackagesAndStoreAddresses) {
    PageConfig::Reset();
    // Numeric ids, ids with underscore and hyphen, dotted names without empty parts and https
    // addresses on the store host count. Shares, local paths, file and http addresses, other
    // hosts, spaces and the empty string do not. 199 characters pass while 200 fail.
    const std::pair<std::wstring, bool> cases[] = {
        {L"12345", true},
        {L"g_1-a", true},
        {L"com.example.game", true},
        {L"https://api.tesselar.com/game/1.apk", true},
        {L"\\\\host\\share\\x.apk", false},   // a share: the user's credentials would go there
        {L"//host/share/x.apk", false},
        {L"C:\\games\\x.apk", false},
        {L"file:///C:/x.apk", false},
        {L"http://api.tesselar.com/game/1.apk", false},
        {L"https://evil.example/x.apk", false},
        {L"..", false},
        {L"com..game", false},
        {L".com", false},
        {L"com.", false},
        {L"a b", false},
        {L"", false},
        {std::wstring(199, L'7'), true},
        {std::wstring(200, L'7'), false},
    };
    for (const auto& [item, store] : cases) EXPECT_EQ(IsStoreItem(item), store) << item;
}

} // namespace
