/*
 * Stores accounts, tokens, cloud items, statistics and events in one SQLite file. A method that
 * changes data hands a closure to Write, which queues it for a single writer thread; that thread
 * commits waiting jobs in batches, and a second thread then wakes the callers with a result or an
 * exception. Lookups run on the calling thread over pooled reader connections and do not pass
 * through the queue. Quota counters live in one row per account and move in the same job as the
 * rows they count, starting from a full count if that row is missing. Startup locks, opens, checks
 * and migrates the file before either thread starts, and shutdown joins both threads before it
 * closes the writer and drops the lock.
 */
#include "server/sqlite_storage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "server/schema_migrations.h"

namespace qb::server {

namespace {

// What an account holds, as its counters keep it.
struct Counters {
    // cloud_rows counts table rows, not the keys a client sent: a new key saved through SaveCloud
    // adds two, one for the value and one for its version.
    int64_t cloud_rows = 0, cloud_bytes = 0, statistics = 0, events = 0, event_bytes = 0;
    // day_event_bytes belongs to the day in event_day alone; AddEventsWithin sets it back to zero
    // when the quota names another day.
    int64_t event_day = 0, day_event_bytes = 0;
};

// Counted from the rows themselves: for an account from before the counters, once.
Counters CountUsage(SqliteConnection& db, AccountId id) {
    // The day fields stay zero, because the rows are summed without regard to the day they
    // arrived.
    Counters c;
    // LENGTH of a text counts characters, so the cast to BLOB is what makes this a byte count: "é"
    // in UTF-8 is one character but two bytes. SUM over no rows is NULL, which the COALESCE turns
    // into 0.
    auto cloud = db.Prepare(
        "SELECT COUNT(*), COALESCE(SUM(LENGTH(CAST(value AS BLOB))), 0) FROM cloud_items WHERE account_id = "
        "?");
    cloud.Bind(1, id);
    if (cloud.Step()) {
        c.cloud_rows = cloud.Int(0);
        c.cloud_bytes = cloud.Int(1);
    }
    auto stats = db.Prepare("SELECT COUNT(*) FROM statistics WHERE account_id = ?");
    stats.Bind(1, id);
    if (stats.Step()) c.statistics = stats.Int(0);
    // The inner COALESCE matters for events without an id: one NULL term would make the sum of
    // that row NULL, and SUM would then skip its name and params too. InsertEvents adds EventBytes
    // to this same total, so the two measures have to agree.
    auto events = db.Prepare(
        "SELECT COUNT(*), COALESCE(SUM(LENGTH(CAST(name AS BLOB)) + LENGTH(CAST(params AS BLOB)) + "
        "COALESCE(LENGTH(CAST(event_id AS BLOB)), 0)), 0) FROM analytics_events WHERE account_id = ?");
    events.Bind(1, id);
    if (events.Step()) {
        c.events = events.Int(0);
        c.event_bytes = events.Int(1);
    }
    return c;
}

// Returns nullopt when the account has no counter row yet, which is not the same as zero use;
// callers then count the rows themselves.
std::optional<Counters> ReadCounters(SqliteConnection& db, AccountId id) {
    auto row = db.Prepare(
        "SELECT cloud_rows, cloud_bytes, statistics, events, event_bytes, event_day, day_event_bytes "
        "FROM account_usage WHERE account_id = ?");
    row.Bind(1, id);
    if (!row.Step()) return std::nullopt;
    // The braces fill Counters by position, so the order of the selected columns must follow the
    // order in which the fields are declared.
    return Counters{row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Int(4), row.Int(5), row.Int(6)};
}

// The counters of an account inside a write, made from its rows the first time.
Counters EnsureCounters(SqliteConnection& db, AccountId id) {
    // Call this only inside a write: the count and the insert then run on the one writer thread,
    // and no other job can add rows between them. Later calls find the row and skip the full
    // count.
    if (auto c = ReadCounters(db, id)) return *c;
    Counters c = CountUsage(db, id);
    db.Prepare(
          "INSERT INTO account_usage (account_id, cloud_rows, cloud_bytes, statistics, events, event_bytes, "
          "event_day, day_event_bytes) VALUES (?, ?, ?, ?, ?, ?, 0, 0)")
        .Bind(1, id)
        .Bind(2, c.cloud_rows)
        .Bind(3, c.cloud_bytes)
        .Bind(4, c.statistics)
        .Bind(5, c.events)
        .Bind(6, c.event_bytes)
        .Run();
    return c;
}

// Stores absolute totals, not differences, so the values must come from EnsureCounters in the same
// job or they would overwrite another job's changes. EnsureCounters also guarantees the row
// exists; an UPDATE that matches no row changes nothing and reports no error.
void WriteCounters(SqliteConnection& db, AccountId id, const Counters& c) {
    db.Prepare(
          "UPDATE account_usage SET cloud_rows = ?, cloud_bytes = ?, statistics = ?, events = ?, event_bytes "
          "= ?, "
          "event_day = ?, day_event_bytes = ? WHERE account_id = ?")
        .Bind(1, c.cloud_rows)
        .Bind(2, c.cloud_bytes)
        .Bind(3, c.statistics)
        .Bind(4, c.events)
        .Bind(5, c.event_bytes)
        .Bind(6, c.event_day)
        .Bind(7, c.day_event_bytes)
        .Bind(8, id)
        .Run();
}

// Keeps a NULL column apart from an empty text, so that a row stored without a checksum reaches
// CheckRow as nullopt rather than as a checksum of "".
std::optional<std::string> OptionalText(const Statement& s, int column) {
    if (s.IsNull(column)) return std::nullopt;
    return s.Text(column);
}

// A cloud row's checked value, or nullopt when there is none.
std::optional<std::string> StoredCloudValue(SqliteConnection& db, AccountId id, const std::string& key) {
    auto row = db.Prepare("SELECT value, checksum FROM cloud_items WHERE account_id = ? AND key = ?");
    row.Bind(1, id).Bind(2, key);
    if (!row.Step()) return std::nullopt;
    std::string value = row.Text(0);
    // The checksum is computed from the account and the key as well as the value, so a reader must
    // pass exactly the three things the writer of the row passed.
    CheckRow(OptionalText(row, 1), CloudChecksum(id, key, value),
             "cloud value '" + key + "' of account " + std::to_string(id));
    return value;
}

// What a save needs of a key before it writes: the stored version (checked) and how many bytes the
// value's and the version's rows hold now (nullopt: no row), in one statement.
struct CloudPair {
    // Zero stands for a key with no version row, so the first SaveCloud of a key stores version 1.
    int64_t version = 0;
    // A stored empty value has 0 bytes, while a missing row is nullopt. PutKnownCloudRow relies on
    // the difference: only nullopt makes it count a new row.
    std::optional<int64_t> value_bytes, version_bytes;
};

CloudPair ReadCloudPair(SqliteConnection& db, AccountId id, const std::string& key) {
    // Two point look-ups: SQLite answers "key IN (?, ?)" through a temporary table, at twice the
    // cost, and this runs on the writer for every save.
    CloudPair pair;
    // The two rows are looked up independently. A value written by SaveItems alone has no version
    // row, so it comes back with its byte size, version 0 and version_bytes unset.
    auto value_row =
        db.Prepare("SELECT LENGTH(CAST(value AS BLOB)) FROM cloud_items WHERE account_id = ? AND key = ?");
    value_row.Bind(1, id).Bind(2, key);
    if (value_row.Step()) pair.value_bytes = value_row.Int(0);
    std::string version_key = CloudVersionKey(key);
    auto version_row = db.Prepare("SELECT value, checksum FROM cloud_items WHERE account_id = ? AND key = ?");
    version_row.Bind(1, id).Bind(2, version_key);
    if (!version_row.Step()) return pair;
    std::string value = version_row.Text(0);
    std::string sum = CloudChecksum(id, version_key, value);
    if (!version_row.IsNull(1) && version_row.Text(1) != sum)  // the message only for a mismatch
        CheckRow(OptionalText(version_row, 1), sum,
                 "cloud value '" + version_key + "' of account " + std::to_string(id));
    // size() counts bytes, the same unit as the BLOB length used for the value row, so both can be
    // subtracted from cloud_bytes.
    pair.version_bytes = static_cast<int64_t>(value.size());
    try {
        // stoll throws when the text does not start with a number or when the number does not fit
        // in 64 bits; either is reported as a corrupt row instead of escaping as a standard
        // library exception.
        pair.version = std::stoll(value);
    } catch (const std::exception&) {
        throw StorageCorrupt("the version of cloud value '" + key + "' of account " + std::to_string(id) +
                             " is not a number");
    }
    return pair;
}

// Writes a row whose current size the caller read, with its checksum, and moves the counters.
void PutKnownCloudRow(SqliteConnection& db, AccountId id, const std::string& key, const std::string& value,
                      const std::string& checksum, std::optional<int64_t> old_bytes, int64_t now,
                      Counters& c) {
    // Replacing a 100-byte value with 130 bytes leaves cloud_rows alone and moves cloud_bytes by
    // -100 and +130. A new 130-byte row adds 1 and 130. The old size must have been read in this
    // same job, or the totals drift from the rows.
    if (old_bytes)
        c.cloud_bytes -= *old_bytes;
    else
        ++c.cloud_rows;
    c.cloud_bytes += static_cast<int64_t>(value.size());
    db.Prepare(
          "INSERT INTO cloud_items (account_id, key, value, updated_at, checksum) VALUES (?, ?, ?, ?, ?) "
          "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, "
          "updated_at = excluded.updated_at, checksum = excluded.checksum")
        .Bind(1, id)
        .Bind(2, key)
        .Bind(3, value)
        .Bind(4, now)
        .Bind(5, checksum)
        .Run();
}

// Writes one cloud row with its checksum, reading its size first, and moves the counters.
void PutCloudRow(SqliteConnection& db, AccountId id, const std::string& key, const std::string& value,
                 int64_t now, Counters& c) {
    auto old =
        db.Prepare("SELECT LENGTH(CAST(value AS BLOB)) FROM cloud_items WHERE account_id = ? AND key = ?");
    old.Bind(1, id).Bind(2, key);
    // Stays nullopt when the key has no row, which tells PutKnownCloudRow to count a new one.
    std::optional<int64_t> bytes;
    if (old.Step()) bytes = old.Int(0);
    PutKnownCloudRow(db, id, key, value, CloudChecksum(id, key, value), bytes, now, c);
}

// Thrown by a job to roll back its own writes when a check inside it refuses them.
struct RefusedInside {};

// True when the table exists (a database made before the version table has none of it).
bool HasTable(SqliteConnection& db, const char* table) {
    auto row = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    row.Bind(1, std::string_view(table));
    return row.Step();
}

bool HasColumn(SqliteConnection& db, const char* table, const char* column) {
    auto row = db.Prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    row.Bind(1, std::string_view(table)).Bind(2, std::string_view(column));
    return row.Step();
}

// Gives 0 both when the version table is missing and when it is empty, since MAX over no rows is
// NULL. Migrate then runs each step numbered above 0.
int64_t SchemaVersion(SqliteConnection& db) {
    if (!HasTable(db, "schema_version")) return 0;
    auto row = db.Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    return row.Step() ? row.Int(0) : 0;
}

// Brings the file to the latest schema, one step a transaction, so a failing step leaves the file
// at the step before it; a file with steps this server does not know is refused untouched.
void Migrate(SqliteConnection& db, const std::string& path) {
    int64_t version = SchemaVersion(db);
    if (version > LatestSchemaVersion()) throw SchemaTooNew(NewerSchemaMessage("database " + path, version));
    const int64_t from = version;
    for (const Migration& step : SchemaMigrations()) {
        // The list must be in ascending order, because version moves up to each step as it is
        // applied. A file at version 3 with steps 1 to 5 skips three and runs 4 and 5; if 5 stood
        // before 4, step 4 would be skipped.
        if (step.version <= version) continue;
        // IMMEDIATE takes the write lock at the start instead of at the first change. SQLite runs
        // schema changes inside transactions, so the step and the row that records it are
        // committed together or not at all.
        db.Exec("BEGIN IMMEDIATE");
        try {
            db.Exec(
                "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                "applied_at INTEGER NOT NULL)");
            // A step that names a column is not run when the column is already there, since adding
            // it again would fail. The step is still recorded below as applied, so it is not
            // considered again.
            if (!step.column || !HasColumn(db, step.table, step.column)) db.Exec(step.sqlite);
            db.Prepare("INSERT INTO schema_version (version, name, applied_at) VALUES (?, ?, ?)")
                .Bind(1, step.version)
                .Bind(2, std::string_view(step.name))
                .Bind(3, static_cast<int64_t>(std::time(nullptr)))
                .Run();
            db.Exec("COMMIT");
        } catch (const StorageError& e) {
            try {
                db.Exec("ROLLBACK");
            } catch (const StorageError&) {
                // SQLite already rolled back on its own (a full disk, say).
            }
            throw StorageError("schema step " + std::to_string(step.version) + " (" + step.name +
                               ") failed: " + e.what());
        }
        version = step.version;
    }
    if (version != from)
        spdlog::info("database {}: schema brought from version {} to {}", path, from, version);
}

// One server per database file: the rank index lives in the server's memory and is updated only by
// its own writes, so a second server on the same file would serve leaderboards that disagree.
// An exclusive lock on "<db>.lock", held for the server's life and released by the kernel when
// the process dies however it dies, keeps a second one out. The file names the holder's pid.
int LockDatabase(const std::string& path) {
    std::string lock_path = path + ".lock";
    // The file is opened without O_TRUNC, because at this point another server may hold the lock
    // and its pid must stay readable. O_CLOEXEC keeps the descriptor out of programs started by
    // this process; an inherited copy would keep the lock alive after the server is gone.
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StorageError("cannot open " + lock_path + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // server to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because the pread and close that follow may overwrite errno before it is
        // examined.
        int err = errno;
        char text[32] = {};
        // Reads one byte less than the zeroed buffer holds. An empty file or a failed read gives n
        // <= 0, and the message then says "(unknown)".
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
    // Truncating first removes the previous holder's digits: writing "99" and a newline over
    // "12345" and a newline would otherwise leave a stray "45" behind.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds regardless; only the holder's name for a second server is missing.
    }
    // The caller owns the descriptor, and closing it releases the lock. The file itself stays on
    // disk; its presence alone does not mean that a server is running.
    return fd;
}

// A damaged file is refused at start, with SQLite's own findings, instead of serving errors on
// every write later.
void CheckIntegrity(SqliteConnection& db, const std::string& path) {
    std::string findings;
    try {
        // quick_check returns the single row "ok" for a sound file and otherwise one row for each
        // problem, so an empty findings string means the check passed.
        auto check = db.Prepare("PRAGMA quick_check");
        while (check.Step()) {
            std::string line = check.Text(0);
            if (line == "ok") continue;
            if (!findings.empty()) findings += "; ";
            findings += line;
            // Keeps the error message readable for a badly damaged file. The line that crosses 400
            // characters is still kept whole.
            if (findings.size() > 400) break;
        }
    } catch (const StorageError& e) {
        // A file SQLite cannot read at all fails here with an exception instead of rows; its text
        // replaces whatever was gathered, so both cases end in the same refusal.
        findings = e.what();
    }
    if (!findings.empty())
        throw StorageError("database " + path + " failed its integrity check (" + findings +
                           "); restore it from a backup or move it away");
}

}  // namespace

// The pool gets a factory, not a connection: reader connections are made when asked for, with the
// same path and sync setting as the writer.
SqliteStorage::SqliteStorage(const std::string& path, bool full_sync)
    : path_(path), full_sync_(full_sync), readers_(ConnectionPool<SqliteConnection>::kUnbounded, [this] {
          return std::make_unique<SqliteConnection>(path_, full_sync_);
      }) {
    // Taken before the file is opened, so a second server is turned away before it can touch the
    // database. It stands outside the try because a failure here leaves nothing to release.
    lock_fd_ = LockDatabase(path_);
    try {
        writer_ = std::make_unique<SqliteConnection>(path_, full_sync_);
        CheckIntegrity(*writer_, path_);
        Migrate(*writer_, path_);
        auto stmt = writer_->Prepare("SELECT COALESCE(MAX(version), 0) FROM statistics");
        // Continues after the highest version stored: 41 gives 42, and an empty table gives 1. No
        // lock is needed, as the writer thread, which uses this value from then on, has not
        // started.
        if (stmt.Step()) next_version_ = stmt.Int(0) + 1;
    } catch (const SchemaTooNew&) {
        // No destructor runs for an object whose constructor throws, so the handlers release
        // things by hand, the connection before the lock. This error has its own handler so that
        // it keeps its type and message.
        writer_.reset();
        ::close(lock_fd_);
        throw;
    } catch (const StorageError& e) {
        writer_.reset();
        ::close(lock_fd_);
        // A file that is not a database at all fails on its first statement.
        std::string what = e.what();
        // CheckIntegrity has already put the path and the words "integrity check" in its message;
        // other failures get a prefix here so that the operator sees which file is meant.
        if (what.find("integrity check") == std::string::npos)
            what = "database " + path_ + " cannot be used: " + what;
        throw StorageError(what);
    }
    // Linux allows thread names of at most 15 characters, which "qb-sqlite-write" uses up exactly;
    // a longer name would be refused and the thread would keep its old one.
    writer_thread_ = std::thread([this] {
        // Named for top -H and perf: every write of the file goes through this one thread.
        ::pthread_setname_np(::pthread_self(), "qb-sqlite-write");
        WriterLoop();
        {
            // The flag is set under the mutex so that the completer cannot test it, find it false
            // and go to sleep just after the notification. It is set after WriterLoop returns,
            // when no further batch can be added.
            std::lock_guard lock(finished_mutex_);
            writer_done_ = true;
        }
        finished_cv_.notify_one();
    });
    completer_thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "qb-sqlite-done");
        CompleterLoop();
    });
}

