// The database's layout as one numbered list of steps, each with its SQLite and its PostgreSQL
// text. A store records every step it applied in its `schema_version` table, applies the missing
// ones at open (each in a transaction of its own) and refuses a database that holds a step it does
// not know: a newer server wrote it, and this one would misread it. See server/README.md for how
// to add a step.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "server/sqlite_db.h"  // StorageError

namespace qb::server {

// The database holds schema steps this server does not know. Nothing was changed.
class SchemaTooNew : public StorageError {
public:
    using StorageError::StorageError;
};

struct Migration {
    int version = 0;  // 1, 2, 3, ... in order, never reused or renumbered
    const char* name = "";
    const char* sqlite = "";
    const char* postgres = "";
    // The column a step adds, for databases made before the version table: those already hold
    // every step they were upgraded through, and SQLite has no ADD COLUMN IF NOT EXISTS, so a
    // step whose column is there is recorded without running. PostgreSQL's text says IF NOT
    // EXISTS itself.
    const char* table = nullptr;
    const char* column = nullptr;
};

std::span<const Migration> SchemaMigrations();
int LatestSchemaVersion();

// The refusal of a database with steps this server does not know; `what` names the database.
std::string NewerSchemaMessage(const std::string& what, int64_t version);

}  // namespace qb::server
