#include "server/sqlite_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace qb::server {

namespace {

const char* const kSchema = R"sql(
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
)sql";

// Columns added to analytics_events after the first release: a database made before gets them
// on its next start, empty for the events it already holds.
void UpgradeEventColumns(SqliteConnection& db) {
    bool has_event_id = false, has_occurred_at = false;
    auto info = db.Prepare("PRAGMA table_info(analytics_events)");
    while (info.Step()) {
        std::string column = info.Text(1);
        has_event_id |= column == "event_id";
        has_occurred_at |= column == "occurred_at";
    }
    if (!has_event_id) db.Exec("ALTER TABLE analytics_events ADD COLUMN event_id TEXT");
    bool has_updated_at = false;
    auto stats = db.Prepare("PRAGMA table_info(statistics)");
    while (stats.Step()) has_updated_at |= stats.Text(1) == "updated_at";
    if (!has_updated_at) db.Exec("ALTER TABLE statistics ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0");
    if (!has_occurred_at) db.Exec("ALTER TABLE analytics_events ADD COLUMN occurred_at INTEGER");
    // Unique per account; events without an id (NULL) never collide.
    db.Exec(
        "CREATE UNIQUE INDEX IF NOT EXISTS events_by_client_id ON analytics_events(account_id, event_id)");
}

// One server per database file: the rank index lives in the server's memory and is updated only by
// its own writes, so a second server on the same file would serve leaderboards that disagree.
// An exclusive lock on "<db>.lock", held for the server's life and released by the kernel when
// the process dies however it dies, keeps a second one out. The file names the holder's pid.
int LockDatabase(const std::string& path) {
    std::string lock_path = path + ".lock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StorageError("cannot open " + lock_path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        char text[32] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        std::string holder = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        if (err == EWOULDBLOCK)
            throw StorageError("database " + path + " is already served by process " +
                               (holder.empty() ? std::string("(unknown)") : holder) + " (lock " + lock_path +
                               ")");
        throw StorageError("cannot lock " + lock_path + ": " + std::strerror(err));
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds regardless; only the holder's name for a second server is missing.
    }
    return fd;
}

// A damaged file is refused at start, with SQLite's own findings, instead of serving errors on
// every write later.
void CheckIntegrity(SqliteConnection& db, const std::string& path) {
    std::string findings;
    try {
        auto check = db.Prepare("PRAGMA quick_check");
        while (check.Step()) {
            std::string line = check.Text(0);
            if (line == "ok") continue;
            if (!findings.empty()) findings += "; ";
            findings += line;
            if (findings.size() > 400) break;
        }
    } catch (const StorageError& e) {
        findings = e.what();
    }
    if (!findings.empty())
        throw StorageError("database " + path + " failed its integrity check (" + findings +
                           "); restore it from a backup or move it away");
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path, bool full_sync)
    : path_(path), full_sync_(full_sync), readers_(ConnectionPool<SqliteConnection>::kUnbounded, [this] {
          return std::make_unique<SqliteConnection>(path_, full_sync_);
      }) {
    lock_fd_ = LockDatabase(path_);
    try {
        writer_ = std::make_unique<SqliteConnection>(path_, full_sync_);
        CheckIntegrity(*writer_, path_);
        writer_->Exec(kSchema);
        UpgradeEventColumns(*writer_);
        auto stmt = writer_->Prepare("SELECT COALESCE(MAX(version), 0) FROM statistics");
        if (stmt.Step()) next_version_ = stmt.Int(0) + 1;
    } catch (const StorageError& e) {
        writer_.reset();
        ::close(lock_fd_);
        // A file that is not a database at all fails on its first statement.
        std::string what = e.what();
        if (what.find("integrity check") == std::string::npos)
            what = "database " + path_ + " cannot be used: " + what;
        throw StorageError(what);
    }
    writer_thread_ = std::thread([this] { WriterLoop(); });
}

SqliteStorage::~SqliteStorage() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_cv_.notify_all();
    writer_thread_.join();
    // Fold the WAL back into the main file so a clean stop leaves one self-contained file.
    try {
        writer_->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StorageError&) {
    }
    readers_.CloseIdle();
    writer_.reset();
    ::close(lock_fd_);  // only now may another server open the file
}