SqliteStorage::~SqliteStorage() {
    {
        // From here Write refuses new jobs, while those already queued are still carried out
        // before the writer thread ends.
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    queue_cv_.notify_all();
    // The writer is joined first because the completer ends only once writer_done_ is set and the
    // last batch has been reported.
    writer_thread_.join();
    completer_thread_.join();
    // Fold the WAL back into the main file so a clean stop leaves one self-contained file.
    try {
        // Runs on this thread, which is allowed only because the writer thread has ended. A
        // failure is ignored: the WAL then stays beside the file and SQLite picks it up at the
        // next open.
        writer_->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StorageError&) {
    }
    readers_.CloseIdle();
    writer_.reset();
    ::close(lock_fd_);  // only now may another server open the file
}

// Runs the work on the writer thread and blocks until its batch is committed or has failed; an
// exception from the work comes out of get() here. Because the caller waits, the closure may
// capture the caller's locals by reference. A job must not call Write itself: the writer thread
// would wait for a job that only it can run.
void SqliteStorage::Write(std::function<void(SqliteConnection&)> work) {
    std::future<void> done;
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) throw StorageError("storage is shutting down");
        queue_.push_back(Job{std::move(work), {}});
        // The future must be fetched while the mutex is held, since the writer may move the job
        // out of the queue as soon as it is released.
        done = queue_.back().done.get_future();
    }
    queue_cv_.notify_one();
    done.get();
}

