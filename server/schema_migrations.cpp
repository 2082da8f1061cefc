/*
 * Holds the database layout as a constant table of nine numbered steps, with three functions that
 * read it; no SQL runs here. Each row gives a version, a short description, the SQLite text and
 * the PostgreSQL text. Steps 2 to 7 also name the table and column they add, while 1, 8 and 9 name
 * none and rely on IF NOT EXISTS in both texts. Row order matters: step 1 creates the tables that
 * later steps alter, and step 8 indexes the event_id column that step 2 adds. A new step goes at
 * the end, because the last row is read as the newest version.
 */
#include "server/schema_migrations.h"

namespace qb::server {

namespace {

// Append only: a step that shipped is never edited, since databases already hold it. Its texts
// are fixed SQL, run whole inside the step's transaction.
const Migration kMigrations[] = {
    {1, "accounts, tokens, cloud values, backend players, statistics, consents, analytics events",
     R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    player_id TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS identities (
    provider TEXT NOT NULL,
    subject TEXT NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    linked_at INTEGER NOT NULL,
    PRIMARY KEY (provider, subject),
    UNIQUE (account_id, provider)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tokens (
    hash BLOB PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens(account_id, kind);
CREATE INDEX IF NOT EXISTS tokens_by_expiry ON tokens(expires_at);
CREATE TABLE IF NOT EXISTS used_id_tokens (
    token_id TEXT PRIMARY KEY,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS cloud_items (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, key)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS backend_players (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    backend_id TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS statistics (
    account_id INTEGER NOT NULL REFERENCES backend_players(account_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY (account_id, name)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS consents (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    granted_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, name)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS analytics_events (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    received_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_account ON analytics_events(account_id);
)sql",
     R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id BIGSERIAL PRIMARY KEY,
    player_id TEXT NOT NULL UNIQUE,
    created_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS identities (
    provider TEXT NOT NULL,
    subject TEXT NOT NULL,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    linked_at BIGINT NOT NULL,
    PRIMARY KEY (provider, subject),
    UNIQUE (account_id, provider)
);
CREATE TABLE IF NOT EXISTS tokens (
    hash BYTEA PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind INTEGER NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens(account_id, kind);
CREATE INDEX IF NOT EXISTS tokens_by_expiry ON tokens(expires_at);
CREATE TABLE IF NOT EXISTS used_id_tokens (
    token_id TEXT PRIMARY KEY,
    expires_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS cloud_items (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (account_id, key)
);
CREATE TABLE IF NOT EXISTS backend_players (
    account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    backend_id TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL
);
CREATE SEQUENCE IF NOT EXISTS statistic_versions;
CREATE TABLE IF NOT EXISTS statistics (
    account_id BIGINT NOT NULL REFERENCES backend_players(account_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    value BIGINT NOT NULL,
    version BIGINT NOT NULL,
    PRIMARY KEY (account_id, name)
);
CREATE TABLE IF NOT EXISTS consents (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    granted_at BIGINT NOT NULL,
    PRIMARY KEY (account_id, name)
);
CREATE TABLE IF NOT EXISTS analytics_events (
    id BIGSERIAL PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    received_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_account ON analytics_events(account_id);
)sql"},
    {2, "analytics events carry the client's id", "ALTER TABLE analytics_events ADD COLUMN event_id TEXT",
     "ALTER TABLE analytics_events ADD COLUMN IF NOT EXISTS event_id TEXT", "analytics_events", "event_id"},
    {3, "statistics remember when they were written",
     "ALTER TABLE statistics ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0",
     "ALTER TABLE statistics ADD COLUMN IF NOT EXISTS updated_at BIGINT NOT NULL DEFAULT 0", "statistics",
     "updated_at"},
    // Rows from before checksums have none (NULL) and get one on their next write.
    {4, "cloud values carry a checksum", "ALTER TABLE cloud_items ADD COLUMN checksum TEXT",
     "ALTER TABLE cloud_items ADD COLUMN IF NOT EXISTS checksum TEXT", "cloud_items", "checksum"},
    {5, "statistics carry a checksum", "ALTER TABLE statistics ADD COLUMN checksum TEXT",
     "ALTER TABLE statistics ADD COLUMN IF NOT EXISTS checksum TEXT", "statistics", "checksum"},
    {6, "backend players carry a checksum", "ALTER TABLE backend_players ADD COLUMN checksum TEXT",
     "ALTER TABLE backend_players ADD COLUMN IF NOT EXISTS checksum TEXT", "backend_players", "checksum"},
    {7, "analytics events carry the time they happened on the device",
     "ALTER TABLE analytics_events ADD COLUMN occurred_at INTEGER",
     "ALTER TABLE analytics_events ADD COLUMN IF NOT EXISTS occurred_at BIGINT", "analytics_events",
     "occurred_at"},
    // Unique per account; events without an id (NULL) never collide.
    {8, "an event id is stored once per account",
     "CREATE UNIQUE INDEX IF NOT EXISTS events_by_client_id ON analytics_events(account_id, event_id)",
     "CREATE UNIQUE INDEX IF NOT EXISTS events_by_client_id ON analytics_events(account_id, event_id)"},
    // An account from before the counters has them counted from its rows on its first write.
    {9, "per-account usage counters for the quotas",
     R"sql(
CREATE TABLE IF NOT EXISTS account_usage (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    cloud_rows INTEGER NOT NULL,
    cloud_bytes INTEGER NOT NULL,
    statistics INTEGER NOT NULL,
    events INTEGER NOT NULL,
    event_bytes INTEGER NOT NULL,
    event_day INTEGER NOT NULL,
    day_event_bytes INTEGER NOT NULL
);
)sql",
     R"sql(
CREATE TABLE IF NOT EXISTS account_usage (
    account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    cloud_rows BIGINT NOT NULL,
    cloud_bytes BIGINT NOT NULL,
    statistics BIGINT NOT NULL,
    events BIGINT NOT NULL,
    event_bytes BIGINT NOT NULL,
    event_day BIGINT NOT NULL,
    day_event_bytes BIGINT NOT NULL
);
)sql"},
};

}  // namespace

// The span is a view of the static table, its length taken from the array type, so nothing is
// copied and a caller may hold it for as long as the program runs. The rows are plain numbers and
// pointers to string literals, fixed before any code runs, so this can be called from another
// file's static initializer too. Rows come in ascending version order with no gaps, version 1 at
// index 0 and version 9 at index 8. Walk them front to back: run before step 2, step 8 would fail
// on a missing event_id column.
std::span<const Migration> SchemaMigrations() {
    return kMigrations;
}

// Reads the version of the last row instead of searching for the highest: with nine rows the index
// is 9 - 1 = 8, which holds version 9. That is right only while the table stays sorted; a step 10
// placed above step 9 would leave the answer at 9, and the refusal text below would quote 9 as
// well. The subtraction cannot wrap below zero, since the array has at least one row.
int LatestSchemaVersion() {
    return kMigrations[std::size(kMigrations) - 1].version;
}

// Only builds the text: it neither compares versions nor throws, so the caller must already know
// that the version is above the latest one. For 12 the message reads "has schema version 12, newer
// than this server's 9", but for 9 it would just as readily say that 9 is newer than 9. The
// closing "Nothing was changed" is fixed wording, true only if the caller refuses before it writes
// to the database. The version is 64 bits wide, so a stored number too large for an int is still
// printed in full.
std::string NewerSchemaMessage(const std::string& what, int64_t version) {
    return what + " has schema version " + std::to_string(version) + ", newer than this server's " +
           std::to_string(LatestSchemaVersion()) +
           ": a newer server wrote it; run that server (or a newer one), or restore a backup made for this "
           "one. Nothing was changed";
}

}  // namespace qb::server
