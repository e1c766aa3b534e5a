/*
 * The exception, the result cursor and the database handle over SQLite's C interface. CppSQLite3DB
 * compiles each statement and binds SqlValues by position. It then either runs the statement
 * itself (execDML) or steps it once and hands it to a CppSQLite3Query, which owns and finalizes
 * it. Failures throw CppSQLite3Exception with SQLite's code and message, or CPPSQLITE_ERROR for
 * checks made here. Destructors and move assignment swallow what finalize or close throw.
 */
#include "CppSQLite3.h"
#include <windows.h>
#include <sqlite3.h>
#include <cstring>
#include "TextConvert.h"

// ---- CppSQLite3Exception ----

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* detail)
    : m_code(errorCode),
      m_message(sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(errorCode), errorCode,
                               detail ? detail : "")) {}

// Each copy gets its own sqlite3_mprintf string because every object frees its message in the
// destructor. Sharing the pointer would free it twice when a thrown exception is copied.
CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : m_code(other.m_code), m_message(other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr) {}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(m_message); }

const char* CppSQLite3Exception::errorCodeAsString(int code) {
    static const char* const names[] = {
        "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",   "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE"};
    // Codes 0 to 25 index the table directly. Other codes, such as extended result codes, fall to
    // the switch and read UNKNOWN_ERROR unless they are SQLITE_ROW, SQLITE_DONE or
    // CPPSQLITE_ERROR.
    if (code >= 0 && code < int(std::size(names))) return names[code];
    switch (code) {
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

namespace {

// sqlite3_errmsg is read at throw time, so it describes the connection's latest failure.
[[noreturn]] void ThrowError(sqlite3* db, int code) {
    throw CppSQLite3Exception(code, db ? sqlite3_errmsg(db) : "");
}

[[noreturn]] void ThrowOwn(const char* detail) { throw CppSQLite3Exception(CPPSQLITE_ERROR, detail); }

// Bind finalizes the statement before throwing, so a statement fresh from compile is not left
// behind. The count must match exactly: two "?" placeholders with three values throws.
void Bind(sqlite3* db, sqlite3_stmt* stmt, const SqlValues& values) {
    if (sqlite3_bind_parameter_count(stmt) != int(values.size())) {
        sqlite3_finalize(stmt);
        ThrowOwn("Number of values does not match the statement's parameters");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        int index = int(i) + 1;
        int rc;
        // SQLITE_TRANSIENT makes SQLite copy the text, so the values may go away before the step.
        // The explicit length keeps embedded NUL bytes.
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
    : m_db(db), m_stmt(stmt), m_eof(eof), m_cols(stmt ? sqlite3_column_count(stmt) : 0), m_own(ownStatement) {}

// The moved-from cursor is left empty and not owning, so its destructor finalizes nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_eof(other.m_eof), m_cols(other.m_cols), m_own(other.m_own) {
    other.m_stmt = nullptr;
    other.m_eof = true;
    other.m_cols = 0;
    other.m_own = false;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this == &other) return *this;
    // The statement held before is finalized first; its error is dropped because the operator is
    // noexcept.
    try {
        finalize();
    } catch (...) {
    }
    m_db = other.m_db;
    m_stmt = other.m_stmt;
    m_eof = other.m_eof;
    m_cols = other.m_cols;
    m_own = other.m_own;
    other.m_stmt = nullptr;
    other.m_eof = true;
    other.m_cols = 0;
    other.m_own = false;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::checkStatement() const {
    if (!m_stmt) ThrowOwn("Null Virtual Machine pointer");
}

bool CppSQLite3Query::eof() {
    checkStatement();
    return m_eof;
}

void CppSQLite3Query::nextRow() {
    checkStatement();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_eof = true;
    } else if (rc != SQLITE_ROW) {
        // On an error the statement is finalized and cleared, so the cursor reads as eof and later
        // calls throw the null-statement error.
        rc = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_eof = true;
        ThrowError(m_db, rc);
    }
}

int CppSQLite3Query::fieldDataType(int index) {
    checkStatement();
    // Valid indexes run from 0 to m_cols - 1.
    if (index < 0 || index >= m_cols) ThrowOwn("Invalid field index requested");
    return sqlite3_column_type(m_stmt, index);
}

int CppSQLite3Query::getIntField(int index, int nullValue) {
    // A NULL column gives the caller's default; any other value is converted by SQLite.
    if (fieldDataType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(m_stmt, index);
}

int64_t CppSQLite3Query::getInt64Field(int index, int64_t nullValue) {
    if (fieldDataType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(m_stmt, index);
}

std::string CppSQLite3Query::getStringField(int index, const char* nullValue) {
    if (fieldDataType(index) == SQLITE_NULL) return nullValue ? nullValue : "";
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    // sqlite3_column_bytes is asked after sqlite3_column_text, so the count is for the UTF-8 text
    // just fetched.
    return std::string(text ? text : "", size_t(sqlite3_column_bytes(m_stmt, index)));
}

int CppSQLite3Query::fieldIndex(const char* name) {
    checkStatement();
    if (name)
        for (int i = 0; i < m_cols; ++i) {
            const char* column = sqlite3_column_name(m_stmt, i);
            if (column && std::strcmp(column, name) == 0) return i;
        }
    // A null name or no matching column ends here; ThrowOwn never returns.
    ThrowOwn("Invalid field name requested");
}

const char* CppSQLite3Query::fieldValue(const char* name) {
    int index = fieldIndex(name);
    // The pointer belongs to the statement and is valid until the next step or finalize.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
}

void CppSQLite3Query::finalize() {
    // A cursor that does not own its statement only forgets it.
    if (m_stmt && m_own) {
        int rc = sqlite3_finalize(m_stmt);
        // The statement is cleared before the throw, so the destructor's later finalize does
        // nothing.
        m_stmt = nullptr;
        if (rc != SQLITE_OK) ThrowError(m_db, rc);
    }
    m_stmt = nullptr;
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
    // The narrow path is read in the code page the Windows file functions use. It goes to UTF-16,
    // then to UTF-8 for sqlite3_open_v2.
    UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    open(CodePageToWide(codePage, path ? path : ""));
}

void CppSQLite3DB::open(const std::wstring& path) {
    std::string utf8 = WideToUtf8(path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle; the message is copied into the exception before
        // that handle is closed.
        CppSQLite3Exception error(rc, db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw error;
    }
    // The timeout is set before the first statement, so the schema read also waits on locks.
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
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
    // m_db is set only on success, so a failed open leaves isOpen false.
    m_db = db;
}

void CppSQLite3DB::close() {
    if (!m_db) return;
    // When close fails, m_db stays set.
    if (sqlite3_close(m_db) != SQLITE_OK) ThrowOwn("Unable to close database");
    m_db = nullptr;
}

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
    // The value is kept, so a later open applies it.
    m_busyTimeoutMs = milliseconds;
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

void CppSQLite3DB::checkOpen() const {
    if (!m_db) ThrowOwn("Database not open");
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql) {
    checkOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) ThrowError(m_db, rc);
    return stmt;
}

int CppSQLite3DB::execDML(const char* sql, const SqlValues& values) {
    checkOpen();
    // Without values, sqlite3_exec runs every statement in the text. With values, only the first
    // statement is compiled.
    if (values.empty()) {
        // Several statements in one text (a schema) run in turn.
        char* detail = nullptr;
        int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &detail);
        if (rc != SQLITE_OK) {
            CppSQLite3Exception error(rc, detail ? detail : sqlite3_errmsg(m_db));
            sqlite3_free(detail);
            throw error;
        }
        return sqlite3_changes(m_db);
    }
    sqlite3_stmt* stmt = compile(sql);
    Bind(m_db, stmt, values);
    int rc = sqlite3_step(stmt);
    // SQLITE_ROW counts as success, so a statement that yields rows runs only up to its first row.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
    int finalized = sqlite3_finalize(stmt);
    if (rc == SQLITE_OK) rc = finalized;
    // When both the step and finalize failed, finalize's code is thrown.
    if (rc != SQLITE_OK) ThrowError(m_db, finalized != SQLITE_OK ? finalized : rc);
    return sqlite3_changes(m_db);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql, const SqlValues& values) {
    sqlite3_stmt* stmt = compile(sql);
    Bind(m_db, stmt, values);
    int rc = sqlite3_step(stmt);
    // The cursor takes ownership of the statement, positioned on its first row or at eof.
    if (rc == SQLITE_DONE) return CppSQLite3Query(m_db, stmt, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(m_db, stmt, false);
    rc = sqlite3_finalize(stmt);
    ThrowError(m_db, rc);
}

int CppSQLite3DB::execScalar(const char* sql, const SqlValues& values, int nullValue) {
    CppSQLite3Query query = execQuery(sql, values);
    // An empty result throws. nullValue serves only when the first row's first column is NULL, as
    // with max() over an empty table.
    if (query.eof() || query.numFields() < 1) ThrowOwn("Invalid scalar query");
    int value = query.getIntField(0, nullValue);
    query.finalize();
    return value;
}

bool CppSQLite3DB::tableExists(const char* table) {
    // A null name becomes empty text, which matches no table.
    return execScalar("select count(*) from sqlite_master where type='table' and name=?;",
                      {std::string(table ? table : "")}) > 0;
}

void CppSQLite3DB::rollback() noexcept {
    // This rolls back only inside a transaction (autocommit off). Its result is ignored because it
    // runs from transaction()'s catch before the rethrow.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "rollback transaction;", nullptr, nullptr, nullptr);
}