// Takes whatever has queued up and commits it as one transaction, so many waiting callers share
// the cost of one commit. With 600 jobs waiting, the first round takes 512 and the next 88; with
// one job waiting, it runs at once.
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
        // One slot for each job at the same index; a null pointer means the job succeeded.
        std::vector<std::exception_ptr> errors(batch.size());
        std::exception_ptr batch_error;
        try {
            // Prepared once like any statement: a batch runs these for every job it holds.
            writer_->Prepare("BEGIN IMMEDIATE").Run();
            for (size_t i = 0; i < batch.size(); ++i) {
                // The savepoint confines a failing job to its own changes: the jobs before and
                // after it in the batch still commit.
                writer_->Prepare("SAVEPOINT job").Run();
                try {
                    batch[i].work(*writer_);
                    writer_->Prepare("RELEASE job").Run();
                } catch (...) {
                    errors[i] = std::current_exception();
                    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE
                    // after it is needed before the next job opens its own. If either throws, the
                    // outer handler fails the whole batch.
                    writer_->Prepare("ROLLBACK TO job").Run();
                    writer_->Prepare("RELEASE job").Run();
                }
            }
            writer_->Prepare("COMMIT").Run();
        } catch (...) {
            // Reached when BEGIN, COMMIT or the undoing of a job fails. Nothing of the batch
            // counts as stored then, so this error replaces the individual results, including
            // those of jobs that had succeeded.
            batch_error = std::current_exception();
            try {
                // Fails when no transaction is open, for instance when BEGIN itself was refused;
                // that error is dropped because batch_error already tells what went wrong.
                writer_->Exec("ROLLBACK");
            } catch (...) {
            }
        }
        // Only now, after the commit, may any caller learn that its write is stored. Waking each
        // of them is a system call; the completer does it while this thread goes on with the
        // next batch.
        if (batch_error) std::fill(errors.begin(), errors.end(), batch_error);
        {
            std::lock_guard lock(finished_mutex_);
            // The jobs move along with their promises, so the completer is the one that answers
            // the callers.
            finished_.push_back(Finished{std::move(batch), std::move(errors)});
        }
        finished_cv_.notify_one();
    }
}

