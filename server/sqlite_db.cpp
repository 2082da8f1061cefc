/*
 * Turns SQLite handles into scoped objects and SQLite result codes into exceptions. A connection
 * compiles a statement on first use, keeps it in a cache it owns, and lends it out as a Statement
 * that is bound, stepped, read and then reset for its next use. Failures while preparing, binding
 * or stepping pass through one function that picks the exception type, while Exec() skips the
 * cache and throws plain StorageError.
 */
#include "server/sqlite_db.h"

namespace qb::server {

namespace {

[[noreturn]] void Fail(sqlite3* db, const char* what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection");
    // The extended code is needed: the primary code is SQLITE_CONSTRAINT for foreign keys and
    // unique keys alike.
    int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    if (code == SQLITE_CONSTRAINT_FOREIGNKEY) throw StorageGone(message);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw StorageConflict(message);
    throw StorageError(message);
}

}  // namespace

Statement::~Statement() {
    // Null after a move, so only the last owner resets the shared statement.
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Statement& Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before Step() runs.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "step");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::string Statement::Text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // NULL reads as an empty string; IsNull() tells the two apart.
    if (!p) return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

SqliteConnection::SqliteConnection(const std::string& path, bool full_sync) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        // FULL makes every acknowledged commit survive a power cut; the writer batches commits so
        // the fsync cost is shared by all requests waiting in the same batch.
        Exec(full_sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        // A per-connection setting: the schema's cascades and StorageGone both depend on it.
        Exec("PRAGMA foreign_keys=ON");
    } catch (const StorageError&) {
        // A file that is not a database fails here; the destructor will not run for it.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    // Finalize first, because sqlite3_close refuses a connection that still has statements.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Statement SqliteConnection::Prepare(const char* sql) {
    // The key is the pointer, not the text, so pass string literals: a reused buffer holding new
    // SQL would get the old statement. Two live Statements from one literal would share bindings
    // and position.
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            Fail(db_, "prepare");
        it = cache_.emplace(sql, stmt).first;
    }
    return Statement(it->second, db_);
}

void SqliteConnection::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw StorageError(std::string("exec: ") + msg);
    }
}

}  // namespace qb::server