void SqliteStorage::Write(std::function<void(SqliteConnection&)> work) {
    std::future<void> done;
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) throw StorageError("storage is shutting down");
        queue_.push_back(Job{std::move(work), {}});
        done = queue_.back().done.get_future();
    }
    queue_cv_.notify_one();
    done.get();
}

void SqliteStorage::WriterLoop() {
    constexpr size_t kMaxBatch = 512;
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock lock(queue_mutex_);
            queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and everything queued has been written
            while (!queue_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        std::vector<std::exception_ptr> errors(batch.size());
        std::exception_ptr batch_error;
        try {
            writer_->Exec("BEGIN IMMEDIATE");
            for (size_t i = 0; i < batch.size(); ++i) {
                writer_->Exec("SAVEPOINT job");
                try {
                    batch[i].work(*writer_);
                    writer_->Exec("RELEASE job");
                } catch (...) {
                    errors[i] = std::current_exception();
                    writer_->Exec("ROLLBACK TO job");
                    writer_->Exec("RELEASE job");
                }
            }
            writer_->Exec("COMMIT");
        } catch (...) {
            batch_error = std::current_exception();
            try {
                writer_->Exec("ROLLBACK");
            } catch (...) {
            }
        }
        // Only now, after the commit, may any caller learn that its write is stored.
        for (size_t i = 0; i < batch.size(); ++i) {
            if (batch_error)
                batch[i].done.set_exception(batch_error);
            else if (errors[i])
                batch[i].done.set_exception(errors[i]);
            else
                batch[i].done.set_value();
        }
    }
}

// ---- accounts ----

std::optional<AccountId> SqliteStorage::CreateAccount(const std::string& player_id, int64_t now,
                                                      const std::optional<Identity>& identity) {
    std::optional<AccountId> created;
    Write([&](SqliteConnection& db) {
        if (identity) {
            auto find = db.Prepare("SELECT 1 FROM identities WHERE provider = ? AND subject = ?");
            find.Bind(1, identity->provider).Bind(2, identity->subject);
            if (find.Step()) return;
        }
        db.Prepare("INSERT INTO accounts (player_id, created_at) VALUES (?, ?)")
            .Bind(1, player_id)
            .Bind(2, now)
            .Run();
        AccountId id = db.LastInsertRowId();
        if (identity) {
            db.Prepare(
                  "INSERT INTO identities (provider, subject, account_id, linked_at) VALUES (?, ?, ?, ?)")
                .Bind(1, identity->provider)
                .Bind(2, identity->subject)
                .Bind(3, id)
                .Bind(4, identity->linked_at)
                .Run();
        }
        created = id;
    });
    return created;
}

std::optional<AccountRecord> SqliteStorage::GetAccount(AccountId id) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT player_id, created_at FROM accounts WHERE id = ?");
    stmt.Bind(1, id);
    if (!stmt.Step()) return std::nullopt;
    AccountRecord record{id, stmt.Text(0), stmt.Int(1), {}};
    auto ids = db->Prepare(
        "SELECT provider, subject, linked_at FROM identities WHERE account_id = ? ORDER BY linked_at, "
        "provider");
    ids.Bind(1, id);
    while (ids.Step()) record.identities.push_back({ids.Text(0), ids.Text(1), ids.Int(2)});
    return record;
}

std::optional<AccountId> SqliteStorage::FindAccountByPlayerId(const std::string& player_id) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT id FROM accounts WHERE player_id = ?");
    stmt.Bind(1, player_id);
    if (!stmt.Step()) return std::nullopt;
    return stmt.Int(0);
}

std::optional<AccountId> SqliteStorage::FindAccountByIdentity(const std::string& provider,
                                                              const std::string& subject) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT account_id FROM identities WHERE provider = ? AND subject = ?");
    stmt.Bind(1, provider).Bind(2, subject);
    if (!stmt.Step()) return std::nullopt;
    return stmt.Int(0);
}