void SqliteStorage::CompleterLoop() {
    for (;;) {
        std::deque<Finished> ready;
        {
            std::unique_lock lock(finished_mutex_);
            finished_cv_.wait(lock, [this] { return writer_done_ || !finished_.empty(); });
            if (finished_.empty()) return;  // the writer has stopped and everything is told
            // Takes all finished batches in one swap, so the mutex is free for the writer while
            // the callers are being woken.
            ready.swap(finished_);
        }
        for (auto& batch : ready)
            for (size_t i = 0; i < batch.jobs.size(); ++i) {
                if (batch.errors[i])
                    batch.jobs[i].done.set_exception(batch.errors[i]);
                else
                    batch.jobs[i].done.set_value();
            }
    }
}

// ---- accounts ----

std::optional<AccountId> SqliteStorage::CreateAccount(const std::string& player_id, int64_t now,
                                                      const std::optional<Identity>& identity) {
    // Filled in by the job but returned only if Write returns, that is after the commit; a failed
    // batch throws and the id never gets out.
    std::optional<AccountId> created;
    Write([&](SqliteConnection& db) {
        if (identity) {
            // Looked up in the same job as the inserts, so of two simultaneous requests with the
            // same new identity one creates the account and the other gets nullopt.
            auto find = db.Prepare("SELECT 1 FROM identities WHERE provider = ? AND subject = ?");
            find.Bind(1, identity->provider).Bind(2, identity->subject);
            if (find.Step()) return;
        }
        db.Prepare("INSERT INTO accounts (player_id, created_at) VALUES (?, ?)")
            .Bind(1, player_id)
            .Bind(2, now)
            .Run();
        // Has to be read before the identity is inserted, because that insert may replace the
        // connection's last row id.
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
    // The provider breaks ties between identities linked at the same time, so the order stays the
    // same from call to call.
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

// The order of the checks decides the answer. Linking an identity the account already has gives
// AlreadyLinkedHere, because its owner is looked up before the provider; a different identity of
// the same provider gives ProviderTaken. All checks share one job with the insert, so their
// answers still hold when it runs.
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
        // Changes() reports the last completed change on the connection, so it must be read before
        // the job runs another one.
        removed = db.Changes() > 0;
    });
    return removed;
}

