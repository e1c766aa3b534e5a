#include "PhoneCache.h"
#include <cstring>

CppSQLite3DB PhoneCacheDb;
CriticalSection PhoneCacheLock;
const char* const PhoneCacheTableNames[9] = {
    "music", "ring", "video", "book", "photo", "other", "installed", "updateApp", "mannerApp"};

namespace {

// Table names go into the statement text, so only the fixed ones pass.
std::string KnownTable(const char* name) {
    if (name)
        for (const char* known : PhoneCacheTableNames)
            if (std::strcmp(known, name) == 0) return known;
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unknown phone cache table");
}

} // namespace

void PhoneCacheOpen(const std::wstring& path) {
    LockGuard lock(PhoneCacheLock);
    PhoneCacheDb.close();
    PhoneCacheDb.open(path);
}

// Whole under the lock: no one finds the file open with a table still missing.
void PhoneCacheInit(const std::wstring& path) {
    LockGuard lock(PhoneCacheLock);
    PhoneCacheOpen(path);
    for (const char* name : PhoneCacheTableNames) PhoneCacheCreateTable(name);
}

void PhoneCacheCreateTable(const char* name) {
    std::string table = KnownTable(name);
    LockGuard lock(PhoneCacheLock);
    if (PhoneCacheDb.tableExists(table.c_str())) return;
    std::string sql = "CREATE TABLE " + table +
                      "(imei varchar(50) NOT NULL PRIMARY KEY, \t\t\tjsonStr varchar[50000]);";
    PhoneCacheDb.transaction([&] { PhoneCacheDb.execDML(sql.c_str()); });
}

// The old row goes and the new one comes in one transaction, so a failed
// insert keeps the phone's previous list.
void PhoneCacheStore(const char* name, const std::string& imei, const std::string& json) {
    std::string table = KnownTable(name);
    LockGuard lock(PhoneCacheLock);
    PhoneCacheDb.transaction([&] {
        std::string count = "SELECT COUNT(imei) FROM " + table + " WHERE imei=?;";
        if (PhoneCacheDb.execScalar(count.c_str(), {imei}, 0) != 0) {
            std::string remove = "DELETE FROM " + table + " WHERE imei=?;";
            PhoneCacheDb.execDML(remove.c_str(), {imei});
        }
        std::string insert = "INSERT INTO " + table + " VALUES(?, ?);";
        PhoneCacheDb.execDML(insert.c_str(), {imei, json});
    });
}

std::string PhoneCacheLoad(const char* name, const std::string& imei) {
    std::string table = KnownTable(name);
    LockGuard lock(PhoneCacheLock);
    std::string select = "SELECT * FROM " + table + " WHERE imei=?;";
    CppSQLite3Query query = PhoneCacheDb.execQuery(select.c_str(), {imei});
    if (query.eof()) return {};
    return query.getStringField(query.fieldIndex("jsonStr"), "");
}
