#include "server/postgres_storage.h"

#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

#include <ctime>
#include <limits>
#include <type_traits>

#include "server/schema_migrations.h"

namespace qb::server {

namespace {

// Orderings use the C collation so they match SQLite's byte order whatever locale the cluster has.
const std::pair<const char*, const char*> kStatements[] = {
    {"create_account", "INSERT INTO accounts (player_id, created_at) VALUES ($1, $2) RETURNING id"},
    {"identity_owner", "SELECT account_id FROM identities WHERE provider = $1 AND subject = $2"},
    // DO NOTHING on either unique key: a concurrent link of the same identity, or of another
    // identity of the same provider to this account, is told apart by the caller afterwards.
    {"insert_identity",
     "INSERT INTO identities (provider, subject, account_id, linked_at) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT DO NOTHING RETURNING account_id"},
    {"get_account", "SELECT player_id, created_at FROM accounts WHERE id = $1"},
    {"account_identities",
     "SELECT provider, subject, linked_at FROM identities WHERE account_id = $1 "
     "ORDER BY linked_at, provider COLLATE \"C\""},
    {"account_by_player", "SELECT id FROM accounts WHERE player_id = $1"},
    // Keeps the account from being deleted until this transaction ends.
    {"lock_account", "SELECT 1 FROM accounts WHERE id = $1 FOR KEY SHARE"},
    {"provider_taken", "SELECT 1 FROM identities WHERE account_id = $1 AND provider = $2"},
    {"unlink", "DELETE FROM identities WHERE account_id = $1 AND provider = $2"},
    {"delete_account", "DELETE FROM accounts WHERE id = $1"},
    {"put_token", "INSERT INTO tokens (hash, account_id, kind, expires_at) VALUES ($1, $2, $3, $4)"},
    {"find_token", "SELECT account_id, kind, expires_at FROM tokens WHERE hash = $1"},
    {"delete_token", "DELETE FROM tokens WHERE hash = $1"},
    {"delete_tokens", "DELETE FROM tokens WHERE account_id = $1 AND kind = $2"},
    {"extend_token", "UPDATE tokens SET expires_at = GREATEST(expires_at, $1) WHERE hash = $2"},
    {"prune_tokens", "DELETE FROM tokens WHERE expires_at <= $1"},
    {"prune_used_id_tokens", "DELETE FROM used_id_tokens WHERE expires_at <= $1"},
    {"take_token_id",
     "INSERT INTO used_id_tokens (token_id, expires_at) VALUES ($1, $2) ON CONFLICT DO NOTHING RETURNING 1"},
    {"load_item", "SELECT value, checksum FROM cloud_items WHERE account_id = $1 AND key = $2"},
    {"item_length", "SELECT octet_length(value) FROM cloud_items WHERE account_id = $1 AND key = $2"},
    // A value's row and its version's row, read together by a save.
    {"cloud_pair",
     "SELECT key, value, checksum, octet_length(value) FROM cloud_items WHERE account_id = $1 AND key IN "
     "($2, $3)"},
    // A one-key save in two statements, each its own commit. The read takes the counters with
    // their row's xmin, which every write of the account's cloud rows changes (each moves the
    // counters in its own transaction); the write moves the counters only while xmin is still
    // the one read, and writes the value and its version only when that update took, so either
    // all three rows change or none does, and never on top of a write that came in between.
    {"save_read",
     "SELECT u.xmin::text, u.cloud_rows, u.cloud_bytes, "
     "(SELECT octet_length(value) FROM cloud_items WHERE account_id = $1 AND key = $2), "
     "v.value, v.checksum "
     "FROM account_usage u LEFT JOIN cloud_items v ON v.account_id = u.account_id AND v.key = $3 "
     "WHERE u.account_id = $1"},
    {"save_write",
     "WITH usage AS (UPDATE account_usage SET cloud_rows = $9, cloud_bytes = $10 "
     "WHERE account_id = $1 AND xmin = $11::xid RETURNING account_id), "
     "item AS (INSERT INTO cloud_items (account_id, key, value, updated_at, checksum) "
     "SELECT $1, $2, $3, $4, $5 FROM usage ON CONFLICT (account_id, key) DO UPDATE SET "
     "value = excluded.value, updated_at = excluded.updated_at, checksum = excluded.checksum), "
     "version AS (INSERT INTO cloud_items (account_id, key, value, updated_at, checksum) "
     "SELECT $1, $6, $7, $4, $8 FROM usage ON CONFLICT (account_id, key) DO UPDATE SET "
     "value = excluded.value, updated_at = excluded.updated_at, checksum = excluded.checksum) "
     "SELECT COUNT(*) FROM usage"},
    {"save_item",
     "INSERT INTO cloud_items (account_id, key, value, updated_at, checksum) VALUES ($1, $2, $3, $4, $5) "
     "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, "
     "checksum = excluded.checksum"},
    // An account's counters. Locking its row serialises the writes that move them (saves, scores,
    // events) across every instance; an account from before the counters gets them counted once.
    {"lock_usage",
     "SELECT cloud_rows, cloud_bytes, statistics, events, event_bytes, event_day, day_event_bytes "
     "FROM account_usage WHERE account_id = $1 FOR UPDATE"},
    {"read_usage",
     "SELECT cloud_rows, cloud_bytes, statistics, events, event_bytes, event_day, day_event_bytes "
     "FROM account_usage WHERE account_id = $1"},
    {"count_usage",
     "INSERT INTO account_usage SELECT $1, "
     "(SELECT COUNT(*) FROM cloud_items WHERE account_id = $1), "
     "(SELECT COALESCE(SUM(octet_length(value)), 0) FROM cloud_items WHERE account_id = $1), "
     "(SELECT COUNT(*) FROM statistics WHERE account_id = $1), "
     "(SELECT COUNT(*) FROM analytics_events WHERE account_id = $1), "
     "(SELECT COALESCE(SUM(octet_length(name) + octet_length(params) + COALESCE(octet_length(event_id), 0)), "
     "0) "
     "FROM analytics_events WHERE account_id = $1), 0, 0 ON CONFLICT DO NOTHING"},
    {"write_usage",
     "UPDATE account_usage SET cloud_rows = $2, cloud_bytes = $3, statistics = $4, events = $5, "
     "event_bytes = $6, event_day = $7, day_event_bytes = $8 WHERE account_id = $1"},
    {"statistic_held", "SELECT 1 FROM statistics WHERE account_id = $1 AND name = $2"},
    {"get_backend_player",
     "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = $1"},
    {"lock_backend_player",
     "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = $1 "
     "FOR UPDATE"},
    {"insert_backend_player",
     "INSERT INTO backend_players (account_id, backend_id, created_at, checksum) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (account_id) DO NOTHING RETURNING backend_id"},
    {"set_display_name", "UPDATE backend_players SET display_name = $1, checksum = $3 WHERE account_id = $2"},
    // The version is drawn only once the row is locked, so of two writes of one player's value
    // the one that commits later always carries the higher version: a shared rank index can apply
    // them in any order and end where the database does.
    {"set_statistic",
     "INSERT INTO statistics (account_id, name, value, version, updated_at, checksum) "
     "VALUES ($1, $2, $3, nextval('statistic_versions'), $4, $5) "
     "ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value, "
     "version = nextval('statistic_versions'), updated_at = excluded.updated_at, checksum = "
     "excluded.checksum "
     "RETURNING version"},
    {"get_statistics",
     "SELECT name, value, version, updated_at, checksum FROM statistics WHERE account_id = $1 "
     "ORDER BY name COLLATE \"C\""},
    {"statistics_page",
     "SELECT account_id, name, value, version, updated_at, checksum FROM statistics "
     "WHERE (account_id, name COLLATE \"C\") > ($1, $2) ORDER BY account_id, name COLLATE \"C\" LIMIT $3"},
    {"get_consents", "SELECT name FROM consents WHERE account_id = $1 ORDER BY name COLLATE \"C\""},
    {"grant_consent",
     "INSERT INTO consents (account_id, name, granted_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
    {"usage_cloud",
     "SELECT COUNT(*), COALESCE(SUM(octet_length(value)), 0) FROM cloud_items WHERE account_id = $1"},
    {"usage_statistics", "SELECT COUNT(*) FROM statistics WHERE account_id = $1"},
    {"usage_events", "SELECT COUNT(*) FROM analytics_events WHERE account_id = $1"},
    {"add_event",
     "INSERT INTO analytics_events (account_id, name, params, received_at, event_id, occurred_at) "
     "VALUES ($1, $2, $3, $4, NULLIF($5, ''), NULLIF($6, 0)) ON CONFLICT DO NOTHING"},
};

// Only the first line of a server message: the detail lines can quote the values of a row.
std::string FirstLine(const char* what) {
    // Without a newline, find gives npos and substr keeps the whole text. With "ERROR: duplicate
    // key\nDETAIL: Key (player_id)=(p1)" the result is "postgresql: ERROR: duplicate key", and the
    // player id stays out of logs and answers.
    std::string text(what);
    auto end = text.find('\n');
    return "postgresql: " + text.substr(0, end);
}

// Thrown inside a transaction to roll it back on purpose.
struct RollBack {};

// Marks a token hash as binary so it is bound as BYTEA. A plain string parameter would go as text,
// where a zero byte or an invalid UTF-8 sequence breaks the value. The explicit size keeps
// embedded zero bytes.
pqxx::binarystring Bytes(const std::string& bytes) {
    return pqxx::binarystring(bytes.data(), bytes.size());
}

// What an account holds, as its counters keep it (the same counters as the SQLite storage's).
struct Counters {
    int64_t cloud_rows = 0, cloud_bytes = 0, statistics = 0, events = 0, event_bytes = 0;
    int64_t event_day = 0, day_event_bytes = 0;
};

Counters CountersOf(const pqxx::row& r) {
    return {r[0].as<int64_t>(), r[1].as<int64_t>(), r[2].as<int64_t>(), r[3].as<int64_t>(),
            r[4].as<int64_t>(), r[5].as<int64_t>(), r[6].as<int64_t>()};
}

// The account's counters, locked until the transaction ends; counted from its rows the first time.
Counters LockCounters(pqxx::work& txn, AccountId id) {
    auto r = txn.exec_prepared("lock_usage", id);
    if (r.empty()) {
        txn.exec_prepared("count_usage", id);  // a missing account fails here, as gone
        r = txn.exec_prepared("lock_usage", id);
        if (r.empty()) throw StorageGone("no account");
    }
    return CountersOf(r[0]);
}

void WriteCounters(pqxx::work& txn, AccountId id, const Counters& c) {
    txn.exec_prepared("write_usage", id, c.cloud_rows, c.cloud_bytes, c.statistics, c.events, c.event_bytes,
                      c.event_day, c.day_event_bytes);
}

std::optional<std::string> OptionalText(const pqxx::field& f) {
    if (f.is_null()) return std::nullopt;
    return f.as<std::string>();
}

std::optional<std::string> StoredCloudValue(pqxx::transaction_base& txn, AccountId id,
                                            const std::string& key) {
    auto r = txn.exec_prepared("load_item", id, key);
    if (r.empty()) return std::nullopt;
    std::string value = r[0][0].as<std::string>();
    CheckRow(OptionalText(r[0][1]), CloudChecksum(id, key, value),
             "cloud value '" + key + "' of account " + std::to_string(id));
    return value;
}

void PutCloudRow(pqxx::work& txn, AccountId id, const std::string& key, const std::string& value, int64_t now,
                 Counters& c) {
    auto old = txn.exec_prepared("item_length", id, key);
    if (old.empty())
        ++c.cloud_rows;
    else
        c.cloud_bytes -= old[0][0].as<int64_t>();
    c.cloud_bytes += static_cast<int64_t>(value.size());
    txn.exec_prepared("save_item", id, key, value, now, CloudChecksum(id, key, value));
}

// What a save needs of a key before it writes: the stored version (checked) and how many bytes the
// value's and the version's rows hold now (nullopt: no row), in one round trip.
struct CloudPair {
    int64_t version = 0;
    std::optional<int64_t> value_bytes, version_bytes;
};

CloudPair ReadCloudPair(pqxx::work& txn, AccountId id, const std::string& key) {
    CloudPair pair;
    std::string version_key = CloudVersionKey(key);
    for (const auto& r : txn.exec_prepared("cloud_pair", id, key, version_key)) {
        std::string row_key = r[0].as<std::string>();
        if (row_key == key) {
            pair.value_bytes = r[3].as<int64_t>();
            continue;
        }
        std::string value = r[1].as<std::string>();
        CheckRow(OptionalText(r[2]), CloudChecksum(id, version_key, value),
                 "cloud value '" + version_key + "' of account " + std::to_string(id));
        pair.version_bytes = r[3].as<int64_t>();
        try {
            pair.version = std::stoll(value);
        } catch (const std::exception&) {
            throw StorageCorrupt("the version of cloud value '" + key + "' of account " + std::to_string(id) +
                                 " is not a number");
        }
    }
    return pair;
}

// Writes a row whose current size the caller read, with its checksum, and moves the counters.
void PutKnownCloudRow(pqxx::work& txn, AccountId id, const std::string& key, const std::string& value,
                      std::optional<int64_t> old_bytes, int64_t now, Counters& c) {
    if (old_bytes)
        c.cloud_bytes -= *old_bytes;
    else
        ++c.cloud_rows;
    c.cloud_bytes += static_cast<int64_t>(value.size());
    txn.exec_prepared("save_item", id, key, value, now, CloudChecksum(id, key, value));
}

BackendPlayer CheckedPlayer(const pqxx::row& r, AccountId id) {
    BackendPlayer p{id, r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<int64_t>()};
    CheckRow(OptionalText(r[3]), PlayerChecksum(id, p.backend_id, p.display_name, p.created_at),
             "backend player of account " + std::to_string(id));
    return p;
}

}  // namespace

// The session opens in the constructor, so a failed connect throws out of make_unique and no
// half-made Connection exists.
struct PostgresStorage::Connection {
    explicit Connection(const std::string& url) : conn(url) {}
    pqxx::connection conn;
};

// The pool's factory. It turns libpqxx failures into StorageError, so a caller of Run sees the
// same error type whether connecting or querying failed.
std::unique_ptr<PostgresStorage::Connection> PostgresStorage::Connect() {
    try {
        auto conn = std::make_unique<Connection>(url_);
        // Prepared statements belong to one server session, so every new connection needs the full
        // set, including one that replaces a discarded connection. A name used in exec_prepared
        // must therefore have an entry in kStatements.
        for (const auto& [name, sql] : kStatements) conn->conn.prepare(name, sql);
        return conn;
    } catch (const pqxx::broken_connection& e) {
        throw StorageError(FirstLine(e.what()));
    } catch (const pqxx::failure& e) {
        throw StorageError(FirstLine(e.what()));
    }
}

// Runs work in a transaction of its own and commits it. A transaction that lost a deadlock or a
// serialisation check is run again; a unique key that is taken and a row that is gone are told
// apart from a failing database, since callers react to them differently.
template <class Txn, class Work>
auto PostgresStorage::Run(Work&& work) {
    // Counts the first try too: a transaction that loses a deadlock on tries 1, 2 and 3 is run
    // again, and losing on try 4 ends in StorageError.
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        // Declared outside the try block so that it outlives the transaction: txn is destroyed,
        // and aborted if uncommitted, while the connection is still leased, and the handlers below
        // can still discard that connection. Each try takes a new lease.
        ConnectionPool<Connection>::Lease lease(pool_);
        try {
            // The destructor aborts a transaction that was not committed, so whatever work throws
            // undoes its writes. Exceptions that are not libpqxx failures, such as RollBack, pass
            // the handlers below and reach the caller unchanged.
            Txn txn(lease->conn);
            // A void result cannot be held in a variable across the commit, so that case needs its
            // own branch.
            if constexpr (std::is_void_v<decltype(work(txn))>) {
                work(txn);
                txn.commit();
                return;
            } else {
                // Held by value until the commit succeeds: a caller never receives a result whose
                // transaction failed to commit.
                auto result = work(txn);
                txn.commit();
                return result;
            }
        } catch (const pqxx::unique_violation& e) {
            // The specific handlers have to stand before the one for pqxx::failure, their common
            // base, which would otherwise swallow them. A unique key reaches this point only where
            // the statement's ON CONFLICT does not cover it, as with a player_id or token hash
            // already in use.
            throw StorageConflict(FirstLine(e.what()));
        } catch (const pqxx::foreign_key_violation& e) {
            // Raised when a row is written for an account that does not exist, or a statistic for
            // an account without a backend player.
            throw StorageGone(FirstLine(e.what()));
        } catch (const pqxx::transaction_rollback& e) {
            // Before the last try this falls out of the handler and the loop starts over with a
            // new transaction; the failed one has already been rolled back.
            if (attempt == kAttempts) throw StorageError(FirstLine(e.what()));
        } catch (const pqxx::in_doubt_error& e) {
            // The server may or may not have committed, so the work is not repeated: a second run
            // could, for example, store events without an event id twice. The caller gets an error
            // although the write may have taken effect.
            lease.Discard();
            throw StorageError("postgresql: the connection broke during a commit");
        } catch (const pqxx::broken_connection& e) {
            // Discarded so that the broken connection is not handed to a later lease. The try
            // counter is shared with the deadlock case, so a break on try 2 is final even if try 1
            // ended in a deadlock.
            lease.Discard();
            // Nothing was committed on a connection that broke before the commit: one more try on
            // a fresh connection rides over a restarted database or a dropped idle connection.
            if (attempt >= 2) throw StorageError(FirstLine(e.what()));
        } catch (const pqxx::failure& e) {
            throw StorageError(FirstLine(e.what()));
        }
    }
}

namespace {

// The highest schema step the database holds; 0 for one made before the version table, or empty.
int64_t SchemaVersion(pqxx::transaction_base& txn) {
    if (txn.exec1("SELECT to_regclass('schema_version') IS NULL")[0].as<bool>()) return 0;
    return txn.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0].as<int64_t>();
}

const char* const kNewerWhat = "the PostgreSQL database";

}  // namespace