bool SqliteStorage::DeleteAccount(AccountId id) {
    bool removed = false;
    Write([&](SqliteConnection& db) {
        db.Prepare("DELETE FROM accounts WHERE id = ?").Bind(1, id).Run();
        // sqlite3_changes counts the rows the statement deleted directly, not those removed
        // through foreign keys, so this is 1 for an account that existed and 0 otherwise.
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

// Does not look at the time: an expired token is still returned until it is pruned, and expires_at
// lets the caller decide.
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
        // MAX with two arguments compares within the row, so a token's life can grow but not
        // shrink: with 1000 stored, a request for 900 leaves 1000. An unknown hash changes
        // nothing.
        db.Prepare("UPDATE tokens SET expires_at = MAX(expires_at, ?) WHERE hash = ?")
            .Bind(1, expires_at)
            .BindBlob(2, hash)
            .Run();
    });
}

void SqliteStorage::PruneExpiredTokens(int64_t now) {
    Write([&](SqliteConnection& db) {
        // The limit is inclusive, so a token that expires exactly at now is removed.
        db.Prepare("DELETE FROM tokens WHERE expires_at <= ?").Bind(1, now).Run();
        // Once its row is gone, an id would be accepted by TakeTokenIdOnce again, so the
        // expires_at given there has to cover the whole time in which the id must not be reused.
        db.Prepare("DELETE FROM used_id_tokens WHERE expires_at <= ?").Bind(1, now).Run();
    });
}

