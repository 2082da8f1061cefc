#include "server/redis_leaderboards.h"

#include <hiredis/hiredis.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

#include "server/metrics.h"
#include "server/sqlite_db.h"  // StorageError

namespace qb::server {

namespace {

// KEYS: board, versions, removed, boards. ARGV: member, score, version, statistic.
const char* const kApplyScript = R"lua(
if redis.call('ZSCORE', KEYS[3], ARGV[1]) then return 0 end
local held = redis.call('HGET', KEYS[2], ARGV[1])
if held and tonumber(held) >= tonumber(ARGV[3]) then return 0 end
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
redis.call('ZADD', KEYS[1], ARGV[2], ARGV[1])
redis.call('SADD', KEYS[4], ARGV[4])
return 1
)lua";

// KEYS: removed, boards. ARGV: member, key prefix, seconds a removal mark is kept.
// A write that committed just before its account was deleted can arrive just after; the mark keeps
// it out. Such a write is in flight for moments, so marks older than the keep time are dropped.
const char* const kRemoveScript = R"lua(
local now = tonumber(redis.call('TIME')[1])
redis.call('ZADD', KEYS[1], now, ARGV[1])
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - tonumber(ARGV[3]))
for _, name in ipairs(redis.call('SMEMBERS', KEYS[2])) do
  redis.call('ZREM', ARGV[2] .. 'lb:' .. name, ARGV[1])
  redis.call('HDEL', ARGV[2] .. 'ver:' .. name, ARGV[1])
end
return 1
)lua";

// KEYS: board. ARGV: member. Position and score read together.
const char* const kFindScript = R"lua(
local rank = redis.call('ZRANK', KEYS[1], ARGV[1])
if not rank then return false end
return {rank, redis.call('ZSCORE', KEYS[1], ARGV[1])}
)lua";

// The order must match enum Script below: LoadScripts stores the digest of kScripts[i] in
// shas_[i], and Scripts picks one with shas_[script].
constexpr const char* kScripts[] = {kApplyScript, kRemoveScript, kFindScript};
enum Script { kApply = 0, kRemove = 1, kFind = 2 };
// Old marks go when a later removal runs, not on a timer. A mark set at 1000000 is dropped by a
// removal whose clock reads 1086400 or more.
constexpr int64_t kRemovalKeepSeconds = 24 * 3600;

// Redis orders members with equal scores by their bytes, so the fixed width makes byte order agree
// with numeric order for accounts. Unpadded, "10" would sort before "9".
std::string Member(int64_t account) {
    char text[24];
    std::snprintf(text, sizeof text, "%020lld", static_cast<long long>(account));
    return text;
}

// Undoes Member: "00000000000000000042" gives 42. Empty text, trailing characters or a number out
// of range throw instead of yielding a partial value.
int64_t ParseInt(const char* text, size_t len) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text, text + len, value);
    if (ec != std::errc() || end != text + len) throw StorageError("redis: unexpected reply");
    return value;
}

// Scores are -value, and values are 32-bit, so the double is exact.
int64_t ValueOfScore(const char* text, size_t len) {
    // The bytes are copied into a std::string so that strtod gets terminated text. A score of
    // "-1500" gives the value 1500.
    double score = std::strtod(std::string(text, len).c_str(), nullptr);
    return -static_cast<int64_t>(std::llround(score));
}