// Brings the database to the latest schema, one step a transaction. Instances that start together
// take turns on an advisory lock and read the version again once they hold it, so each step runs
// once; a database with steps this server does not know is refused untouched.
void PostgresStorage::Migrate() {
    int64_t version = Run<pqxx::read_transaction>([](auto& txn) { return SchemaVersion(txn); });
    if (version > LatestSchemaVersion()) throw SchemaTooNew(NewerSchemaMessage(kNewerWhat, version));
    const int64_t from = version;
    for (const Migration& step : SchemaMigrations()) {
        if (step.version <= version) continue;
        try {
            Run<pqxx::work>([&](pqxx::work& txn) {
                txn.exec("SELECT pg_advisory_xact_lock(7319004211)");
                txn.exec(
                    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, name TEXT NOT "
                    "NULL, "
                    "applied_at BIGINT NOT NULL)");
                int64_t now_at = SchemaVersion(txn);
                if (now_at > LatestSchemaVersion())
                    throw SchemaTooNew(NewerSchemaMessage(kNewerWhat, now_at));
                if (now_at >= step.version) return;  // another instance applied it meanwhile
                txn.exec(step.postgres);
                txn.exec_params("INSERT INTO schema_version (version, name, applied_at) VALUES ($1, $2, $3)",
                                step.version, std::string(step.name),
                                static_cast<int64_t>(std::time(nullptr)));
            });
        } catch (const SchemaTooNew&) {
            throw;
        } catch (const StorageError& e) {
            throw StorageError("schema step " + std::to_string(step.version) + " (" + step.name +
                               ") failed: " + e.what());
        }
        version = step.version;
    }
    if (version != from)
        spdlog::info("the PostgreSQL database: schema brought from version {} to {}", from, version);
}