bool SqliteStorage::TakeTokenIdOnce(const std::string& token_id, int64_t expires_at) {
    bool taken = false;
    Write([&](SqliteConnection& db) {
        // The insert is both test and claim: a token id already present is ignored and changes no
        // row, so of two simultaneous calls with the same id one gets true and the other false.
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
    // Keys without a row are left out of the result instead of being given an empty value. A row
    // that fails its check ends the whole load with an exception.
    std::map<std::string, std::string> found;
    auto db = Reader();
    for (const auto& key : keys)
        if (auto value = StoredCloudValue(*db, id, key)) found.emplace(key, std::move(*value));
    return found;
}

void SqliteStorage::SaveItems(AccountId id, const std::map<std::string, std::string>& items, int64_t now,
                              const std::map<std::string, std::optional<std::string>>& unchanged) {
    // An expectation of nullopt in unchanged means that the key must not exist yet. The
    // expectations are compared before the first row is written, and one mismatch refuses the
    // whole save.
    Write([&](SqliteConnection& db) {
        // The single writer makes the check and the write one step.
        for (const auto& [key, text] : unchanged)
            if (StoredCloudValue(db, id, key) != text) throw StorageConflict("the stored value changed");
        Counters c = EnsureCounters(db, id);
        for (const auto& [key, value] : items) PutCloudRow(db, id, key, value, now, c);
        WriteCounters(db, id, c);
    });
}

CloudSaveResult SqliteStorage::SaveCloud(AccountId id, const CloudSave& save) {
    // A value's checksum needs nothing stored, and hashing a profile is the largest part of a
    // save's work: it is done here, on the caller's thread, so the one writer spends its time on
    // the file.
    std::vector<std::string> sums;
    sums.reserve(save.items.size());
    // Pushed in the iteration order of save.items; the write below walks the same map and picks
    // its checksums by position.
    for (const auto& [key, text] : save.items) sums.push_back(CloudChecksum(id, key, text));
    CloudSaveResult result;
    try {
        Write([&](SqliteConnection& db) {
            result = CloudSaveResult{};
            Counters c = EnsureCounters(db, id);
            std::map<std::string, CloudPair> current;
            // The stored versions are read before anything is written, so a conflict on the last
            // key is known before the first is replaced.
            for (const auto& [key, text] : save.items) current[key] = ReadCloudPair(db, id, key);
            for (const auto& [key, version] : save.expected_versions) {
                auto it = current.find(key);
                // With version 7 stored and 6 expected, the result is VersionConflict with 7
                // listed for that key. An expected version for a key that is not among the items
                // is ignored.
                if (it != current.end() && it->second.version != version)
                    result.versions[key] = it->second.version;
            }
            if (!result.versions.empty()) {
                result.outcome = CloudSaveResult::Outcome::VersionConflict;
                return;
            }
            // c keeps the usage before the save and after what the save would leave. With max_rows
            // 10 and 12 rows already held, replacing a value leaves 12 and passes, while a new key
            // with its version row would make 14 and is refused.
            Counters after = c;
            size_t item = 0;
            for (const auto& [key, text] : save.items) {
                const CloudPair& pair = current[key];
                PutKnownCloudRow(db, id, key, text, sums[item++], pair.value_bytes, save.now, after);
                // The version is stored as decimal text in a row of its own and counts towards the
                // quota: going from 9 to 10 adds a byte.
                std::string version_key = CloudVersionKey(key), version = std::to_string(pair.version + 1);
                PutKnownCloudRow(db, id, version_key, version, CloudChecksum(id, version_key, version),
                                 pair.version_bytes, save.now, after);
                result.versions[key] = pair.version + 1;
            }
            // Replacing what is there within the quota always works; growing past it never does.
            if (after.cloud_rows > save.max_rows && after.cloud_rows > c.cloud_rows)
                result.outcome = CloudSaveResult::Outcome::TooManyKeys;
            else if (after.cloud_bytes > save.max_bytes && after.cloud_bytes > c.cloud_bytes)
                result.outcome = CloudSaveResult::Outcome::TooManyBytes;
            // The rows have already been written inside the savepoint, so refusing takes an
            // exception to undo them. It travels through Write to the handler below, which drops
            // it, and result still carries the outcome. The versions are cleared because none of
            // them was kept.
            if (result.outcome != CloudSaveResult::Outcome::Saved) {
                result.versions.clear();
                throw RefusedInside{};  // rolls back this save's rows alone
            }
            WriteCounters(db, id, after);
        });
    } catch (const RefusedInside&) {
    }
    return result;
}

// ---- backend players ----

namespace {

// A backend player row (backend_id, display_name, created_at, checksum from `column`), checked.
BackendPlayer CheckedPlayer(const Statement& row, AccountId id, int column = 0) {
    BackendPlayer p{id, row.Text(column), row.Text(column + 1), row.Int(column + 2)};
    CheckRow(OptionalText(row, column + 3), PlayerChecksum(id, p.backend_id, p.display_name, p.created_at),
             "backend player of account " + std::to_string(id));
    return p;
}

// Expects name, value, version, updated_at and checksum in that order. The checksum covers the
// account, name and value; version and updated_at are not part of it.
StatRecord CheckedStatistic(const Statement& row, AccountId id) {
    StatRecord s{id, row.Text(0), row.Int(1), row.Int(2), row.Int(3)};
    CheckRow(OptionalText(row, 4), StatChecksum(id, s.name, s.value),
             "statistic '" + s.name + "' of account " + std::to_string(id));
    return s;
}

}  // namespace

std::optional<BackendPlayer> SqliteStorage::GetBackendPlayer(AccountId id) {
    auto db = Reader();
    auto stmt = db->Prepare(
        "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = ?");
    stmt.Bind(1, id);
    if (!stmt.Step()) return std::nullopt;
    return CheckedPlayer(stmt, id);
}

// The flag in the pair is true when the player was created by this call. If one exists, the given
// backend_id is unused and the stored one is returned.
std::pair<BackendPlayer, bool> SqliteStorage::EnsureBackendPlayer(AccountId id, const std::string& backend_id,
                                                                  int64_t now) {
    std::pair<BackendPlayer, bool> result;
    Write([&](SqliteConnection& db) {
        auto find = db.Prepare(
            "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = "
            "?");
        find.Bind(1, id);
        if (find.Step()) {
            result = {CheckedPlayer(find, id), false};
            return;
        }
        // display_name is left to the column's default while the checksum is computed for "", so
        // that default has to stay an empty text.
        db.Prepare(
              "INSERT INTO backend_players (account_id, backend_id, created_at, checksum) VALUES (?, ?, ?, "
              "?)")
            .Bind(1, id)
            .Bind(2, backend_id)
            .Bind(3, now)
            .Bind(4, PlayerChecksum(id, backend_id, "", now))
            .Run();
        result = {BackendPlayer{id, backend_id, "", now}, true};
    });
    return result;
}

void SqliteStorage::SetDisplayName(AccountId id, const std::string& name) {
    Write([&](SqliteConnection& db) {
        auto find = db.Prepare(
            "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = "
            "?");
        find.Bind(1, id);
        if (!find.Step()) throw StorageGone("no backend player");
        // The checksum covers the whole player, so the other fields are needed to compute the new
        // one. Checking the old row first keeps an altered row from being given a fresh, matching
        // checksum.
        BackendPlayer p = CheckedPlayer(find, id);
        db.Prepare("UPDATE backend_players SET display_name = ?, checksum = ? WHERE account_id = ?")
            .Bind(1, name)
            .Bind(2, PlayerChecksum(id, p.backend_id, name, p.created_at))
            .Bind(3, id)
            .Run();
    });
}

std::vector<StatRecord> SqliteStorage::SetStatistics(
    AccountId id, const std::vector<std::pair<std::string, int64_t>>& stats, int64_t now) {
    std::vector<StatRecord> written;
    Write([&](SqliteConnection& db) {
        written.clear();
        Counters c = EnsureCounters(db, id);
        // Each statistic written gets its own rising number: starting at 42, two statistics get 42
        // and 43 and the next call starts at 44. Jobs run only on the writer thread, so
        // next_version_ needs no lock.
        int64_t version = next_version_;
        for (const auto& [name, value] : stats) {
            auto held = db.Prepare("SELECT 1 FROM statistics WHERE account_id = ? AND name = ?");
            held.Bind(1, id).Bind(2, name);
            // Counts a name only the first time it is stored. A name given twice in one call is
            // found by the second look-up, so it adds one to the counter and keeps the later value
            // and version.
            if (!held.Step()) ++c.statistics;
            db.Prepare(
                  "INSERT INTO statistics (account_id, name, value, version, updated_at, checksum) "
                  "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, name) DO UPDATE SET value = "
                  "excluded.value, "
                  "version = excluded.version, updated_at = excluded.updated_at, checksum = "
                  "excluded.checksum")
                .Bind(1, id)
                .Bind(2, name)
                .Bind(3, value)
                .Bind(4, version)
                .Bind(5, now)
                .Bind(6, StatChecksum(id, name, value))
                .Run();
            written.push_back({id, name, value, version, now});
            ++version;
        }
        WriteCounters(db, id, c);
        // Moved on only when the statements above have gone through, so a job that throws leaves
        // the number as it was. If the commit fails afterwards, the numbers are skipped, not used
        // twice.
        next_version_ = version;
    });
    return written;
}

std::vector<StatRecord> SqliteStorage::GetStatistics(AccountId id) {
    std::vector<StatRecord> out;
    auto db = Reader();
    auto stmt = db->Prepare(
        "SELECT name, value, version, updated_at, checksum FROM statistics WHERE account_id = ? ORDER BY "
        "name");
    stmt.Bind(1, id);
    while (stmt.Step()) out.push_back(CheckedStatistic(stmt, id));
    return out;
}

// The visitor runs while the statement is still reading, so a slow one keeps a reader connection
// busy for the whole scan. Rows without a checksum are visited unchecked.
void SqliteStorage::ForEachStatistic(const std::function<void(const StatRecord&)>& visit) {
    auto db = Reader();
    auto stmt = db->Prepare("SELECT account_id, name, value, version, updated_at, checksum FROM statistics");
    while (stmt.Step()) {
        StatRecord s{stmt.Int(0), stmt.Text(1), stmt.Int(2), stmt.Int(3), stmt.Int(4)};
        // An altered score never reaches the boards; the rest of them still load.
        std::optional<std::string> sum;
        if (!stmt.IsNull(5)) sum = stmt.Text(5);
        if (sum && *sum != StatChecksum(s.account, s.name, s.value)) {
            spdlog::error(
                "stored value altered: statistic '{}' of account {} does not match its checksum; left out",
                s.name, s.account);
            continue;
        }
        visit(s);
    }
}

std::map<AccountId, BackendPlayer> SqliteStorage::GetBackendPlayers(const std::vector<AccountId>& ids) {
    std::map<AccountId, BackendPlayer> out;
    auto db = Reader();
    for (AccountId id : ids) {
        auto stmt = db->Prepare(
            "SELECT backend_id, display_name, created_at, checksum FROM backend_players WHERE account_id = "
            "?");
        stmt.Bind(1, id);
        // Accounts without a backend player are simply absent from the map, so callers must not
        // expect an entry for each id.
        if (!stmt.Step()) continue;
        try {
            out.emplace(id, CheckedPlayer(stmt, id));
        } catch (const StorageCorrupt& e) {
            // A board lists everyone else; the altered row is left out and told.
            spdlog::error("{}; left out of the board", e.what());
        }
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
            // A consent already given is ignored, so it keeps the time at which it was first
            // granted.
            db.Prepare("INSERT OR IGNORE INTO consents (account_id, name, granted_at) VALUES (?, ?, ?)")
                .Bind(1, id)
                .Bind(2, name)
                .Bind(3, now)
                .Run();
        }
    });
}