// Freeing a reply also frees its nested elements, so pointers taken from r->str or r->element are
// valid only while the owning Reply lives.
struct ReplyDeleter {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// hiredis reports success for a command that Redis answered with an error, so a caller of Run has
// to test the reply itself; Scripts does this for its own batch.
bool IsError(const redisReply* r) {
    return r && r->type == REDIS_REPLY_ERROR;
}

// A failure of the connection itself. stale: Redis closed it (it restarted, or dropped idle
// clients), so a new connection may well succeed at once; a time-out or a refusal is not stale.
class RedisFailure : public StorageError {
public:
    RedisFailure(const std::string& what, bool stale) : StorageError(what), stale(stale) {}
    bool stale;
};

timeval Timeval(std::chrono::milliseconds ms) {
    return timeval{static_cast<time_t>(ms.count() / 1000),
                   static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks a Redis that holds every board in full; a Redis without it lost its data (or is new).
const char* const kFilledKey = "filled";
// A refill asked for by a failed request waits at least this long after the last one, so a
// failing disk does not turn into a refill loop.
constexpr auto kRequestedRefillGap = std::chrono::seconds(10);

}  // namespace

// "6380" keeps the host already in options and sets the port; "cache:6380" sets both. The split is
// at the last colon, and ":6380" fails because its host is empty.
bool ParseRedisAddress(const std::string& text, RedisOptions& options) {
    auto colon = text.rfind(':');
    std::string host = colon == std::string::npos ? options.host : text.substr(0, colon);
    std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Comparing end with the end of the text rejects "6379x", which from_chars alone would read as
    // 6379.
    if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
        value > 65535)
        return false;
    // Written only after all checks have passed, so a rejected address leaves options as it was.
    options.host = host;
    options.port = value;
    return true;
}

class RedisLeaderboards::Connection {
public:
    Connection(const RedisOptions& options, std::chrono::milliseconds command_timeout) {
        ctx_ = redisConnectWithTimeout(options.host.c_str(), options.port, Timeval(options.connect_timeout));
        if (!ctx_ || ctx_->err) {
            std::string why = ctx_ ? ctx_->errstr : "out of memory";
            if (ctx_) redisFree(ctx_);
            ctx_ = nullptr;
            throw RedisFailure(
                "redis: cannot connect to " + options.host + ":" + std::to_string(options.port) + ": " + why,
                false);
        }
        SetTimeout(command_timeout);
        if (!options.password.empty()) {
            // The password never appears in an error: only whether it was taken.
            Reply r = Run({"AUTH", options.password});
            if (IsError(r.get())) throw StorageError("redis: the password was refused");
        }
        LoadScripts();
    }
    ~Connection() {
        if (ctx_) redisFree(ctx_);
    }

    void SetTimeout(std::chrono::milliseconds ms) { redisSetTimeout(ctx_, Timeval(ms)); }

    Reply Run(const std::vector<std::string>& args) {
        auto replies = Pipeline({args});
        return std::move(replies.front());
    }

    // Sends every command at once and reads the replies in order: one round trip.
    std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands) {
        // Appending only fills the output buffer; the first redisGetReply below sends it. Explicit
        // lengths let an argument hold spaces or zero bytes.
        for (const auto& args : commands) {
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            if (redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()) !=
                REDIS_OK)
                Fail();
        }
        std::vector<Reply> replies;
        replies.reserve(commands.size());
        // Reads one reply per command sent. A reply left unread would be taken as the answer to
        // the next command on this connection.
        for (size_t i = 0; i < commands.size(); ++i) {
            void* raw = nullptr;
            if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) Fail();
            replies.emplace_back(static_cast<redisReply*>(raw));
        }
        return replies;
    }

    // Runs scripts by digest. A Redis that restarted has forgotten them: load again and repeat
    // (every script here may run twice without harm).
    std::vector<Reply> Scripts(Script script, const std::vector<std::vector<std::string>>& keys_and_args,
                               size_t key_count) {
        for (int attempt = 0;; ++attempt) {
            std::vector<std::vector<std::string>> commands;
            commands.reserve(keys_and_args.size());
            for (const auto& ka : keys_and_args) {
                // EVALSHA takes the digest, the number of keys, then the values: the first
                // key_count entries of ka become KEYS and the rest ARGV.
                std::vector<std::string> cmd{"EVALSHA", shas_[script], std::to_string(key_count)};
                cmd.insert(cmd.end(), ka.begin(), ka.end());
                commands.push_back(std::move(cmd));
            }
            auto replies = Pipeline(commands);
            bool unknown = false;
            // A single NOSCRIPT repeats the whole batch, including calls that succeeded. A
            // repeated apply finds its own version already held and returns 0.
            for (const auto& r : replies) {
                if (!IsError(r.get())) continue;
                if (std::string_view(r->str, r->len).starts_with("NOSCRIPT"))
                    unknown = true;
                else
                    throw StorageError("redis: " + std::string(r->str, r->len));
            }
            if (!unknown) return replies;
            if (attempt > 0) throw StorageError("redis: scripts cannot be loaded");
            LoadScripts();
        }
    }

    // hiredis sets err on I/O, timeout and protocol failures, after which the context cannot be
    // used again. An error reply from Redis does not set it.
    bool Broken() const { return ctx_->err != 0; }