PostgresStorage::PostgresStorage(const std::string& url, size_t pool_size)
    : url_(url), pool_(pool_size, [this] { return Connect(); }) {
    Migrate();
}

// Defined here because destroying the pool destroys its connections, which needs the complete
// Connection type.
PostgresStorage::~PostgresStorage() = default;

// ---- accounts ----

std::optional<AccountId> PostgresStorage::CreateAccount(const std::string& player_id, int64_t now,
                                                        const std::optional<Identity>& identity) {
    // Returns nullopt when the identity already belongs to an account, whether the first look-up
    // or the later insert finds that out. A player_id that is taken is a different case and
    // surfaces as StorageConflict from Run.
    try {
        return Run<pqxx::work>([&](pqxx::work& txn) -> std::optional<AccountId> {
            // This look-up spares the common case a needless account row; it does not settle a
            // race, which is left to the insert below.
            if (identity &&
                !txn.exec_prepared("identity_owner", identity->provider, identity->subject).empty())
                return std::nullopt;
            auto id = txn.exec_prepared1("create_account", player_id, now)[0].as<int64_t>();
            // No returned row means a concurrent transaction took the identity. Returning nullopt
            // from here would let Run commit the new account with no identity attached, so the
            // lambda throws instead.
            if (identity && txn.exec_prepared("insert_identity", identity->provider, identity->subject, id,
                                              identity->linked_at)
                                .empty())
                throw RollBack{};
            return id;
        });
    } catch (const RollBack&) {
        // Linked by someone else since the look-up: the account made for it is rolled back.
        return std::nullopt;
    }
}