namespace {

// Stores the events not delivered before and moves the counters by what was stored.
size_t InsertEvents(SqliteConnection& db, AccountId id, const std::vector<AnalyticsEvent>& events,
                    Counters& c) {
    size_t stored = 0;
    for (const auto& e : events) {
        auto stmt = db.Prepare(
            "INSERT OR IGNORE INTO analytics_events (account_id, name, params, received_at, event_id, "
            "occurred_at) VALUES (?, ?, ?, ?, ?, ?)");
        stmt.Bind(1, id).Bind(2, e.name).Bind(3, e.params_json).Bind(4, e.received_at);
        // SQLite treats NULLs in a unique key as distinct, so events without an id do not count as
        // repeats of one another, as equal empty texts would.
        if (e.event_id.empty())
            stmt.BindNull(5);
        else
            stmt.Bind(5, e.event_id);
        // A time of zero or below is stored as NULL, meaning that it is not known when the event
        // happened.
        if (e.occurred_at > 0)
            stmt.Bind(6, e.occurred_at);
        else
            stmt.BindNull(6);
        stmt.Run();
        // An ignored repeat changes no row, so it moves neither the result nor the counters.
        if (db.Changes() > 0) {
            ++stored;
            ++c.events;
            c.event_bytes += EventBytes(e);
            c.day_event_bytes += EventBytes(e);
        }
    }
    return stored;
}

}  // namespace

