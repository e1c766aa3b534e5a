/*
 * Tests the per-phone cache database. Each test gets a fresh MMData.db in its own scratch folder,
 * PhoneCacheInit opens it and makes its tables, and TearDown closes the shared PhoneCacheDb.
 * Stores keep one row per phone and table, and loads give back the stored bytes, or an empty
 * string when nothing was stored. Table names outside the fixed list throw CppSQLite3Exception.
 */
#include <gtest/gtest.h>
#include <string>
#include "PhoneCache.h"
#include "TestFiles.h"
#include "TextConvert.h"

namespace {

struct CacheTest : ::testing::Test {
    ScratchFolder folder;
    void SetUp() override { PhoneCacheInit(folder / L"MMData.db"); }
    // The database is closed here, before the fixture's folder member is destroyed and removes the
    // file.
    void TearDown() override { PhoneCacheDb.close(); }
    static int Tables() {
        return PhoneCacheDb.execScalar("select count(*) from sqlite_master where type='table';");
    }
};

} // namespace

TEST_F(CacheTest, NineTablesMadeOnce) {
    EXPECT_TRUE(FileExists(folder / L"MMData.db"));
    EXPECT_EQ(Tables(), 9);
    for (const char* name : PhoneCacheTableNames) EXPECT_TRUE(PhoneCacheDb.tableExists(name)) << name;
    PhoneCacheStore("music", "1", "[]");
    // A second init on an existing file must keep both the count of nine tables and the stored
    // rows, so creation has to skip tables that are already there.
    PhoneCacheInit(folder / L"MMData.db");
    EXPECT_EQ(Tables(), 9);
    EXPECT_EQ(PhoneCacheLoad("music", "1"), "[]");
}

TEST_F(CacheTest, StoreReplacesPerPhone) {
    PhoneCacheStore("music", "860000000000001", "{\"a\":1}");
    PhoneCacheStore("music", "860000000000001", "{\"a\":2}");
    PhoneCacheStore("music", "860000000000002", "{\"b\":1}");
    EXPECT_EQ(PhoneCacheLoad("music", "860000000000001"), "{\"a\":2}");
    EXPECT_EQ(PhoneCacheLoad("music", "860000000000002"), "{\"b\":1}");
    // There are three stores for two phones. The repeated phone replaced its row instead of adding
    // one, so the table holds 2.
    EXPECT_EQ(PhoneCacheDb.execScalar("select count(*) from music;"), 2);
    EXPECT_EQ(PhoneCacheLoad("ring", "860000000000001"), "");
    for (const char* name : {"video", "installed", "updateApp", "mannerApp"})
        EXPECT_EQ(PhoneCacheLoad(name, "860000000000001"), "") << name;
}

TEST_F(CacheTest, JsonBytesComeBackUnchanged) {
    std::string ansi = Utf8ToAnsi("{\"title\":\"周杰伦's 歌\"}");   // the phone's code-page bytes
    std::string big = "[\"" + std::string(60000, 'x') + "'\"]";
    // The quote in the phone key and the 60000-byte body with a quote would break if the values
    // were pasted into SQL text as they are, or cut at some length.
    PhoneCacheStore("book", "imei'1", ansi);
    PhoneCacheStore("photo", "imei'1", big);
    EXPECT_EQ(PhoneCacheLoad("book", "imei'1"), ansi);
    EXPECT_EQ(PhoneCacheLoad("photo", "imei'1"), big);
}

TEST_F(CacheTest, OnlyKnownTableNames) {
    for (const char* name : {"music; drop table ring", "Music", "", "sqlite_master"}) {
        try {
            PhoneCacheStore(name, "1", "x");
            ADD_FAILURE() << name;
        } catch (const CppSQLite3Exception& e) {
            EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Unknown phone cache table");
        }
    }
    // A null name is refused like an unknown one.
    EXPECT_THROW(PhoneCacheLoad(nullptr, "1"), CppSQLite3Exception);
    EXPECT_THROW(PhoneCacheCreateTable("evil"), CppSQLite3Exception);
    // None of the refused names made a table.
    EXPECT_EQ(Tables(), 9);
}