// An unknown id gives nullopt, while an account without linked identities gives a record with an
// empty list. Identities come oldest link first, with ties broken by provider name.
std::optional<AccountRecord> PostgresStorage::GetAccount(AccountId id) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) -> std::optional<AccountRecord> {
        auto row = txn.exec_prepared("get_account", id);
        if (row.empty()) return std::nullopt;
        AccountRecord record{id, row[0][0].as<std::string>(), row[0][1].as<int64_t>(), {}};
        for (const auto& r : txn.exec_prepared("account_identities", id))
            record.identities.push_back({r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<int64_t>()});
        return record;
    });
}

std::optional<AccountId> PostgresStorage::FindAccountByPlayerId(const std::string& player_id) {
    return Run<pqxx::nontransaction>([&](pqxx::nontransaction& txn) -> std::optional<AccountId> {
        auto r = txn.exec_prepared("account_by_player", player_id);
        if (r.empty()) return std::nullopt;
        return r[0][0].as<int64_t>();
    });
}

std::optional<AccountId> PostgresStorage::FindAccountByIdentity(const std::string& provider,
                                                                const std::string& subject) {
    return Run<pqxx::nontransaction>([&](pqxx::nontransaction& txn) -> std::optional<AccountId> {
        auto r = txn.exec_prepared("identity_owner", provider, subject);
        if (r.empty()) return std::nullopt;
        return r[0][0].as<int64_t>();
    });
}

