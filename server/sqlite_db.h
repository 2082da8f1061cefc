// Thin RAII layer over the SQLite C API. Every statement goes through Prepare(), which caches the
// compiled statement per connection, so no SQL text is ever assembled from request data.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qb::server {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write refused because a unique key is already taken (such as a freshly drawn public id that
// happens to exist). Callers may retry with another value; any other StorageError is a real fault.
class StorageConflict : public StorageError {
public:
    using StorageError::StorageError;
};

// A write refused because the row it belongs to is gone: the account was deleted while the
// request was on its way. Not a fault of the storage.
class StorageGone : public StorageError {
public:
    using StorageError::StorageError;
};

class SqliteConnection;

// A bound, executing statement. Resets and clears its bindings when it goes away so the cached
// statement can be reused by the next caller on the same connection.
class Statement {
public:
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }
    ~Statement();

    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);

    // Steps once; true while a row is available.
    bool Step();
    // Steps to completion, for statements that return no rows.
    void Run();

    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const;
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* stmt_;
    sqlite3* db_;
};

class SqliteConnection {
public:
    SqliteConnection(const std::string& path, bool full_sync);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    Statement Prepare(const char* sql);
    // Only for fixed schema and transaction-control text, never for anything built at run time.
    void Exec(const char* sql);
    int Changes() const { return sqlite3_changes(db_); }
    int64_t LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace qb::server
