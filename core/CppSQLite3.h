#pragma once
// Thin object layer over SQLite: a database handle, a result cursor and the
// exception every failure throws. Values are always bound, never pasted.
#include <cstdint>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Errors found by this layer itself rather than by SQLite.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // detail may be null; the message reads "<code name>[<code>]: <detail>".
    CppSQLite3Exception(int errorCode, const char* detail);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = delete;
    virtual ~CppSQLite3Exception();

    int errorCode() const { return m_code; }
    const char* errorMessage() const { return m_message ? m_message : ""; }
    static const char* errorCodeAsString(int code);

private:
    int m_code;
    char* m_message;   // from sqlite3_mprintf
};

// One value bound to a "?" placeholder: UTF-8 text or a 64-bit integer.
using SqlValue = std::variant<std::string, int64_t>;
using SqlValues = std::vector<SqlValue>;

class CppSQLite3Query {
public:
    CppSQLite3Query();
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement = true);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    bool eof();
    void nextRow();
    int numFields() const { return m_cols; }
    int getIntField(int index, int nullValue = 0);
    int64_t getInt64Field(int index, int64_t nullValue = 0);
    std::string getStringField(int index, const char* nullValue = "");
    const char* fieldValue(const char* name);   // null for a NULL column
    int fieldIndex(const char* name);
    int fieldDataType(int index);
    void finalize();

private:
    void checkStatement() const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_eof = true;
    int m_cols = 0;
    bool m_own = false;
};

class CppSQLite3DB {
public:
    CppSQLite3DB();
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Path in the process's file code page; created when missing.
    void open(const char* path);
    void open(const std::wstring& path);
    bool isOpen() const { return m_db != nullptr; }
    void close();
    // How long a statement waits for another connection's lock (60000 ms).
    void setBusyTimeout(int milliseconds);

    int execDML(const char* sql, const SqlValues& values = {});
    CppSQLite3Query execQuery(const char* sql, const SqlValues& values = {});
    int execScalar(const char* sql, const SqlValues& values = {}, int nullValue = 0);
    bool tableExists(const char* table);

    // Runs fn between "begin transaction;" and "commit transaction;"; rolls
    // back and rethrows when anything inside fails, so the connection is
    // never left inside an open transaction.
    template <class Fn> auto transaction(Fn&& fn) {
        execDML("begin transaction;");
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                execDML("commit transaction;");
            } else {
                auto result = fn();
                execDML("commit transaction;");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    sqlite3* handle() const { return m_db; }

private:
    sqlite3_stmt* compile(const char* sql);
    void checkOpen() const;
    void rollback() noexcept;
    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 60000;
};