LinkResult PostgresStorage::LinkIdentity(AccountId id, const Identity& identity) {
    return Run<pqxx::work>([&](pqxx::work& txn) {
        // The lock also keeps the identity insert from failing its foreign key: a concurrent
        // delete has either finished, and NoAccount is returned, or waits for this transaction.
        if (txn.exec_prepared("lock_account", id).empty()) return LinkResult::NoAccount;
        // Either check may race with another link; the insert settles it and the checks are
        // repeated after it, when the competing transaction has committed or rolled back.
        for (int pass = 0; pass < 2; ++pass) {
            // Suppose accounts 7 and 9 link the same identity at once and neither sees an owner.
            // The insert for 9 waits for 7 to commit and then returns no row; the second pass,
            // which under read committed sees the new row, finds owner 7 and answers
            // LinkedElsewhere.
            auto owner = txn.exec_prepared("identity_owner", identity.provider, identity.subject);
            if (!owner.empty())
                return owner[0][0].as<int64_t>() == id ? LinkResult::AlreadyLinkedHere
                                                       : LinkResult::LinkedElsewhere;
            // Checked after the owner, so linking the same identity again reports
            // AlreadyLinkedHere and not ProviderTaken. An account holds at most one identity per
            // provider.
            if (!txn.exec_prepared("provider_taken", id, identity.provider).empty())
                return LinkResult::ProviderTaken;
            if (pass == 1) break;
            if (!txn.exec_prepared("insert_identity", identity.provider, identity.subject, id,
                                   identity.linked_at)
                     .empty())
                return LinkResult::Linked;
        }
        // Reached when the row that blocked the insert is gone again by the second pass, for
        // example because it was unlinked in between.
        throw StorageError("postgresql: an identity link neither took nor conflicted");
    });
}

// False means the account had no identity of that provider; the unique key on account and provider
// means at most one row goes.
bool PostgresStorage::UnlinkIdentity(AccountId id, const std::string& provider) {
    return Run<pqxx::work>(
        [&](pqxx::work& txn) { return txn.exec_prepared("unlink", id, provider).affected_rows() > 0; });
}

bool PostgresStorage::DeleteAccount(AccountId id) {
    return Run<pqxx::work>([&](pqxx::work& txn) {
        // Every write of an account locks its counters first and the rows it touches after. The
        // deletion takes the same lock first, so it waits for those writes instead of holding the
        // account's row while they wait on it: that order lost a deadlock again and again while
        // an account was deleted under a stream of saves.
        txn.exec_prepared("lock_usage", id);
        return txn.exec_prepared("delete_account", id).affected_rows() > 0;
    });
}

// ---- tokens ----

void PostgresStorage::PutToken(const std::string& hash, const TokenRecord& token) {
    // The kind is stored as its integer value, so renumbering TokenKind would change the meaning
    // of rows already stored. FindToken casts it back the same way.
    Run<pqxx::work>([&](pqxx::work& txn) {
        txn.exec_prepared("put_token", Bytes(hash), token.account, static_cast<int>(token.kind),
                          token.expires_at);
    });
}

std::optional<TokenRecord> PostgresStorage::FindToken(const std::string& hash) {
    return Run<pqxx::nontransaction>([&](pqxx::nontransaction& txn) -> std::optional<TokenRecord> {
        auto r = txn.exec_prepared("find_token", Bytes(hash));
        if (r.empty()) return std::nullopt;
        return TokenRecord{r[0][0].as<int64_t>(), static_cast<TokenKind>(r[0][1].as<int>()),
                           r[0][2].as<int64_t>()};
    });
}

// Deleting a hash that is not stored is no error, so the call can be repeated.
void PostgresStorage::DeleteToken(const std::string& hash) {
    Run<pqxx::work>([&](pqxx::work& txn) { txn.exec_prepared("delete_token", Bytes(hash)); });
}

void PostgresStorage::DeleteTokens(AccountId id, TokenKind kind) {
    Run<pqxx::work>([&](pqxx::work& txn) { txn.exec_prepared("delete_tokens", id, static_cast<int>(kind)); });
}

