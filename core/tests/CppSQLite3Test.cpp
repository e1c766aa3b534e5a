/*
 * Tests the CppSQLite3 wrapper against real database files in a scratch folder. Every failure
 * surfaces as a CppSQLite3Exception whose text, as ErrorOf returns it, reads NAME[code]: message.
 * Values travel as bound parameter lists and never as SQL text. A query handle can be moved, and a
 * transaction rolls back when its body throws. Bad, read-only and locked files each give a
 * specific SQLite error and keep their bytes.
 */
#include <gtest/gtest.h>
#include <string>
#include "CppSQLite3.h"
#include "TestFiles.h"
#include "SqlErrors.h"
#include "TextConvert.h"

namespace {

// Each test gets a fresh folder with test.db open and table t created; db is declared after
// folder, so it is destroyed first and closes the file while the folder still exists.
struct SqliteTest : ::testing::Test {
    ScratchFolder folder;
    CppSQLite3DB db;
    void SetUp() override {
        db.open(folder / L"test.db");
        db.execDML("create table t(id integer primary key, name text, size integer);");
    }
};

} // namespace

TEST(CppSQLite3Exception, MessageAndCodeNames) {
    CppSQLite3Exception e(CPPSQLITE_ERROR, "Database not open");
    EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    CppSQLite3Exception copy(e);
    EXPECT_STREQ(copy.errorMessage(), e.errorMessage());
    // The copy holds its own message buffer: the text is equal but the pointer differs.
    EXPECT_NE(copy.errorMessage(), e.errorMessage());
    // A null message leaves only the prefix, and code 5 is named SQLITE_BUSY.
    EXPECT_STREQ(CppSQLite3Exception(5, nullptr).errorMessage(), "SQLITE_BUSY[5]: ");
    struct Case { int code; const char* name; };
    // Codes without a name, such as 26 and -1, map to UNKNOWN_ERROR; 100 and 101, the step results
    // for a row and for done, keep their names.
    for (auto c : {Case{0, "SQLITE_OK"}, Case{25, "SQLITE_RANGE"}, Case{26, "UNKNOWN_ERROR"},
                   Case{100, "SQLITE_ROW"}, Case{101, "SQLITE_DONE"}, Case{-1, "UNKNOWN_ERROR"}})
        EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(c.code), c.name) << c.code;
}

TEST(CppSQLite3DB, ClosedHandleThrows) {
    CppSQLite3DB db;
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(ErrorOf([&] { db.execDML("select 1;"); }), "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_EQ(ErrorOf([&] { db.execQuery("select 1;"); }), "CPPSQLITE_ERROR[1000]: Database not open");
    db.close();   // closing a closed handle is harmless
}

TEST(CppSQLite3DB, OpensNonAsciiPathAndCreatesTheFile) {
    ScratchFolder folder;
    std::wstring path = folder / L"下载记录.db";
    CppSQLite3DB db;
    // The narrow overload gets the path as WideToAnsi converts it, and the file must still appear
    // under its wide name.
    EXPECT_EQ(ErrorOf([&] { db.open(WideToAnsi(path).c_str()); }), "no exception");
    ASSERT_TRUE(db.isOpen());
    db.execDML("create table x(a);");
    db.close();
    EXPECT_TRUE(FileExists(path));
}

TEST_F(SqliteTest, ValuesAreBoundNotPasted) {
    // The name holds a quote, a semicolon and a comment marker that would break a pasted
    // statement; bound, it comes back unchanged. The size lies beyond 32 bits, so it checks 64-bit
    // binding.
    std::string name = "it's; drop table t; --";
    int64_t big = 5'000'000'000LL;
    EXPECT_EQ(db.execDML("insert into t(name, size) values(?, ?);", {name, big}), 1);
    CppSQLite3Query q = db.execQuery("select name, size from t where name=?;", {name});
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getStringField(0), name);
    EXPECT_EQ(q.getInt64Field(1), big);
    EXPECT_STREQ(q.fieldValue("name"), name.c_str());
    EXPECT_TRUE(db.tableExists("t"));
    // The table name is bound as well, so the quoted condition matches no table rather than every
    // one.
    EXPECT_FALSE(db.tableExists("t' or '1'='1"));
    // Two values for one placeholder are refused before anything runs.
    EXPECT_EQ(ErrorOf([&] { db.execDML("insert into t(name) values(?);", {name, big}); }),
              "CPPSQLITE_ERROR[1000]: Number of values does not match the statement's parameters");
}

