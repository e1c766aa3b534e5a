#include "CppSQLite3.h"
#include <windows.h>
#include <sqlite3.h>
#include <cstring>
#include "TextConvert.h"

// ---- CppSQLite3Exception ----

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* detail)
    : code_(errorCode),
      message_(sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(errorCode), errorCode,
                               detail ? detail : "")) {}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : code_(other.code_), message_(other.message_ ? sqlite3_mprintf("%s", other.message_) : nullptr) {}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(message_); }

const char* CppSQLite3Exception::errorCodeAsString(int code) {
    static const char* const names[] = {
        "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",   "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE"};
    if (code >= 0 && code < int(std::size(names))) return names[code];
    switch (code) {
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

namespace {

[[noreturn]] void ThrowError(sqlite3* db, int code) {
    throw CppSQLite3Exception(code, db ? sqlite3_errmsg(db) : "");
}

[[noreturn]] void ThrowOwn(const char* detail) { throw CppSQLite3Exception(CPPSQLITE_ERROR, detail); }

void Bind(sqlite3* db, sqlite3_stmt* stmt, const SqlValues& values) {
    if (sqlite3_bind_parameter_count(stmt) != int(values.size())) {
        sqlite3_finalize(stmt);
        ThrowOwn("Number of values does not match the statement's parameters");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        int index = int(i) + 1;
        int rc;
        if (auto* text = std::get_if<std::string>(&values[i]))
            rc = sqlite3_bind_text(stmt, index, text->data(), int(text->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_int64(stmt, index, std::get<int64_t>(values[i]));
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            ThrowError(db, rc);
        }
    }
}

} // namespace

// ---- CppSQLite3Query ----

CppSQLite3Query::CppSQLite3Query() = default;

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement)
    : db_(db), stmt_(stmt), eof_(eof), cols_(stmt ? sqlite3_column_count(stmt) : 0), own_(ownStatement) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), eof_(other.eof_), cols_(other.cols_), own_(other.own_) {
    other.stmt_ = nullptr;
    other.eof_ = true;
    other.cols_ = 0;
    other.own_ = false;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this == &other) return *this;
    try {
        finalize();
    } catch (...) {
    }
    db_ = other.db_;
    stmt_ = other.stmt_;
    eof_ = other.eof_;
    cols_ = other.cols_;
    own_ = other.own_;
    other.stmt_ = nullptr;
    other.eof_ = true;
    other.cols_ = 0;
    other.own_ = false;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::checkStatement() const {
    if (!stmt_) ThrowOwn("Null Virtual Machine pointer");
}

bool CppSQLite3Query::eof() {
    checkStatement();
    return eof_;
}

void CppSQLite3Query::nextRow() {
    checkStatement();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc != SQLITE_ROW) {
        rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        eof_ = true;
        ThrowError(db_, rc);
    }
}

int CppSQLite3Query::fieldDataType(int index) {
    checkStatement();
    if (index < 0 || index >= cols_) ThrowOwn("Invalid field index requested");
    return sqlite3_column_type(stmt_, index);
}

int CppSQLite3Query::getIntField(int index, int nullValue) {
    if (fieldDataType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(stmt_, index);
}

int64_t CppSQLite3Query::getInt64Field(int index, int64_t nullValue) {
    if (fieldDataType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(stmt_, index);
}

std::string CppSQLite3Query::getStringField(int index, const char* nullValue) {
    if (fieldDataType(index) == SQLITE_NULL) return nullValue ? nullValue : "";
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return std::string(text ? text : "", size_t(sqlite3_column_bytes(stmt_, index)));
}

int CppSQLite3Query::fieldIndex(const char* name) {
    checkStatement();
    if (name)
        for (int i = 0; i < cols_; ++i) {
            const char* column = sqlite3_column_name(stmt_, i);
            if (column && std::strcmp(column, name) == 0) return i;
        }
    ThrowOwn("Invalid field name requested");
}

const char* CppSQLite3Query::fieldValue(const char* name) {
    int index = fieldIndex(name);
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
}

void CppSQLite3Query::finalize() {
    if (stmt_ && own_) {
        int rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        if (rc != SQLITE_OK) ThrowError(db_, rc);
    }
    stmt_ = nullptr;
}

// ---- CppSQLite3DB ----

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
    try {
        close();
    } catch (...) {
    }
}

void CppSQLite3DB::open(const char* path) {
    UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    open(CodePageToWide(codePage, path ? path : ""));
}

void CppSQLite3DB::open(const std::wstring& path) {
    std::string utf8 = WideToUtf8(path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        CppSQLite3Exception error(rc, db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw error;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs_);
    // Read the schema now, so that a file that is not a database (or cannot
    // be read) is reported by open itself rather than by a later statement.
    char* detail = nullptr;
    rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, &detail);
    if (rc != SQLITE_OK) {
        CppSQLite3Exception error(rc, detail ? detail : sqlite3_errmsg(db));
        sqlite3_free(detail);
        sqlite3_close(db);
        throw error;
    }
    db_ = db;
}

void CppSQLite3DB::close() {
    if (!db_) return;
    if (sqlite3_close(db_) != SQLITE_OK) ThrowOwn("Unable to close database");
    db_ = nullptr;
}

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

void CppSQLite3DB::checkOpen() const {
    if (!db_) ThrowOwn("Database not open");
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql) {
    checkOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) ThrowError(db_, rc);
    return stmt;
}

int CppSQLite3DB::execDML(const char* sql, const SqlValues& values) {
    checkOpen();
    if (values.empty()) {
        // Several statements in one text (a schema) run in turn.
        char* detail = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &detail);
        if (rc != SQLITE_OK) {
            CppSQLite3Exception error(rc, detail ? detail : sqlite3_errmsg(db_));
            sqlite3_free(detail);
            throw error;
        }
        return sqlite3_changes(db_);
    }
    sqlite3_stmt* stmt = compile(sql);
    Bind(db_, stmt, values);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
    int finalized = sqlite3_finalize(stmt);
    if (rc == SQLITE_OK) rc = finalized;
    if (rc != SQLITE_OK) ThrowError(db_, finalized != SQLITE_OK ? finalized : rc);
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql, const SqlValues& values) {
    sqlite3_stmt* stmt = compile(sql);
    Bind(db_, stmt, values);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt, false);
    rc = sqlite3_finalize(stmt);
    ThrowError(db_, rc);
}

int CppSQLite3DB::execScalar(const char* sql, const SqlValues& values, int nullValue) {
    CppSQLite3Query query = execQuery(sql, values);
    if (query.eof() || query.numFields() < 1) ThrowOwn("Invalid scalar query");
    int value = query.getIntField(0, nullValue);
    query.finalize();
    return value;
}

bool CppSQLite3DB::tableExists(const char* table) {
    return execScalar("select count(*) from sqlite_master where type='table' and name=?;",
                      {std::string(table ? table : "")}) > 0;
}

void CppSQLite3DB::rollback() noexcept {
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "rollback transaction;", nullptr, nullptr, nullptr);
}