private:
    void LoadScripts() {
        for (size_t i = 0; i < std::size(kScripts); ++i) {
            Reply r = Run({"SCRIPT", "LOAD", kScripts[i]});
            if (!r || r->type != REDIS_REPLY_STRING) throw StorageError("redis: SCRIPT LOAD failed");
            shas_[i] = std::string(r->str, r->len);
        }
    }
    [[noreturn]] void Fail() {
        int error = errno;
        bool stale =
            ctx_->err == REDIS_ERR_EOF ||
            (ctx_->err == REDIS_ERR_IO && (error == ECONNRESET || error == EPIPE || error == ENOTCONN));
        throw RedisFailure(std::string("redis: ") + ctx_->errstr, stale);
    }

    redisContext* ctx_ = nullptr;
    std::string shas_[std::size(kScripts)];
};

RedisLeaderboards::RedisLeaderboards(RedisOptions options)
    : options_(std::move(options)),
      // A connection with an error may hold half-read replies: close it, do not reuse it.
      pool_(
          options_.pool_size, [this] { return Connect(options_.command_timeout); },
          [](const Connection& conn) { return !conn.Broken() && std::uncaught_exceptions() == 0; }) {}

RedisLeaderboards::~RedisLeaderboards() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (repair_.joinable()) repair_.join();
}

std::unique_ptr<RedisLeaderboards::Connection> RedisLeaderboards::Connect(
    std::chrono::milliseconds command_timeout) const {
    return std::make_unique<Connection>(options_, command_timeout);
}

template <class Fn>
auto RedisLeaderboards::WithConnection(Fn&& fn) const {
    // While the breaker is open one call at a time gets through, once per check interval: it
    // closes the breaker when it succeeds, so the ranks come back even with no repair thread.
    if (open_.load()) {
        int64_t now = NowNs(), due = retry_at_.load();
        if (now < due || !retry_at_.compare_exchange_strong(due, now + Interval()))
            throw RanksUnavailable("redis: unreachable; the leaderboards are unavailable for now");
    }
    for (int attempt = 0;; ++attempt) {
        try {
            Lease conn(pool_);
            auto result = fn(*conn);
            Succeeded();
            return result;
        } catch (const RedisFailure& e) {
            if (e.stale && attempt == 0) {
                // Redis restarted: every idle connection is as dead as this one.
                pool_.CloseIdle();
                continue;
            }
            Failed(e);
        } catch (const StorageError& e) {
            Failed(e);
        }
        throw RanksUnavailable("redis: unreachable; the leaderboards are unavailable for now");
    }
}

int64_t RedisLeaderboards::Interval() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(options_.check_interval).count();
}

void RedisLeaderboards::Succeeded() const {
    failures_ = 0;
    if (open_.exchange(false)) spdlog::warn("redis: reachable again; the leaderboards are back");
}

void RedisLeaderboards::Failed(const std::exception& e) const {
    Metrics::Global().CountRedisError();
    {
        std::lock_guard lock(mutex_);
        last_error_ = e.what();
    }
    spdlog::error("{}", e.what());
    if (++failures_ >= options_.breaker_failures && !open_.exchange(true)) {
        retry_at_ = NowNs() + Interval();
        spdlog::error("redis: {} failures in a row; leaderboards answer unavailable until it is back",
                      failures_.load());
    }
}

void RedisLeaderboards::Keep(const std::vector<StatRecord>& written, const std::vector<AccountId>& removed) {
    {
        std::lock_guard lock(mutex_);
        if (pending_writes_.size() + written.size() > options_.pending_limit) {
            // The refill writes every committed value anyway.
            pending_writes_.clear();
            refill_wanted_ = true;
        } else {
            pending_writes_.insert(pending_writes_.end(), written.begin(), written.end());
        }
        pending_removals_.insert(pending_removals_.end(), removed.begin(), removed.end());
    }
    wake_.notify_all();
}