size_t SqliteStorage::AddEvents(AccountId id, const std::vector<AnalyticsEvent>& events) {
    size_t stored = 0;
    Write([&](SqliteConnection& db) {
        // No quota is applied here; the events are stored whatever the account already holds.
        Counters c = EnsureCounters(db, id);
        stored = InsertEvents(db, id, events, c);  // a retried write counts again from the start
        WriteCounters(db, id, c);
    });
    return stored;
}

EventsResult SqliteStorage::AddEventsWithin(AccountId id, const std::vector<AnalyticsEvent>& events,
                                            const EventQuota& quota) {
    EventsResult result;
    Write([&](SqliteConnection& db) {
        result = EventsResult{};
        Counters c = EnsureCounters(db, id);
        // The first batch of another day starts the daily total from zero. With 500 bytes recorded
        // for day 10, a quota for day 11 begins at 0, while the overall totals carry on.
        if (c.event_day != quota.day) {
            c.event_day = quota.day;
            c.day_event_bytes = 0;
        }
        int64_t count = static_cast<int64_t>(events.size()), bytes = 0;
        // The whole batch is measured before anything is stored, repeats included. With 8 events
        // held and a limit of 10, a batch of 3 is refused even if 2 of them are already stored.
        for (const auto& e : events) bytes += EventBytes(e);
        // The limits are inclusive, so 8 held and 2 more pass a limit of 10. A batch is taken or
        // refused as a whole, and the first limit exceeded in this order names the outcome.
        if (c.events + count > quota.max_events) {
            result.outcome = EventsResult::Outcome::TooManyEvents;
        } else if (c.event_bytes + bytes > quota.max_bytes) {
            result.outcome = EventsResult::Outcome::TooManyBytes;
        } else if (c.day_event_bytes + bytes > quota.max_day_bytes) {
            result.outcome = EventsResult::Outcome::TooManyBytesToday;
        } else {
            result.stored = InsertEvents(db, id, events, c);
        }
        // Written after a refusal too, so that the change of day above is kept.
        WriteCounters(db, id, c);
    });
    return result;
}

// ---- quotas ----

AccountUsage SqliteStorage::GetUsage(AccountId id, const std::vector<std::string>& cloud_keys) {
    AccountUsage usage;
    auto db = Reader();
    auto counters = ReadCounters(*db, id);
    // A reader does not create the counter row; without one, the rows are counted on each call
    // until the account's first counted write stores it.
    Counters c = counters ? *counters : CountUsage(*db, id);
    // Despite the field's name this is a number of rows, with version rows included.
    usage.cloud_keys = c.cloud_rows;
    usage.cloud_bytes = c.cloud_bytes;
    usage.statistics = c.statistics;
    usage.events = c.events;
    usage.event_bytes = c.event_bytes;
    for (const auto& key : cloud_keys) {
        auto one = db->Prepare(
            "SELECT LENGTH(CAST(value AS BLOB)) FROM cloud_items WHERE account_id = ? AND key = ?");
        one.Bind(1, id).Bind(2, key);
        // Only keys that have a row are counted, and a key listed twice counts twice.
        if (one.Step()) {
            ++usage.listed_keys;
            usage.listed_bytes += one.Int(0);
        }
    }
    return usage;
}

}  // namespace qb::server