// The statement keeps the later of the two times: with 2000 stored, a call with 1500 leaves 2000
// and one with 2500 stores 2500. An unknown hash changes nothing and is not reported.
void PostgresStorage::ExtendToken(const std::string& hash, int64_t expires_at) {
    Run<pqxx::work>([&](pqxx::work& txn) { txn.exec_prepared("extend_token", expires_at, Bytes(hash)); });
}

void PostgresStorage::PruneExpiredTokens(int64_t now) {
    Run<pqxx::work>([&](pqxx::work& txn) {
        txn.exec_prepared("prune_tokens", now);
        txn.exec_prepared("prune_used_id_tokens", now);
    });
}

bool PostgresStorage::TakeTokenIdOnce(const std::string& token_id, int64_t expires_at) {
    return Run<pqxx::work>(
        [&](pqxx::work& txn) { return !txn.exec_prepared("take_token_id", token_id, expires_at).empty(); });
}

// ---- cloud store ----

std::map<std::string, std::string> PostgresStorage::LoadItems(AccountId id,
                                                              const std::vector<std::string>& keys) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
        std::map<std::string, std::string> found;
        for (const auto& key : keys)
            if (auto value = StoredCloudValue(txn, id, key)) found.emplace(key, std::move(*value));
        return found;
    });
}

void PostgresStorage::SaveItems(AccountId id, const std::map<std::string, std::string>& items, int64_t now,
                                const std::map<std::string, std::optional<std::string>>& unchanged) {
    Run<pqxx::work>([&](pqxx::work& txn) {
        // The counters' lock serialises the writes of one account; reads after it see every save
        // that held it before.
        Counters c = LockCounters(txn, id);
        for (const auto& [key, text] : unchanged)
            if (StoredCloudValue(txn, id, key) != text) throw StorageConflict("the stored value changed");
        for (const auto& [key, value] : items) PutCloudRow(txn, id, key, value, now, c);
        WriteCounters(txn, id, c);
    });
}

std::optional<CloudSaveResult> PostgresStorage::SaveOneKey(AccountId id, const CloudSave& save) {
    const auto& [key, text] = *save.items.begin();
    const std::string version_key = CloudVersionKey(key);
    // Hashing the value needs nothing stored: done once, before any round trip.
    const std::string value_sum = CloudChecksum(id, key, text);
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ConnectionPool<Connection>::Lease lease(pool_);
        try {
            pqxx::nontransaction txn(lease->conn);
            auto read = txn.exec_prepared("save_read", id, key, version_key);
            if (read.empty()) return std::nullopt;  // no counters yet: made under the lock
            const auto& r = read[0];
            Counters c;
            c.cloud_rows = r[1].as<int64_t>();
            c.cloud_bytes = r[2].as<int64_t>();
            std::optional<int64_t> value_bytes, version_bytes;
            if (!r[3].is_null()) value_bytes = r[3].as<int64_t>();
            int64_t version = 0;
            if (!r[4].is_null()) {
                std::string stored = r[4].as<std::string>();
                CheckRow(OptionalText(r[5]), CloudChecksum(id, version_key, stored),
                         "cloud value '" + version_key + "' of account " + std::to_string(id));
                version_bytes = static_cast<int64_t>(stored.size());
                try {
                    version = std::stoll(stored);
                } catch (const std::exception&) {
                    throw StorageCorrupt("the version of cloud value '" + key + "' of account " +
                                         std::to_string(id) + " is not a number");
                }
            }
            CloudSaveResult result;
            if (auto expected = save.expected_versions.find(key);
                expected != save.expected_versions.end() && expected->second != version) {
                result.outcome = CloudSaveResult::Outcome::VersionConflict;
                result.versions[key] = version;
                return result;
            }
            Counters after = c;
            for (auto [bytes, size] : {std::pair{value_bytes, text.size()},
                                       std::pair{version_bytes, std::to_string(version + 1).size()}}) {
                if (bytes)
                    after.cloud_bytes -= *bytes;
                else
                    ++after.cloud_rows;
                after.cloud_bytes += static_cast<int64_t>(size);
            }
            if (after.cloud_rows > save.max_rows && after.cloud_rows > c.cloud_rows) {
                result.outcome = CloudSaveResult::Outcome::TooManyKeys;
                return result;
            }
            if (after.cloud_bytes > save.max_bytes && after.cloud_bytes > c.cloud_bytes) {
                result.outcome = CloudSaveResult::Outcome::TooManyBytes;
                return result;
            }
            std::string next = std::to_string(version + 1);
            pqxx::result wrote;
            try {
                wrote = txn.exec_prepared("save_write", id, key, text, save.now, value_sum, version_key, next,
                                          CloudChecksum(id, version_key, next), after.cloud_rows,
                                          after.cloud_bytes, r[0].as<std::string>());
            } catch (const pqxx::broken_connection&) {
                // The statement is its own commit: it may or may not have landed, so it is never
                // sent again on its own.
                lease.Discard();
                throw StorageError("postgresql: the connection broke during a commit");
            }
            if (wrote[0][0].as<int64_t>() == 1) {
                result.versions[key] = version + 1;
                return result;
            }
            // Another write of this account came in between: read again.
        } catch (const pqxx::foreign_key_violation& e) {
            throw StorageGone(FirstLine(e.what()));
        } catch (const pqxx::transaction_rollback&) {
            // Lost a deadlock (with an account's deletion, say): the statement changed nothing.
        } catch (const pqxx::broken_connection& e) {
            // Only the read was sent on this connection; nothing was written.
            lease.Discard();
            if (attempt >= 1) throw StorageError(FirstLine(e.what()));
        } catch (const pqxx::failure& e) {
            throw StorageError(FirstLine(e.what()));
        }
    }
    return std::nullopt;
}