LinkResult SqliteStorage::LinkIdentity(AccountId id, const Identity& identity) {
    LinkResult result = LinkResult::Linked;
    Write([&](SqliteConnection& db) {
        auto exists = db.Prepare("SELECT 1 FROM accounts WHERE id = ?");
        exists.Bind(1, id);
        if (!exists.Step()) {
            result = LinkResult::NoAccount;
            return;
        }
        auto owner = db.Prepare("SELECT account_id FROM identities WHERE provider = ? AND subject = ?");
        owner.Bind(1, identity.provider).Bind(2, identity.subject);
        if (owner.Step()) {
            result = owner.Int(0) == id ? LinkResult::AlreadyLinkedHere : LinkResult::LinkedElsewhere;
            return;
        }
        auto taken = db.Prepare("SELECT 1 FROM identities WHERE account_id = ? AND provider = ?");
        taken.Bind(1, id).Bind(2, identity.provider);
        if (taken.Step()) {
            result = LinkResult::ProviderTaken;
            return;
        }
        db.Prepare("INSERT INTO identities (provider, subject, account_id, linked_at) VALUES (?, ?, ?, ?)")
            .Bind(1, identity.provider)
            .Bind(2, identity.subject)
            .Bind(3, id)
            .Bind(4, identity.linked_at)
            .Run();
    });
    return result;
}

bool SqliteStorage::UnlinkIdentity(AccountId id, const std::string& provider) {
    bool removed = false;
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM identities WHERE account_id = ? AND provider = ?")
            .Bind(1, id)
            .Bind(2, provider)
            .Run();
        removed = db.Changes() > 0;
    });
    return removed;
}

bool SqliteStorage::DeleteAccount(AccountId id) {
    bool removed = false;
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM accounts WHERE id = ?").Bind(1, id).Run();
        removed = db.Changes() > 0;
    });
    return removed;
}

// ---- tokens ----

void SqliteStorage::PutToken(const std::string& hash, const TokenRecord& token) {
    Write([&](SqliteConnection& db) {
        db.Prepare("INSERT INTO tokens (hash, account_id, kind, expires_at) VALUES (?, ?, ?, ?)")
            .BindBlob(1, hash)
            .Bind(2, token.account)
            .Bind(3, static_cast<int64_t>(token.kind))
            .Bind(4, token.expires_at)
            .Run();
    });
}

std::optional<TokenRecord> SqliteStorage::FindToken(const std::string& hash) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT account_id, kind, expires_at FROM tokens WHERE hash = ?");
    stmt.BindBlob(1, hash);
    if (!stmt.Step()) return std::nullopt;
    return TokenRecord{stmt.Int(0), static_cast<TokenKind>(stmt.Int(1)), stmt.Int(2)};
}

void SqliteStorage::DeleteToken(const std::string& hash) {
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM tokens WHERE hash = ?").BindBlob(1, hash).Run();
    });
}

void SqliteStorage::DeleteTokens(AccountId id, TokenKind kind) {
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM tokens WHERE account_id = ? AND kind = ?")
            .Bind(1, id)
            .Bind(2, static_cast<int64_t>(kind))
            .Run();
    });
}

void SqliteStorage::ExtendToken(const std::string& hash, int64_t expires_at) {
    Write([&](SqliteConnection& db) {
        db.Prepare("UPDATE tokens SET expires_at = MAX(expires_at, ?) WHERE hash = ?")
            .Bind(1, expires_at)
            .BindBlob(2, hash)
            .Run();
    });
}

void SqliteStorage::PruneExpiredTokens(int64_t now) {
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM tokens WHERE expires_at <= ?").Bind(1, now).Run();
        db.Prepare("DELETE FROM used_id_tokens WHERE expires_at <= ?").Bind(1, now).Run();
    });
}

bool SqliteStorage::TakeTokenIdOnce(const std::string& token_id, int64_t expires_at) {
    bool taken = false;
    Write([&](SqliteConnection& db) {
        db.Prepare("INSERT OR IGNORE INTO used_id_tokens (token_id, expires_at) VALUES (?, ?)")
            .Bind(1, token_id)
            .Bind(2, expires_at)
            .Run();
        taken = db.Changes() > 0;
    });
    return taken;
}

// ---- cloud store ----

