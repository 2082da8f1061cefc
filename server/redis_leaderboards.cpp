/*
 * Keeps ranked statistics in Redis and answers rank lookups over a pool of connections. A caller
 * borrows a Connection through a Lease, builds key names from the configured prefix, and sends a
 * plain command through Run or a batch of script calls through Scripts; both go through Pipeline.
 * The Lua scripts hold the rules that touch several keys at once: version checks, removal marks
 * and the set of known boards. They are called by digest, so a new Connection authenticates first
 * and then loads them. Failures surface as StorageError.
 */
#include "server/redis_leaderboards.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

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

// One hiredis context plus the script digests. Replies are matched to commands purely by order, so
// two threads must not use the same connection at once.
class RedisLeaderboards::Connection {
public:
    explicit Connection(const RedisOptions& options) {
        timeval connect_timeout{2, 0};
        ctx_ = redisConnectWithTimeout(options.host.c_str(), options.port, connect_timeout);
        if (!ctx_ || ctx_->err) {
            // errstr lives inside the context, so the text is copied before redisFree.
            std::string why = ctx_ ? ctx_->errstr : "out of memory";
            if (ctx_) redisFree(ctx_);
            ctx_ = nullptr;
            throw StorageError("redis: cannot connect to " + options.host + ":" +
                               std::to_string(options.port) + ": " + why);
        }
        // Bounds the wait for a reply as well: after five seconds without one, redisGetReply fails
        // and Pipeline throws.
        timeval command_timeout{5, 0};
        redisSetTimeout(ctx_, command_timeout);
        if (!options.password.empty()) {
            // The password never appears in an error: only whether it was taken.
            Reply r = Run({"AUTH", options.password});
            if (IsError(r.get())) throw StorageError("redis: the password was refused");
        }
        // Must follow AUTH, because a Redis that requires a password refuses SCRIPT LOAD until
        // then.
        LoadScripts();
    }
    ~Connection() {
        if (ctx_) redisFree(ctx_);
    }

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
    [[noreturn]] void Fail() { throw StorageError(std::string("redis: ") + ctx_->errstr); }

    redisContext* ctx_ = nullptr;
    std::string shas_[std::size(kScripts)];
};

// The pool's last argument decides whether a connection may be kept. It also refuses during stack
// unwinding, so a throw while a Lease is held gives up the connection even when hiredis saw no
// error.
RedisLeaderboards::RedisLeaderboards(RedisOptions options)
    : options_(std::move(options)),
      // A connection with an error may hold half-read replies: close it, do not reuse it.
      pool_(
          options_.pool_size, [this] { return Connect(); },
          [](const Connection& conn) { return !conn.Broken() && std::uncaught_exceptions() == 0; }) {
    Lease check(pool_);
    Reply pong = check->Run({"PING"});
    if (IsError(pong.get())) throw StorageError("redis: " + std::string(pong->str, pong->len));
}

RedisLeaderboards::~RedisLeaderboards() = default;

std::unique_ptr<RedisLeaderboards::Connection> RedisLeaderboards::Connect() const {
    return std::make_unique<Connection>(options_);
}

// Each record is updated atomically, but the batch is not a transaction, so a failure can leave
// part of it applied. With version 7 held for a member, versions 5 and 7 change nothing and 8 is
// written.
void RedisLeaderboards::Apply(const std::vector<StatRecord>& written) {
    if (written.empty()) return;
    const std::string removed = options_.prefix + "removed";
    const std::string boards = options_.prefix + "boards";
    std::vector<std::vector<std::string>> calls;
    calls.reserve(written.size());
    for (const auto& s : written) {
        // The first four entries are KEYS in the order kApplyScript expects. The value is negated,
        // so 1500 is stored as -1500 and ranks before 900, stored as -900.
        calls.push_back({options_.prefix + "lb:" + s.name, options_.prefix + "ver:" + s.name, removed, boards,
                         Member(s.account), std::to_string(-s.value), std::to_string(s.version), s.name});
    }
    Lease conn(pool_);
    conn->Scripts(kApply, calls, 4);
}

// The script finds the boards through the "boards" set, which Apply fills, and builds their key
// names itself; its "lb:" and "ver:" must stay the same as those in Apply.
void RedisLeaderboards::RemoveAccount(AccountId account) {
    Lease conn(pool_);
    conn->Scripts(kRemove,
                  {{options_.prefix + "removed", options_.prefix + "boards", Member(account), options_.prefix,
                    std::to_string(kRemovalKeepSeconds)}},
                  2);
}

std::optional<RankedEntry> RedisLeaderboards::Find(const std::string& statistic, AccountId account) const {
    Lease conn(pool_);
    auto replies = conn->Scripts(kFind, {{options_.prefix + "lb:" + statistic, Member(account)}}, 1);
    // r points into replies, which must outlive its use.
    const redisReply* r = replies.front().get();
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) return std::nullopt;  // nil: not ranked
    const redisReply* rank = r->element[0];
    const redisReply* score = r->element[1];
    if (rank->type != REDIS_REPLY_INTEGER || score->type != REDIS_REPLY_STRING)
        throw StorageError("redis: unexpected reply");
    // ZRANK counts from 0, the same base as start in Range.
    return RankedEntry{account, ValueOfScore(score->str, score->len), rank->integer};
}

std::vector<RankedEntry> RedisLeaderboards::Range(const std::string& statistic, int64_t start,
                                                  int64_t count) const {
    std::vector<RankedEntry> out;
    // Redis reads a negative index as counting from the end, so a start of -1 would otherwise
    // return the last entry.
    if (start < 0 || count <= 0) return out;
    Lease conn(pool_);
    // ZRANGE includes its end index: start 10 and count 5 ask for 10 to 14. A board that does not
    // exist gives an empty array.
    Reply r = conn->Run({"ZRANGE", options_.prefix + "lb:" + statistic, std::to_string(start),
                         std::to_string(start + count - 1), "WITHSCORES"});
    if (IsError(r.get())) throw StorageError("redis: " + std::string(r->str, r->len));
    if (r->type != REDIS_REPLY_ARRAY || r->elements % 2 != 0) throw StorageError("redis: unexpected reply");
    // The reply is flat, with members at even indexes and their scores after them. With start 10,
    // i = 4 is the third entry and gets rank 12.
    for (size_t i = 0; i + 1 < r->elements; i += 2) {
        const redisReply* member = r->element[i];
        const redisReply* score = r->element[i + 1];
        out.push_back({ParseInt(member->str, member->len), ValueOfScore(score->str, score->len),
                       start + static_cast<int64_t>(i / 2)});
    }
    return out;
}

}  // namespace qb::server
