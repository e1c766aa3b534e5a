// page.xml: which addresses a file replaces, and which hosts count as the store's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileUtil.h"
#include "PageAddresses.h"

namespace {

std::wstring Default(PageKey key) {
    PageConfig::Reset();
    return PageAddress(key);
}

class PageConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        PageConfig::Reset();
        path_ = GetTempDir() + L"korvessa-page-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        PageConfig::Reset();
    }
    int LoadText(const std::string& xml) {
        std::ofstream(path_.c_str(), std::ios::binary) << xml;
        return PageConfig::Load(path_);
    }
    std::wstring path_;
};

TEST_F(PageConfigTest, BuiltInAddressesWithoutAFile) {
    EXPECT_EQ(PageConfig::Load(path_ + L".missing"), -1);
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"http://api.tesselar.com/v12/recommend/");
    EXPECT_EQ(PageAddress(PageKey::WLYX), L"http://api.tesselar.com/v12/online/");
    EXPECT_EQ(PageAddress(PageKey::SEARCH_PREFIX_KA), L"http://api.tesselar.com/v12/ka/search/keyword/");
    EXPECT_EQ(PageAddress(PageKey::appCrashRpt), L"http://crashrpt.tesselar.com/crashrpt/crashrpt.php");
    EXPECT_EQ(MyGiftsAddress(), L"http://api.tesselar.com/V12/Ka/userLogin");
}

TEST_F(PageConfigTest, AFileReplacesOnlyTheKeysItGives) {
    ASSERT_EQ(LoadText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page><!-- c -->"
                       "<RMJX a=\"1\">http://first/</RMJX><rmjx>http://lower/</rmjx><other>x</other>"
                       "<TXYX>http://h/\xe6\xb8\xb8\xe6\x88\x8f?a=1&amp;b=2</TXYX>"
                       "<RMJX>http://second/</RMJX><CYRJ></CYRJ></page>"),
              0);
    EXPECT_EQ(PageAddress(PageKey::RMJX), L"http://second/");
    EXPECT_EQ(PageAddress(PageKey::TXYX), L"http://h/游戏?a=1&b=2");
    EXPECT_EQ(PageAddress(PageKey::CYRJ), Default(PageKey::CYRJ));   // empty keeps the built-in
    LoadText("<page><RMJX>http://second/</RMJX></page>");
    EXPECT_EQ(PageAddress(PageKey::SEARCH_PREFIX), Default(PageKey::SEARCH_PREFIX));   // missing too
}

TEST_F(PageConfigTest, ABadFileChangesNothing) {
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

TEST_F(PageConfigTest, TheShippedFileHoldsTheBuiltInAddresses) {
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
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"http://api.tesselar.com/v12/ka/", true},
        {L"HTTP://API.TESSELAR.COM:80/x", true},
        {L"http://api.tesselar.com", true},
        {L"http://www.tesselar.com/privacy.html", true},
        {L"https://api.tesselar.com/", false},   // another origin
        {L"http://api.tesselar.com:8080/", false},
        {L"http://api.tesselar.com.evil.example/", false},
        {L"http://api.tesselar.com@evil.example/", false},
        {L"http://evil.example/?u=http://api.tesselar.com/", false},
        {L"javascript:alert(1)", false},
        {L"about:blank", false},
        {L"", false},
    };
    for (const auto& [url, own] : cases) EXPECT_EQ(IsOwnPageAddress(url), own) << url;
}

} // namespace