std::map<std::string, std::string> SqliteStorage::LoadItems(AccountId id,
                                                            const std::vector<std::string>& keys) {
    std::map<std::string, std::string> found;
    auto db = Reader();
    for (const auto& key : keys) {
        auto stmt = db->Prepare("SELECT value FROM cloud_items WHERE account_id = ? AND key = ?");
        stmt.Bind(1, id).Bind(2, key);
        if (stmt.Step()) found.emplace(key, stmt.Text(0));
    }
    return found;
}

void SqliteStorage::SaveItems(AccountId id, const std::map<std::string, std::string>& items, int64_t now,
                              const std::map<std::string, std::optional<std::string>>& unchanged) {
    Write([&](SqliteConnection& db) {
        // The single writer makes the check and the write one step.
        for (const auto& [key, text] : unchanged) {
            auto row = db.Prepare("SELECT value FROM cloud_items WHERE account_id = ? AND key = ?");
            row.Bind(1, id).Bind(2, key);
            std::optional<std::string> held;
            if (row.Step()) held = row.Text(0);
            if (held != text) throw StorageConflict("the stored value changed");
        }
        for (const auto& [key, value] : items) {
            db.Prepare(
                  "INSERT INTO cloud_items (account_id, key, value, updated_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, "
                  "updated_at = excluded.updated_at")
                .Bind(1, id)
                .Bind(2, key)
                .Bind(3, value)
                .Bind(4, now)
                .Run();
        }
    });
}

// ---- backend players ----

std::optional<BackendPlayer> SqliteStorage::GetBackendPlayer(AccountId id) {
    auto db = Reader();
    auto stmt =
        db->Prepare("SELECT backend_id, display_name, created_at FROM backend_players WHERE account_id = ?");
    stmt.Bind(1, id);
    if (!stmt.Step()) return std::nullopt;
    return BackendPlayer{id, stmt.Text(0), stmt.Text(1), stmt.Int(2)};
}

std::pair<BackendPlayer, bool> SqliteStorage::EnsureBackendPlayer(AccountId id, const std::string& backend_id,
                                                                  int64_t now) {
    std::pair<BackendPlayer, bool> result;
    Write([&](SqliteConnection& db) {
        auto find = db.Prepare(
            "SELECT backend_id, display_name, created_at FROM backend_players WHERE account_id = ?");
        find.Bind(1, id);
        if (find.Step()) {
            result = {BackendPlayer{id, find.Text(0), find.Text(1), find.Int(2)}, false};
            return;
        }
        db.Prepare("INSERT INTO backend_players (account_id, backend_id, created_at) VALUES (?, ?, ?)")
            .Bind(1, id)
            .Bind(2, backend_id)
            .Bind(3, now)
            .Run();
        result = {BackendPlayer{id, backend_id, "", now}, true};
    });
    return result;
}

void SqliteStorage::SetDisplayName(AccountId id, const std::string& name) {
    Write([&](SqliteConnection& db) {
        db.Prepare("UPDATE backend_players SET display_name = ? WHERE account_id = ?")
            .Bind(1, name)
            .Bind(2, id)
            .Run();
        if (db.Changes() == 0) throw StorageGone("no backend player");
    });
}

std::vector<StatRecord> SqliteStorage::SetStatistics(
    AccountId id, const std::vector<std::pair<std::string, int64_t>>& stats, int64_t now) {
    std::vector<StatRecord> written;
    Write([&](SqliteConnection& db) {
        written.clear();
        int64_t version = next_version_;
        for (const auto& [name, value] : stats) {
            db.Prepare(
                  "INSERT INTO statistics (account_id, name, value, version, updated_at) VALUES (?, ?, ?, ?, "
                  "?) "
                  "ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value, version = "
                  "excluded.version, updated_at = excluded.updated_at")
                .Bind(1, id)
                .Bind(2, name)
                .Bind(3, value)
                .Bind(4, version)
                .Bind(5, now)
                .Run();
            written.push_back({id, name, value, version, now});
            ++version;
        }
        next_version_ = version;
    });
    return written;
}

std::vector<StatRecord> SqliteStorage::GetStatistics(AccountId id) {
    std::vector<StatRecord> out;
    auto db = Reader();
    auto stmt = db->Prepare(
        "SELECT name, value, version, updated_at FROM statistics WHERE account_id = ? ORDER BY name");
    stmt.Bind(1, id);
    while (stmt.Step()) out.push_back({id, stmt.Text(0), stmt.Int(1), stmt.Int(2), stmt.Int(3)});
    return out;
}