namespace {

std::vector<std::vector<std::string>> ApplyCalls(const std::string& prefix,
                                                 const std::vector<StatRecord>& written) {
    const std::string removed = prefix + "removed";
    const std::string boards = prefix + "boards";
    std::vector<std::vector<std::string>> calls;
    calls.reserve(written.size());
    for (const auto& s : written)
        calls.push_back({prefix + "lb:" + s.name, prefix + "ver:" + s.name, removed, boards,
                         Member(s.account), std::to_string(-s.value), std::to_string(s.version), s.name});
    return calls;
}

std::vector<std::string> RemoveCall(const std::string& prefix, AccountId account) {
    return {prefix + "removed", prefix + "boards", Member(account), prefix,
            std::to_string(kRemovalKeepSeconds)};
}

}  // namespace

void RedisLeaderboards::Apply(const std::vector<StatRecord>& written) {
    if (written.empty()) return;
    auto calls = ApplyCalls(options_.prefix, written);
    try {
        WithConnection([&](Connection& conn) {
            conn.Scripts(kApply, calls, 4);
            return true;
        });
    } catch (const RanksUnavailable&) {
        // Committed in the database, which is the truth: the repair thread writes it later.
        Keep(written, {});
    }
}

void RedisLeaderboards::RemoveAccount(AccountId account) {
    try {
        WithConnection([&](Connection& conn) {
            conn.Scripts(kRemove, {RemoveCall(options_.prefix, account)}, 2);
            return true;
        });
    } catch (const RanksUnavailable&) {
        Keep({}, {account});
    }
}

std::optional<RankedEntry> RedisLeaderboards::Find(const std::string& statistic, AccountId account) const {
    if (rebuilding_) throw RanksUnavailable("redis: the leaderboards are being rebuilt");
    return WithConnection([&](Connection& conn) -> std::optional<RankedEntry> {
        auto replies = conn.Scripts(kFind, {{options_.prefix + "lb:" + statistic, Member(account)}}, 1);
        const redisReply* r = replies.front().get();
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) return std::nullopt;  // nil: not ranked
        const redisReply* rank = r->element[0];
        const redisReply* score = r->element[1];
        if (rank->type != REDIS_REPLY_INTEGER || score->type != REDIS_REPLY_STRING)
            throw StorageError("redis: unexpected reply");
        return RankedEntry{account, ValueOfScore(score->str, score->len), rank->integer};
    });
}

std::vector<RankedEntry> RedisLeaderboards::Range(const std::string& statistic, int64_t start,
                                                  int64_t count) const {
    if (start < 0 || count <= 0) return {};
    if (rebuilding_) throw RanksUnavailable("redis: the leaderboards are being rebuilt");
    return WithConnection([&](Connection& conn) {
        std::vector<RankedEntry> out;
        Reply r = conn.Run({"ZRANGE", options_.prefix + "lb:" + statistic, std::to_string(start),
                            std::to_string(start + count - 1), "WITHSCORES"});
        if (IsError(r.get())) throw StorageError("redis: " + std::string(r->str, r->len));
        if (r->type != REDIS_REPLY_ARRAY || r->elements % 2 != 0)
            throw StorageError("redis: unexpected reply");
        for (size_t i = 0; i + 1 < r->elements; i += 2) {
            const redisReply* member = r->element[i];
            const redisReply* score = r->element[i + 1];
            out.push_back({ParseInt(member->str, member->len), ValueOfScore(score->str, score->len),
                           start + static_cast<int64_t>(i / 2)});
        }
        return out;
    });
}

// ---- repair ----

void RedisLeaderboards::StartRepair(Replay replay) {
    {
        std::lock_guard lock(mutex_);
        if (repair_.joinable()) return;
        replay_ = std::move(replay);
        // The first fill: it also repairs a write whose instance died between its commit and its
        // Redis update.
        refill_wanted_ = true;
    }
    repair_ = std::thread([this] { RepairLoop(); });
}

void RedisLeaderboards::RequestRepair() {
    std::lock_guard lock(mutex_);
    if (!replay_) return;
    requested_ = true;
}

DependencyState RedisLeaderboards::State() const {
    std::lock_guard lock(mutex_);
    if (open_) return {"down", last_error_};
    if (rebuilding_) return {"rebuilding", "refilling the leaderboards from the database"};
    return {"up", ""};
}

void RedisLeaderboards::RepairLoop() {
    std::unique_ptr<Connection> conn;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        try {
            if (!conn) conn = Connect(options_.command_timeout);
            RepairOnce(*conn);
        } catch (const std::exception& e) {
            conn.reset();
            bool quiet = open_.load();  // already said; the requests' failures say the rest
            if (!quiet) Failed(e);
        }
        lock.lock();
        wake_.wait_for(lock, options_.check_interval, [this] { return stop_; });
    }
}