CloudSaveResult PostgresStorage::SaveCloud(AccountId id, const CloudSave& save) {
    // The common save, one key: two round trips, no transaction to open and close.
    if (save.items.size() == 1)
        if (auto saved = SaveOneKey(id, save)) return *saved;
    try {
        return Run<pqxx::work>([&](pqxx::work& txn) {
            CloudSaveResult result;
            Counters c = LockCounters(txn, id);
            std::map<std::string, CloudPair> current;
            for (const auto& [key, text] : save.items) current[key] = ReadCloudPair(txn, id, key);
            for (const auto& [key, version] : save.expected_versions) {
                auto it = current.find(key);
                if (it != current.end() && it->second.version != version)
                    result.versions[key] = it->second.version;
            }
            if (!result.versions.empty()) {
                result.outcome = CloudSaveResult::Outcome::VersionConflict;
                return result;
            }
            Counters after = c;
            for (const auto& [key, text] : save.items) {
                const CloudPair& pair = current[key];
                PutKnownCloudRow(txn, id, key, text, pair.value_bytes, save.now, after);
                PutKnownCloudRow(txn, id, CloudVersionKey(key), std::to_string(pair.version + 1),
                                 pair.version_bytes, save.now, after);
                result.versions[key] = pair.version + 1;
            }
            if (after.cloud_rows > save.max_rows && after.cloud_rows > c.cloud_rows)
                result.outcome = CloudSaveResult::Outcome::TooManyKeys;
            else if (after.cloud_bytes > save.max_bytes && after.cloud_bytes > c.cloud_bytes)
                result.outcome = CloudSaveResult::Outcome::TooManyBytes;
            if (result.outcome != CloudSaveResult::Outcome::Saved) throw result.outcome;  // rolls back
            WriteCounters(txn, id, after);
            return result;
        });
    } catch (CloudSaveResult::Outcome refused) {
        CloudSaveResult result;
        result.outcome = refused;
        return result;
    }
}

// ---- backend players ----

std::optional<BackendPlayer> PostgresStorage::GetBackendPlayer(AccountId id) {
    return Run<pqxx::nontransaction>([&](pqxx::nontransaction& txn) -> std::optional<BackendPlayer> {
        auto r = txn.exec_prepared("get_backend_player", id);
        if (r.empty()) return std::nullopt;
        return CheckedPlayer(r[0], id);
    });
}

std::pair<BackendPlayer, bool> PostgresStorage::EnsureBackendPlayer(AccountId id,
                                                                    const std::string& backend_id,
                                                                    int64_t now) {
    return Run<pqxx::work>([&](pqxx::work& txn) -> std::pair<BackendPlayer, bool> {
        if (!txn.exec_prepared("insert_backend_player", id, backend_id, now,
                               PlayerChecksum(id, backend_id, "", now))
                 .empty())
            return {BackendPlayer{id, backend_id, "", now}, true};
        // Made by a concurrent login, which has committed by the time DO NOTHING answers.
        return {CheckedPlayer(txn.exec_prepared1("get_backend_player", id), id), false};
    });
}

void PostgresStorage::SetDisplayName(AccountId id, const std::string& name) {
    Run<pqxx::work>([&](pqxx::work& txn) {
        auto r = txn.exec_prepared("lock_backend_player", id);
        if (r.empty()) throw StorageGone("no backend player");
        BackendPlayer p = CheckedPlayer(r[0], id);
        txn.exec_prepared("set_display_name", name, id, PlayerChecksum(id, p.backend_id, name, p.created_at));
    });
}

std::vector<StatRecord> PostgresStorage::SetStatistics(
    AccountId id, const std::vector<std::pair<std::string, int64_t>>& stats, int64_t now) {
    return Run<pqxx::work>([&](pqxx::work& txn) {
        std::vector<StatRecord> written;
        Counters c = LockCounters(txn, id);
        for (const auto& [name, value] : stats) {
            if (txn.exec_prepared("statistic_held", id, name).empty()) ++c.statistics;
            auto version =
                txn.exec_prepared1("set_statistic", id, name, value, now, StatChecksum(id, name, value))[0]
                    .as<int64_t>();
            written.push_back({id, name, value, version, now});
        }
        WriteCounters(txn, id, c);
        return written;
    });
}

std::vector<StatRecord> PostgresStorage::GetStatistics(AccountId id) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
        std::vector<StatRecord> out;
        for (const auto& r : txn.exec_prepared("get_statistics", id)) {
            StatRecord s{id, r[0].as<std::string>(), r[1].as<int64_t>(), r[2].as<int64_t>(),
                         r[3].as<int64_t>()};
            CheckRow(OptionalText(r[4]), StatChecksum(id, s.name, s.value),
                     "statistic '" + s.name + "' of account " + std::to_string(id));
            out.push_back(std::move(s));
        }
        return out;
    });
}