void SqliteStorage::ForEachStatistic(const std::function<void(const StatRecord&)>& visit) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT account_id, name, value, version FROM statistics");
    while (stmt.Step()) visit({stmt.Int(0), stmt.Text(1), stmt.Int(2), stmt.Int(3)});
}

std::map<AccountId, BackendPlayer> SqliteStorage::GetBackendPlayers(const std::vector<AccountId>& ids) {
    std::map<AccountId, BackendPlayer> out;
    auto db = Reader();
    for (AccountId id : ids) {
        auto stmt = db->Prepare(
            "SELECT backend_id, display_name, created_at FROM backend_players WHERE account_id = ?");
        stmt.Bind(1, id);
        if (stmt.Step()) out.emplace(id, BackendPlayer{id, stmt.Text(0), stmt.Text(1), stmt.Int(2)});
    }
    return out;
}

// ---- analytics ----

std::vector<std::string> SqliteStorage::GetConsents(AccountId id) {
    std::vector<std::string> out;
    auto db = Reader();
    auto stmt = db->Prepare("SELECT name FROM consents WHERE account_id = ? ORDER BY name");
    stmt.Bind(1, id);
    while (stmt.Step()) out.push_back(stmt.Text(0));
    return out;
}

void SqliteStorage::GrantConsents(AccountId id, const std::vector<std::string>& names, int64_t now) {
    Write([&](SqliteConnection& db) {
        for (const auto& name : names) {
            db.Prepare("INSERT OR IGNORE INTO consents (account_id, name, granted_at) VALUES (?, ?, ?)")
                .Bind(1, id)
                .Bind(2, name)
                .Bind(3, now)
                .Run();
        }
    });
}

size_t SqliteStorage::AddEvents(AccountId id, const std::vector<AnalyticsEvent>& events) {
    size_t stored = 0;
    Write([&](SqliteConnection& db) {
        stored = 0;  // a retried write counts again from the start
        for (const auto& e : events) {
            auto stmt = db.Prepare(
                "INSERT OR IGNORE INTO analytics_events (account_id, name, params, received_at, event_id, "
                "occurred_at) VALUES (?, ?, ?, ?, ?, ?)");
            stmt.Bind(1, id).Bind(2, e.name).Bind(3, e.params_json).Bind(4, e.received_at);
            if (e.event_id.empty())
                stmt.BindNull(5);
            else
                stmt.Bind(5, e.event_id);
            if (e.occurred_at > 0)
                stmt.Bind(6, e.occurred_at);
            else
                stmt.BindNull(6);
            stmt.Run();
            stored += size_t(db.Changes());
        }
    });
    return stored;
}

// ---- quotas ----

AccountUsage SqliteStorage::GetUsage(AccountId id, const std::vector<std::string>& cloud_keys) {
    AccountUsage usage;
    auto db = Reader();
    auto cloud = db->Prepare(
        "SELECT COUNT(*), COALESCE(SUM(LENGTH(CAST(value AS BLOB))), 0) FROM cloud_items WHERE account_id = "
        "?");
    cloud.Bind(1, id);
    if (cloud.Step()) {
        usage.cloud_keys = cloud.Int(0);
        usage.cloud_bytes = cloud.Int(1);
    }
    for (const auto& key : cloud_keys) {
        auto one = db->Prepare(
            "SELECT LENGTH(CAST(value AS BLOB)) FROM cloud_items WHERE account_id = ? AND key = ?");
        one.Bind(1, id).Bind(2, key);
        if (one.Step()) {
            ++usage.listed_keys;
            usage.listed_bytes += one.Int(0);
        }
    }
    auto stats = db->Prepare("SELECT COUNT(*) FROM statistics WHERE account_id = ?");
    stats.Bind(1, id);
    if (stats.Step()) usage.statistics = stats.Int(0);
    auto events = db->Prepare("SELECT COUNT(*) FROM analytics_events WHERE account_id = ?");
    events.Bind(1, id);
    if (events.Step()) usage.events = events.Int(0);
    return usage;
}

}  // namespace qb::server