void RedisLeaderboards::RepairOnce(Connection& conn) {
    auto replies = conn.Pipeline({{"EXISTS", options_.prefix + kFilledKey}, {"INFO", "server"}});
    for (const auto& r : replies)
        if (IsError(r.get())) throw StorageError("redis: " + std::string(r->str, r->len));
    bool filled = replies[0]->type == REDIS_REPLY_INTEGER && replies[0]->integer == 1;
    std::string info =
        replies[1]->type == REDIS_REPLY_STRING ? std::string(replies[1]->str, replies[1]->len) : "";
    std::string run_id;
    if (auto at = info.find("run_id:"); at != std::string::npos)
        run_id = info.substr(at + 7, info.find_first_of("\r\n", at) - at - 7);
    Succeeded();

    bool refill = false;
    std::vector<StatRecord> writes;
    std::vector<AccountId> removals;
    {
        std::lock_guard lock(mutex_);
        bool restarted = !run_id_.empty() && run_id != run_id_;
        if (restarted) spdlog::warn("redis: it restarted; refilling the leaderboards from the database");
        // At start an unfilled Redis is a new one; later it is one that lost its data.
        if (!filled && refills_ > 0)
            spdlog::warn("redis: it holds no filled leaderboards; refilling them from the database");
        run_id_ = run_id;
        auto now = std::chrono::steady_clock::now();
        // A request that failed on the database may have committed a score and never ranked it.
        if (uint64_t errors = Metrics::Global().StorageErrors(); errors != storage_errors_seen_) {
            storage_errors_seen_ = errors;
            requested_ = true;
        }
        bool requested_due = requested_ && now - last_refill_ >= kRequestedRefillGap;
        refill = refill_wanted_ || restarted || !filled || requested_due;
        if (refill) {
            refill_wanted_ = false;
            if (requested_due) requested_ = false;
            pending_writes_.clear();  // the refill writes them
        }
        writes.swap(pending_writes_);
        removals.swap(pending_removals_);
    }
    try {
        if (refill) {
            if (!filled) rebuilding_ = true;
            Refill(conn);
            Reply r = conn.Run({"SET", options_.prefix + kFilledKey, "1"});
            if (IsError(r.get())) throw StorageError("redis: " + std::string(r->str, r->len));
            rebuilding_ = false;
        } else if (!writes.empty()) {
            conn.Scripts(kApply, ApplyCalls(options_.prefix, writes), 4);
        }
        std::vector<std::vector<std::string>> calls;
        for (AccountId a : removals) calls.push_back(RemoveCall(options_.prefix, a));
        if (!calls.empty()) conn.Scripts(kRemove, calls, 2);
    } catch (...) {
        // Tried again at the next look.
        std::lock_guard lock(mutex_);
        if (refill) refill_wanted_ = true;
        if (!refill) pending_writes_.insert(pending_writes_.end(), writes.begin(), writes.end());
        pending_removals_.insert(pending_removals_.end(), removals.begin(), removals.end());
        throw;
    }
}

void RedisLeaderboards::Refill(Connection& conn) {
    // The replay is long next to one request: its own connection, with a time limit to match.
    conn.SetTimeout(std::chrono::seconds(10));
    auto start = std::chrono::steady_clock::now();
    constexpr size_t kBatch = 4096;
    std::vector<StatRecord> batch;
    batch.reserve(kBatch);
    size_t rows = 0;
    replay_([&](const StatRecord& s) {
        batch.push_back(s);
        ++rows;
        if (batch.size() == kBatch) {
            conn.Scripts(kApply, ApplyCalls(options_.prefix, batch), 4);
            batch.clear();
        }
    });
    if (!batch.empty()) conn.Scripts(kApply, ApplyCalls(options_.prefix, batch), 4);
    conn.SetTimeout(options_.command_timeout);
    {
        std::lock_guard lock(mutex_);
        last_refill_ = std::chrono::steady_clock::now();
    }
    ++refills_;
    spdlog::info(
        "redis: leaderboards refilled from the database ({} values in {} ms)", rows,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

}  // namespace qb::server