void PostgresStorage::ForEachStatistic(const std::function<void(const StatRecord&)>& visit) {
    // Pages in key order, each its own short transaction, so a million rows never sit in memory
    // at once and no transaction stays open for the whole walk.
    constexpr int64_t kPage = 10000;
    int64_t after_account = -1;
    std::string after_name;
    for (;;) {
        auto page = Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
            std::vector<StatRecord> rows;
            for (const auto& r : txn.exec_prepared("statistics_page", after_account, after_name, kPage)) {
                StatRecord s{r[0].as<int64_t>(), r[1].as<std::string>(), r[2].as<int64_t>(),
                             r[3].as<int64_t>(), r[4].as<int64_t>()};
                auto sum = OptionalText(r[5]);
                if (sum && *sum != StatChecksum(s.account, s.name, s.value)) {
                    // An altered score never reaches the boards; the rest still load.
                    spdlog::error(
                        "stored value altered: statistic '{}' of account {} does not match its checksum; "
                        "left out",
                        s.name, s.account);
                    s.value = std::numeric_limits<int64_t>::min();  // marks it for the walk below
                }
                rows.push_back(std::move(s));
            }
            return rows;
        });
        for (const auto& s : page)
            if (s.value != std::numeric_limits<int64_t>::min()) visit(s);
        if (static_cast<int64_t>(page.size()) < kPage) return;
        after_account = page.back().account;
        after_name = page.back().name;
    }
}

std::map<AccountId, BackendPlayer> PostgresStorage::GetBackendPlayers(const std::vector<AccountId>& ids) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
        std::map<AccountId, BackendPlayer> out;
        for (AccountId id : ids) {
            auto r = txn.exec_prepared("get_backend_player", id);
            if (r.empty()) continue;
            try {
                out.emplace(id, CheckedPlayer(r[0], id));
            } catch (const StorageCorrupt& e) {
                // A board lists everyone else; the altered row is left out and told.
                spdlog::error("{}; left out of the board", e.what());
            }
        }
        return out;
    });
}

// ---- analytics ----

std::vector<std::string> PostgresStorage::GetConsents(AccountId id) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
        std::vector<std::string> out;
        for (const auto& r : txn.exec_prepared("get_consents", id)) out.push_back(r[0].as<std::string>());
        return out;
    });
}

void PostgresStorage::GrantConsents(AccountId id, const std::vector<std::string>& names, int64_t now) {
    Run<pqxx::work>([&](pqxx::work& txn) {
        // Granting a consent again changes nothing: the first granted_at is kept.
        for (const auto& name : names) txn.exec_prepared("grant_consent", id, name, now);
    });
}

namespace {

size_t InsertEvents(pqxx::work& txn, AccountId id, const std::vector<AnalyticsEvent>& events, Counters& c) {
    size_t stored = 0;
    for (const auto& e : events) {
        if (txn.exec_prepared("add_event", id, e.name, e.params_json, e.received_at, e.event_id,
                              e.occurred_at)
                .affected_rows() == 0)
            continue;
        ++stored;
        ++c.events;
        c.event_bytes += EventBytes(e);
        c.day_event_bytes += EventBytes(e);
    }
    return stored;
}

}  // namespace

size_t PostgresStorage::AddEvents(AccountId id, const std::vector<AnalyticsEvent>& events) {
    return Run<pqxx::work>([&](pqxx::work& txn) {
        Counters c = LockCounters(txn, id);
        size_t stored = InsertEvents(txn, id, events, c);
        WriteCounters(txn, id, c);
        return stored;
    });
}

EventsResult PostgresStorage::AddEventsWithin(AccountId id, const std::vector<AnalyticsEvent>& events,
                                              const EventQuota& quota) {
    return Run<pqxx::work>([&](pqxx::work& txn) {
        EventsResult result;
        Counters c = LockCounters(txn, id);
        if (c.event_day != quota.day) {
            c.event_day = quota.day;
            c.day_event_bytes = 0;
        }
        int64_t count = static_cast<int64_t>(events.size()), bytes = 0;
        for (const auto& e : events) bytes += EventBytes(e);
        if (c.events + count > quota.max_events)
            result.outcome = EventsResult::Outcome::TooManyEvents;
        else if (c.event_bytes + bytes > quota.max_bytes)
            result.outcome = EventsResult::Outcome::TooManyBytes;
        else if (c.day_event_bytes + bytes > quota.max_day_bytes)
            result.outcome = EventsResult::Outcome::TooManyBytesToday;
        else
            result.stored = InsertEvents(txn, id, events, c);
        WriteCounters(txn, id, c);
        return result;
    });
}

// ---- quotas ----

AccountUsage PostgresStorage::GetUsage(AccountId id, const std::vector<std::string>& cloud_keys) {
    return Run<pqxx::read_transaction>([&](pqxx::read_transaction& txn) {
        AccountUsage usage;
        auto counters = txn.exec_prepared("read_usage", id);
        if (!counters.empty()) {
            Counters c = CountersOf(counters[0]);
            usage.cloud_keys = c.cloud_rows;
            usage.cloud_bytes = c.cloud_bytes;
            usage.statistics = c.statistics;
            usage.events = c.events;
            usage.event_bytes = c.event_bytes;
        } else {  // an account from before the counters, not written since
            auto cloud = txn.exec_prepared1("usage_cloud", id);
            usage.cloud_keys = cloud[0].as<int64_t>();
            usage.cloud_bytes = cloud[1].as<int64_t>();
            usage.statistics = txn.exec_prepared1("usage_statistics", id)[0].as<int64_t>();
            usage.events = txn.exec_prepared1("usage_events", id)[0].as<int64_t>();
        }
        for (const auto& key : cloud_keys) {
            auto one = txn.exec_prepared("item_length", id, key);
            if (one.empty()) continue;
            ++usage.listed_keys;
            usage.listed_bytes += one[0][0].as<int64_t>();
        }
        return usage;
    });
}

}  // namespace qb::server