TEST_F(SqliteTest, QueriesAndScalars) {
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 0);
    // An empty result has no scalar and throws, while count(*) always yields one row.
    EXPECT_EQ(ErrorOf([&] { db.execScalar("select id from t;"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
    EXPECT_TRUE(db.execQuery("select * from t where id=?;", {int64_t(4)}).eof());

    db.execDML("insert into t(name, size) values(NULL, NULL), ('b', 2);");
    // A NULL in the single column gives back the supplied default, -7.
    EXPECT_EQ(db.execScalar("select size from t where id=1;", {}, -7), -7);
    CppSQLite3Query q = db.execQuery("select name, size from t order by id;");
    // The first row holds only NULLs: the typed getters return their defaults and fieldValue
    // returns null.
    EXPECT_EQ(q.getStringField(0, "none"), "none");
    EXPECT_EQ(q.getIntField(1, 42), 42);
    EXPECT_EQ(q.fieldValue("name"), nullptr);
    EXPECT_EQ(q.fieldIndex("size"), 1);
    // Field names match case-sensitively, and index 2 lies past the two selected columns.
    EXPECT_EQ(ErrorOf([&] { q.fieldIndex("Size"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(ErrorOf([&] { q.getIntField(2); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    q.nextRow();
    EXPECT_EQ(q.getStringField(0), "b");
    q.nextRow();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(ErrorOf([&] { db.execQuery("select x from nowhere;"); }),
              "SQLITE_ERROR[1]: no such table: nowhere");
}

TEST_F(SqliteTest, MovedQueryLeavesTheSourceEmpty) {
    db.execDML("insert into t(name) values('a');");
    CppSQLite3Query source = db.execQuery("select name from t;");
    CppSQLite3Query target;
    target = std::move(source);
    EXPECT_EQ(target.getStringField(0), "a");
    // The moved-from query has no statement left, so any call on it throws.
    EXPECT_EQ(ErrorOf([&] { source.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    target.finalize();
    target.finalize();   // finalizing twice is harmless
    db.close();          // every statement is gone, so close succeeds
    EXPECT_FALSE(db.isOpen());
}

TEST_F(SqliteTest, FailedTransactionRollsBack) {
    db.execDML("create table u(id integer primary key);");
    db.execDML("insert into u values(1);");
    // The insert into t succeeds, then the duplicate key in u throws, and that earlier insert is
    // undone with it.
    EXPECT_THROW(db.transaction([&] {
        db.execDML("insert into t(name) values('lost');");
        db.execDML("insert into u values(1);");   // constraint violation
    }), CppSQLite3Exception);
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 0);
    // The connection is not left inside a transaction: a new one starts.
    db.transaction([&] { db.execDML("insert into t(name) values('kept');"); });
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 1);
    // transaction hands back whatever its body returns.
    int value = db.transaction([&] { return db.execScalar("select count(*) from u;"); });
    EXPECT_EQ(value, 1);
}

TEST(CppSQLite3DB, BadFilesGiveClearErrorsAndKeepTheirBytes) {
    ScratchFolder folder;
    CppSQLite3DB db;
    // Not a database: reported by open itself, and the file is left alone.
    std::wstring junk = folder / L"junk.db";
    // 4096 bytes of 'x' carry no SQLite header.
    std::string bytes(4096, 'x');
    ASSERT_TRUE(WriteBytes(junk, bytes));
    EXPECT_EQ(ErrorOf([&] { db.open(junk); }), "UNKNOWN_ERROR[26]: file is not a database");
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(GetFileLength(junk), 4096);

    // A folder that does not exist.
    std::string missing = ErrorOf([&] { db.open(folder / L"no\\such\\folder.db"); });
    // Only the prefix is checked, since the message after it can vary.
    EXPECT_EQ(missing.rfind("SQLITE_CANTOPEN[14]: ", 0), 0u) << missing;
    EXPECT_FALSE(db.isOpen());

    // A file we may only read (here: another handle denies writing): reads
    // work, writes are refused, nothing is lost.
    std::wstring readOnly = folder / L"ro.db";
    {
        CppSQLite3DB writer;
        writer.open(readOnly);
        writer.execDML("create table t(a); insert into t values(1);");
    }
    HANDLE denyWrite = CreateFileW(readOnly.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(denyWrite, INVALID_HANDLE_VALUE);
    db.open(readOnly);
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 1);
    // The write is refused inside the transaction and the count stays 1.
    EXPECT_EQ(ErrorOf([&] { db.transaction([&] { db.execDML("insert into t values(2);"); }); }),
              "SQLITE_READONLY[8]: attempt to write a readonly database");
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 1);
    db.close();
    CloseHandle(denyWrite);
}

TEST(CppSQLite3DB, LockedByAnotherConnection) {
    ScratchFolder folder;
    std::wstring path = folder / L"locked.db";
    CppSQLite3DB holder, db;
    holder.open(path);
    holder.execDML("create table t(a); insert into t values(1);");
    db.open(path);
    // db waits up to 200 ms for holder's exclusive lock, then fails with BUSY; after the commit
    // the retry goes through, leaving rows 1 and 3.
    db.setBusyTimeout(200);
    holder.execDML("begin exclusive transaction;");
    EXPECT_EQ(ErrorOf([&] { db.transaction([&] { db.execDML("insert into t values(2);"); }); }),
              "SQLITE_BUSY[5]: database is locked");
    holder.execDML("commit transaction;");
    db.transaction([&] { db.execDML("insert into t values(3);"); });
    EXPECT_EQ(db.execScalar("select count(*) from t;"), 2);
}
