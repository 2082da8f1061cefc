// Load run of the online services: many concurrent players on loopback, each signing in and then
// saving its profile, updating its score and reading leaderboards for a bounded time. Reports
// requests per second, latency percentiles and errors per operation, and the cost of a rank
// look-up among the seeded players.
//
//   server_load [--clients 64] [--seconds 10] [--seed-players 1000000] [--url http://host:port]
//               [--idle 2000]
//
// --idle holds that many connections open without a request for the whole run (as idle players'
// kept-alive connections do), and reports the latency of a fresh client's /v1/time among them.
//
// Without --url it runs the service in-process on a fresh database in a temporary directory, and
// measures beside it the raw rate of the same storage (batched WAL upserts, the same fsync) and the
// rate of the storage's own save path without HTTP: the ratios of cloud saves to it are printed. --cluster
// does the same with pgbench on the cluster's PostgreSQL (scripts/storage_baseline.sh).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>

#include <fstream>
#include <sstream>

#include "server/backend_server.h"
#include "server/http_server.h"
#include "server/rank_index.h"
#include "server/redis_leaderboards.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The values index kOpNames and both arrays in Stats, so a new operation goes before kOpCount and
// its name goes at the same place in kOpNames.
enum Op { kSignIn, kCloudSave, kScore, kTop, kAround, kOpCount };
const char* const kOpNames[] = {"sign-in", "cloud save", "score update", "leaderboard top", "around me"};

// Figures of one thread. Each worker writes its own Stats without a lock, and Merge adds them up
// after the threads have joined. Latencies are kept for successful requests, while failures are
// merely counted.
struct Stats {
    std::vector<double> latency_us[kOpCount];
    int64_t errors[kOpCount] = {};
    void Merge(const Stats& o) {
        for (int i = 0; i < kOpCount; ++i) {
            latency_us[i].insert(latency_us[i].end(), o.latency_us[i].begin(), o.latency_us[i].end());
            errors[i] += o.errors[i];
        }
    }
};

// Picks the sample at index p times the size, rounded down and held to the last element: for 50
// samples, p = 0.99 gives 49.5 and so index 49. nth_element reorders v in place but keeps its
// values, so the same vector can be asked again for another percentile. An empty vector gives 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// Prints one row per operation that was tried. An operation with errors but no successes still
// gets a row, with zeros for its times. Request counts and rates cover successes alone, and the
// microsecond samples are divided by 1000 for the millisecond columns.
void Report(const char* title, Stats& s, double seconds) {
    std::printf("\n%s (%.1f s)\n", title, seconds);
    std::printf("  %-16s %10s %10s %9s %9s %9s %9s %7s\n", "operation", "requests", "req/s", "p50 ms",
                "p90 ms", "p99 ms", "max ms", "errors");
    int64_t total = 0;
    for (int i = 0; i < kOpCount; ++i) {
        auto& v = s.latency_us[i];
        if (v.empty() && s.errors[i] == 0) continue;
        total += static_cast<int64_t>(v.size());
        double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        std::printf("  %-16s %10zu %10.0f %9.2f %9.2f %9.2f %9.2f %7lld\n", kOpNames[i], v.size(),
                    static_cast<double>(v.size()) / seconds, Percentile(v, 0.5) / 1000,
                    Percentile(v, 0.9) / 1000, Percentile(v, 0.99) / 1000, mx / 1000,
                    static_cast<long long>(s.errors[i]));
    }
    std::printf("  %-16s %10lld %10.0f\n", "all", static_cast<long long>(total),
                static_cast<double>(total) / seconds);
}

// One simulated player with its own kept-alive connection. SignIn fills in the two credentials
// that later calls need: access goes with the cloud saves, ticket with the statistics and
// leaderboard calls. RunPhase gives each client to a single thread, so the members need no lock.
struct Client {
    httplib::Client http;
    std::string access, ticket, player_id;
    Client(const std::string& host, int port) : http(host, port) { Configure(); }
    // base: http://host:port or https://host:port; ca: the certificate a TLS server must present.
    Client(const std::string& base, const std::string& ca) : http(base) {
        if (!ca.empty()) {
            http.set_ca_cert_path(ca.c_str());
            http.enable_server_certificate_verification(true);
        }
        Configure();
    }
    void Configure() {
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        http.set_read_timeout(30);
    }
    // Sends one request and files its outcome under op. The clock covers the round trip and, for a
    // POST, turning the body into text. A GET ignores the body, and an empty token sends no
    // Authorization header.
    bool Call(Stats& stats, Op op, const char* method, const std::string& path, const json& body,
              const std::string& token, json* out = nullptr) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        auto start = Clock::now();
        httplib::Result r = std::string(method) == "GET"
                                ? http.Get(path.c_str(), headers)
                                : http.Post(path.c_str(), headers, body.dump(), "application/json");
        double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        // A result without a response, such as a refused connection or a timeout, has no status to
        // read, so it is tested first. Either kind of failure leaves no latency sample and does
        // not touch out.
        if (!r || r->status != 200) {
            ++stats.errors[op];
            return false;
        }
        stats.latency_us[op].push_back(us);
        // With exceptions switched off, text that is not JSON becomes a discarded value instead of
        // throwing in the worker thread.
        if (out) *out = json::parse(r->body, nullptr, false);
        return true;
    }
    // Three requests that must run in this order: the anonymous account yields the access token,
    // that token pays for the login, and the login yields the ticket that sets the display name.
    // All three count as sign-in, so 64 clients that succeed leave 192 samples. The first failure
    // ends the sequence.
    bool SignIn(Stats& stats) {
        json reply;
        if (!Call(stats, kSignIn, "POST", "/v1/auth/anonymous", json::object(), "", &reply)) return false;
        access = reply["access_token"];
        player_id = reply["player_id"];
        if (!Call(stats, kSignIn, "POST", "/v1/backend/login",
                  {{"custom_id", player_id}, {"create_account", true}}, access, &reply))
            return false;
        ticket = reply["session_ticket"];
        return Call(stats, kSignIn, "POST", "/v1/backend/display_name",
                    {{"display_name", "Bench " + player_id.substr(0, 8)}}, ticket);
    }
};

// Profiles that differ from one another, so that each write of a row changes it.
constexpr int kProfileVariants = 16;

// Builds a save of steady shape, always 13 heroes and 40 village cells, whose values shift with n
// so that successive saves differ. For n = 1, hero 0 gets level 1 + 1 % 9 = 2 and the rating is
// 1001.
json ProfileLike(int n) {
    json heroes = json::array();
    for (int i = 0; i < 13; ++i)
        heroes.push_back({{"kind", i}, {"level", 1 + (n + i) % 9}, {"cards", n % 50}});
    json village = json::array();
    for (int i = 0; i < 40; ++i) village.push_back({{"cell", i}, {"faction", i % 7}, {"level", 1 + i % 5}});
    return {{"rating", 1000 + n % 700},
            {"gold", n * 3},
            {"gems", n % 90},
            {"silver", n * 7},
            {"heroes", heroes},
            {"village", village},
            {"lastLoginDayDateTimestamp", 1700000000 + n}};
}

// Writes players straight into a fresh database, far faster than signing each in over HTTP.
void SeedPlayers(const std::string& db_path, int64_t count) {
    { qb::server::SqliteStorage schema(db_path, false); }
    // The storage object above lives only within its braces, so it is gone before this second
    // connection opens the same file.
    qb::server::SqliteConnection db(db_path, false);
    std::mt19937_64 rng(42);
    // One transaction around all inserts. Without it SQLite would commit each statement
    // separately, which would take far longer for a million players.
    db.Exec("BEGIN");
    for (int64_t i = 1; i <= count; ++i) {
        std::string pid = "seed" + std::to_string(i);
        db.Prepare("INSERT INTO accounts (player_id, created_at) VALUES (?, 0)").Bind(1, pid).Run();
        // Read before the next insert, which would replace it. The id ties the player and score
        // rows to the account, and RankLookupFigures later draws accounts from 1 to the player
        // count, which expects ids handed out in sequence from 1.
        int64_t id = db.LastInsertRowId();
        db.Prepare(
              "INSERT INTO backend_players (account_id, backend_id, display_name, created_at) VALUES (?, ?, "
              "?, 0)")
            .Bind(1, id)
            .Bind(2, pid)
            .Bind(3, "Seed " + std::to_string(i))
            .Run();
        db.Prepare(
              "INSERT INTO statistics (account_id, name, value, version) VALUES (?, 'PlayerScore', ?, 0)")
            .Bind(1, id)
            .Bind(2, static_cast<int64_t>(rng() % 5000))
            .Run();
    }
    db.Exec("COMMIT");
}

// The raw rate of the storage under a cloud save: `clients` threads each upserting its own row of
// a profile's size, through one writer that commits whatever is queued together (WAL, the same
// fsync setting as the server), with nothing of the service around it. Upserts a second.
//
// Every upsert changes its row, as every save does: SQLite leaves a page that an update would
// rewrite with the same bytes untouched, so rewriting one unchanged value would commit nothing,
// write no WAL and wait on no fsync, and measure a storage that does less than a save.
double RawSqliteRate(const std::string& db_path, int clients, double seconds, bool full_sync) {
    qb::server::SqliteConnection db(db_path, full_sync);
    db.Exec(
        "CREATE TABLE IF NOT EXISTS baseline_items (account_id INTEGER NOT NULL, key TEXT NOT NULL, "
        "value TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (account_id, key)) WITHOUT ROWID");
    std::vector<std::string> values;
    for (int i = 0; i < kProfileVariants; ++i) values.push_back(ProfileLike(i).dump());
    struct Upsert {
        int64_t account, n;  // the client's n-th write
    };
    std::mutex m;
    std::condition_variable queued, committed;
    std::vector<Upsert> pending;
    uint64_t batch_no = 0;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    std::thread writer([&] {
        ::pthread_setname_np(::pthread_self(), "qb-raw-write");
        std::unique_lock lock(m);
        while (!stop || !pending.empty()) {
            queued.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop || !pending.empty(); });
            if (pending.empty()) continue;
            std::vector<Upsert> batch;
            batch.swap(pending);
            lock.unlock();
            db.Exec("BEGIN IMMEDIATE");
            for (const Upsert& u : batch)
                db.Prepare(
                      "INSERT INTO baseline_items (account_id, key, value, updated_at) VALUES (?, 'Save', ?, "
                      "?) "
                      "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, "
                      "updated_at = excluded.updated_at")
                    .Bind(1, u.account)
                    .Bind(2, values[static_cast<size_t>(u.n % kProfileVariants)])
                    .Bind(3, u.n)
                    .Run();
            db.Exec("COMMIT");
            lock.lock();
            ++batch_no;
            done += static_cast<int64_t>(batch.size());
            committed.notify_all();
        }
    });
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int64_t n = 0; !stop; ++n) {
                std::unique_lock lock(m);
                pending.push_back({c + 1, n});
                uint64_t mine = batch_no + 1;
                queued.notify_one();
                committed.wait(lock, [&] { return batch_no >= mine || stop; });
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    {
        std::lock_guard lock(m);
        committed.notify_all();
        queued.notify_all();
    }
    for (auto& t : threads) t.join();
    writer.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return static_cast<double>(done.load()) / elapsed;
}

// The service's own storage path without HTTP: `clients` threads each saving a profile through
// SqliteStorage::SaveCloud (versions, quotas, counters, checksums, one transaction) into a file of
// its own. Between the raw rate and the served one, it tells the storage's share from the
// transport's. Saves a second.
double StorageSaveRate(const std::string& db_path, int clients, double seconds, bool full_sync) {
    qb::server::SqliteStorage storage(db_path, full_sync);
    std::vector<qb::server::AccountId> accounts;
    for (int c = 0; c < clients; ++c)
        accounts.push_back(*storage.CreateAccount("storage" + std::to_string(c), 0, std::nullopt));
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                qb::server::CloudSave save;
                save.items.emplace("Save", ProfileLike(c * kProfileVariants + n % kProfileVariants).dump());
                save.now = n;
                save.max_rows = 512;
                save.max_bytes = 8 << 20;
                if (storage.SaveCloud(accounts[static_cast<size_t>(c)], save).outcome ==
                    qb::server::CloudSaveResult::Outcome::Saved)
                    ++done;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    return static_cast<double>(done.load()) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// The raw PostgreSQL rate beside a cluster: pgbench's single-row upserts at the same client count,
// run by scripts/storage_baseline.sh. Upserts a second, or 0 when it could not run.
double RawPostgresRate(const std::string& dir, int clients, double seconds) {
    // The row holds what a save stores: PostgreSQL compresses long values, so their text matters.
    auto value_file = std::filesystem::temp_directory_path() /
                      ("qb_baseline_value_" + std::to_string(::getpid()) + ".json");
    std::ofstream(value_file) << ProfileLike(1).dump();
    std::string command = "bash '" + std::string(QB_SOURCE_DIR) + "/scripts/storage_baseline.sh' postgres '" +
                          dir + "' " + std::to_string(clients) + " " +
                          std::to_string(static_cast<int>(seconds)) + " '" + value_file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    double rate = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        double v = 0;
        if (std::sscanf(line, "upserts/s %lf", &v) == 1) rate = v;
    }
    ::pclose(pipe);
    std::filesystem::remove(value_file);
    return rate;
}

// Times single look-ups of random accounts between 1 and players. Zero players returns early,
// since the modulo below would divide by zero. The generator's fixed seed makes every call with
// the same player count ask for the same accounts, so figures from two indexes can be compared.
void RankLookupFigures(const qb::server::Leaderboards& ranks, int64_t players, const char* where) {
    if (players == 0) return;
    std::mt19937_64 rng(7);
    constexpr int kLookups = 200000;
    std::vector<double> ns;
    ns.reserve(kLookups);
    int64_t checksum = 0;
    for (int i = 0; i < kLookups; ++i) {
        int64_t account = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(players));
        auto start = Clock::now();
        auto found = ranks.Find("PlayerScore", account);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        // Summing the positions puts each result to use, and gives a number that should agree
        // between two indexes holding the same entries.
        if (found) checksum += found->position;
    }
    double mean = 0;
    for (double v : ns) mean += v;
    mean /= kLookups;
    std::printf(
        "\nrank of a player among %lld (%s, %d look-ups): mean %.2f us, p50 %.2f us, p99 %.2f us"
        " (checksum %lld)\n",
        static_cast<long long>(players), where, kLookups, mean / 1000, Percentile(ns, 0.5) / 1000,
        Percentile(ns, 0.99) / 1000, static_cast<long long>(checksum));
}

// Opens a TCP connection and sends nothing on it. The host must be a numeric IPv4 address, because
// inet_pton looks up no names. The caller owns the returned descriptor and has to close it; -1
// means that nothing was opened.
int IdleConnection(const std::string& host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One keep-alive connection that sends request bytes made before the run and reads the answer's
// status and body length, nothing more: the load a client puts on the machine is then its
// socket calls, so the server, not a client library building and parsing JSON, sets the rate.
class LeanConnection {
public:
    LeanConnection(const std::string& host, int port) : host_(host), port_(port) {}
    ~LeanConnection() { Close(); }
    LeanConnection(const LeanConnection&) = delete;
    LeanConnection& operator=(const LeanConnection&) = delete;

    // The status of the answer, or 0 when the connection failed (it reconnects on the next call).
    int Exchange(const std::string& request) {
        if (fd_ < 0 && !Connect()) return 0;
        for (size_t sent = 0; sent < request.size();) {
            ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return Fail();
            sent += static_cast<size_t>(n);
        }
        size_t head_end;
        while ((head_end = in_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return Fail();
        int status = 0;
        if (in_.compare(0, 9, "HTTP/1.1 ") == 0) status = std::atoi(in_.c_str() + 9);
        size_t length = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
            size_t at = in_.find(name);
            if (at != std::string::npos && at < head_end)
                length = std::strtoul(in_.c_str() + at + 18, nullptr, 10);
        }
        size_t total = head_end + 4 + length;
        while (in_.size() < total)
            if (!Fill()) return Fail();
        in_.erase(0, total);
        return status;
    }

private:
    bool Connect() {
        fd_ = IdleConnection(host_, port_);
        if (fd_ < 0) return false;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }
    bool Fill() {
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    int Fail() {
        Close();
        return 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        in_.clear();
    }
    std::string host_;
    int port_;
    int fd_ = -1;
    std::string in_;
};

// Cloud saves of signed-in clients through lean connections, each cycling through bodies made
// before the run (profiles that differ from save to save, as a player's do).
Stats LeanSavePhase(const std::string& host, int port, std::vector<Client>& clients, double seconds) {
    constexpr int kBodies = kProfileVariants;
    std::vector<std::vector<std::string>> requests(clients.size());
    for (size_t c = 0; c < clients.size(); ++c)
        for (int i = 0; i < kBodies; ++i) {
            std::string body =
                json{{"items", {{"Save", ProfileLike(static_cast<int>(c) * kBodies + i)}}}}.dump();
            requests[c].push_back("POST /v1/cloud/save HTTP/1.1\r\nHost: " + host +
                                  "\r\nAuthorization: Bearer " + clients[c].access +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
        }
    std::vector<Stats> per(clients.size());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (size_t c = 0; c < clients.size(); ++c)
        threads.emplace_back([&, c] {
            LeanConnection connection(host, port);
            auto& latency = per[c].latency_us[kCloudSave];
            latency.reserve(1 << 16);
            for (size_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                auto start = Clock::now();
                int status = connection.Exchange(requests[c][n % kBodies]);
                if (status != 200) {
                    ++per[c].errors[kCloudSave];
                    continue;
                }
                latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    Stats all;
    for (auto& s : per) all.Merge(s);
    return all;
}

// Runs one thread per client until the time is up and returns the merged figures. The clients must
// be signed in already and carry their own addresses, which is why SavePhase can pass an empty
// host and port 0.
Stats RunPhase(const std::string& host, int port, std::vector<Client>& clients, double seconds,
               bool saves_only) {
    std::vector<Stats> per(clients.size());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (size_t c = 0; c < clients.size(); ++c) {
        // The index is captured by value because the loop goes on changing it. The vectors are
        // captured by reference, which holds since neither is resized before the joins.
        threads.emplace_back([&, c] {
            // Seeding by client index gives each client its own sequence of choices, and the same
            // one again in the next run.
            std::mt19937 rng(static_cast<unsigned>(c) + 1);
            Client& cl = clients[c];
            int n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                ++n;
                // A draw from 0 to 9 sets the mix: 0 to 4 save, 5 and 6 update the score, 7 and 8
                // ask for the ranks around the player, and 9 reads the top 50. Fixing it at 0
                // leaves nothing but saves.
                int pick = saves_only ? 0 : static_cast<int>(rng() % 10);
                if (pick < 5) {
                    cl.Call(per[c], kCloudSave, "POST", "/v1/cloud/save",
                            {{"items", {{"Save", ProfileLike(n)}}}}, cl.access);
                } else if (pick < 7) {
                    cl.Call(per[c], kScore, "POST", "/v1/backend/statistics",
                            {{"statistics",
                              {{{"name", "PlayerScore"}, {"value", static_cast<int>(rng() % 6000)}}}}},
                            cl.ticket);
                } else if (pick < 9) {
                    cl.Call(per[c], kAround, "GET",
                            "/v1/backend/leaderboard/around?statistic=PlayerScore&count=1", json(),
                            cl.ticket);
                } else {
                    cl.Call(per[c], kTop, "GET",
                            "/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=50", json(),
                            cl.ticket);
                }
            }
        });
    }
    (void)host;
    (void)port;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Workers look at the flag between requests, so each one finishes the call it is in. The joins
    // wait for that, and only then may the per-thread figures be read.
    stop = true;
    for (auto& t : threads) t.join();
    Stats all;
    for (auto& s : per) all.Merge(s);
    return all;
}

}  // namespace

// A new client each time (its own connection), asking the server's time.
void FreshClientFigures(const std::string& host, int port, size_t idle) {
    // Failed requests leave their time in the samples as well, so a timeout shows up in the
    // maximum. The client is built after the clock starts, and its first request has to connect,
    // so the connection's set-up is part of each figure.
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < 500; ++i) {
        auto t0 = Clock::now();
        httplib::Client c(host, port);
        c.set_read_timeout(10);
        auto r = c.Get("/v1/time");
        if (!r || r->status != 200) ++failed;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf(
        "\nnew client GET /v1/time with %zu idle connections held: p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
        "failed %d of 500\n",
        idle, Percentile(ms, 0.5), Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()), failed);
}

// Reads KEY=VALUE lines, splitting at the first equals sign and dropping a pair of enclosing
// quotes: A="x=y" stores x=y under A. Lines without an equals sign are skipped and a repeated key
// keeps its last value. A file that cannot be opened gives an empty map, which ClusterRun reports
// as no running cluster.
std::map<std::string, std::string> ReadClusterEnv(const std::string& dir) {
    std::map<std::string, std::string> env;
    std::ifstream in(dir + "/cluster.env");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        env[line.substr(0, eq)] = value;
    }
    return env;
}

// Cloud saves of signed-in players against one address; returns saves a second and p99 in ms.
std::pair<double, double> SavePhase(const char* title, const std::string& base, const std::string& ca,
                                    int clients, double seconds, int64_t& errors) {
    std::vector<Client> pool;
    pool.reserve(static_cast<size_t>(clients));
    for (int i = 0; i < clients; ++i) pool.emplace_back(base, ca);
    Stats signin;
    {
        std::vector<std::thread> threads;
        std::vector<Stats> per(pool.size());
        for (size_t i = 0; i < pool.size(); ++i) threads.emplace_back([&, i] { pool[i].SignIn(per[i]); });
        for (auto& t : threads) t.join();
        for (auto& s : per) signin.Merge(s);
    }
    // Plain HTTP goes through the lean client as in-process; TLS needs the library's.
    Stats saves;
    auto colon = base.rfind(':');
    if (ca.empty() && base.rfind("http://", 0) == 0 && colon != std::string::npos)
        saves = LeanSavePhase(base.substr(7, colon - 7), std::stoi(base.substr(colon + 1)), pool, seconds);
    else
        saves = RunPhase("", 0, pool, seconds, true);
    Report(title, saves, seconds);
    for (int i = 0; i < kOpCount; ++i) errors += signin.errors[i] + saves.errors[i];
    auto& v = saves.latency_us[kCloudSave];
    return {static_cast<double>(v.size()) / seconds, Percentile(v, 0.99) / 1000};
}

// The rank of a player among `players` in Redis beside the in-process index, on the same entries.
void RedisRankFigures(const std::map<std::string, std::string>& env, int64_t players) {
    qb::server::RedisOptions options;
    if (!qb::server::ParseRedisAddress(env.at("QB_REDIS"), options)) return;
    std::ifstream pw(env.at("QB_REDIS_PASSWORD_FILE"));
    std::getline(pw, options.password);
    // The process id in the prefix keeps these keys apart from the cluster's own and from those of
    // another run.
    options.prefix = "bench" + std::to_string(::getpid()) + ":";
    qb::server::RedisLeaderboards redis(options);
    qb::server::LocalLeaderboards local;
    std::mt19937_64 rng(42);
    auto t0 = Clock::now();
    std::vector<qb::server::StatRecord> batch;
    for (int64_t id = 1; id <= players; ++id) {
        batch.push_back({id, "PlayerScore", static_cast<int64_t>(rng() % 5000), id});
        // Both stores receive identical batches, and the second condition sends the remainder:
        // 10000 players go as 4096, 4096 and 1808.
        if (batch.size() == 4096 || id == players) {
            redis.Apply(batch);
            local.Apply(batch);
            batch.clear();
        }
    }
    std::printf("\nseeded %lld scores into Redis and the in-process index in %.1f s\n",
                static_cast<long long>(players), std::chrono::duration<double>(Clock::now() - t0).count());
    RankLookupFigures(local, players, "in-memory index");
    RankLookupFigures(redis, players, "Redis sorted set, one round trip");
    // Leave the cluster's Redis as it was.
    redisContext* ctx = redisConnect(options.host.c_str(), options.port);
    // hiredis reports a failed connection through err on a context that still has to be freed, and
    // returns null when it could not allocate one. That is why the clean-up checks both here,
    // while the free below checks for null alone.
    if (ctx && !ctx->err) {
        freeReplyObject(redisCommand(ctx, "AUTH %s", options.password.c_str()));
        for (const char* key : {"lb:PlayerScore", "ver:PlayerScore", "boards", "removed"})
            freeReplyObject(redisCommand(ctx, "DEL %s", (options.prefix + key).c_str()));
    }
    if (ctx) redisFree(ctx);
}

int ClusterRun(const std::string& dir, int clients, double seconds, int64_t players) {
    auto env = ReadClusterEnv(dir);
    if (!env.count("QB_PROXY_URL") || !env.count("QB_SERVER_PORTS")) {
        std::fprintf(stderr, "no running cluster in %s (bash scripts/cluster.sh up --no-rate-limits)\n",
                     dir.c_str());
        return 2;
    }
    std::istringstream ports(env["QB_SERVER_PORTS"]);
    int first = 0;
    ports >> first;
    int64_t errors = 0;
    // The raw rate first, on the same PostgreSQL, so both figures come from one run.
    double raw = RawPostgresRate(dir, clients, seconds);
    auto one = SavePhase("cloud saves, one instance (plain HTTP, PostgreSQL + Redis)",
                         "http://127.0.0.1:" + std::to_string(first), "", clients, seconds, errors);
    std::printf(
        "\nPostgreSQL at %d clients: cloud saves %.0f/s through one instance vs %.0f/s raw single-row "
        "upserts (pgbench): ratio %.2f\n",
        clients, one.first, raw, raw > 0 ? one.first / raw : 0.0);
    auto three = SavePhase("cloud saves, three instances behind the proxy (TLS at the proxy)",
                           env["QB_PROXY_URL"], env["QB_PROXY_CA"], clients, seconds, errors);
    std::printf(
        "\nPostgreSQL at %d clients: cloud saves %.0f/s through three instances and the proxy vs %.0f/s raw: "
        "ratio %.2f\n",
        clients, three.first, raw, raw > 0 ? three.first / raw : 0.0);
    std::printf(
        "\nthree behind the proxy vs one instance: saves a second %.0f vs %.0f (x%.2f), p99 %.2f ms vs %.2f "
        "ms"
        " (x%.2f); errors %lld\n",
        three.first, one.first, one.first > 0 ? three.first / one.first : 0.0, three.second, one.second,
        one.second > 0 ? three.second / one.second : 0.0, static_cast<long long>(errors));
    if (players > 0) RedisRankFigures(env, players);
    return errors == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    CLI::App app{"Load run of the online services"};
    int clients = 64;
    double seconds = 10;
    int64_t seed_players = 1'000'000;
    std::string url;
    bool no_fsync = false;
    app.add_option("--clients", clients, "concurrent players")->check(CLI::Range(1, 1024));
    app.add_option("--seconds", seconds, "length of each phase")->check(CLI::Range(0.5, 600.0));
    app.add_option("--seed-players", seed_players,
                   "players with a score written before the run (in-process only)");
    app.add_option("--url", url, "drive a running quillbarrow-server instead, e.g. http://127.0.0.1:8420");
    app.add_flag("--no-fsync", no_fsync, "in-process server without fsync per commit");
    std::string cluster;
    app.add_option("--cluster", cluster, "folder of a running scripts/cluster.sh cluster")->excludes("--url");
    size_t server_threads = 64;
    app.add_option("--server-threads", server_threads,
                   "handler threads of the in-process server (as many as clients: each waits on a commit)")
        ->check(CLI::Range(1, 1024));
    bool raw_only = false;
    app.add_flag("--raw-sqlite-only", raw_only, "only the raw SQLite baseline (batched WAL upserts)");
    int idle = 0;
    app.add_option("--idle", idle, "connections held open and idle through the run")
        ->check(CLI::Range(0, 200'000));
    CLI11_PARSE(app, argc, argv);
    spdlog::set_level(spdlog::level::warn);
    if (raw_only) {
        auto file =
            std::filesystem::temp_directory_path() / ("qb_baseline_" + std::to_string(::getpid()) + ".db");
        double rate = RawSqliteRate(file.string(), clients, seconds, !no_fsync);
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
        std::printf("upserts/s %.0f\n", rate);
        return 0;
    }
    if (sodium_init() < 0) return 1;
    ::signal(SIGPIPE, SIG_IGN);  // a proxy or server that goes away fails a request, not the run
    if (!cluster.empty()) return ClusterRun(cluster, clients, seconds, seed_players);

    std::string host = "127.0.0.1";
    int port = 0;
    std::unique_ptr<qb::server::BackendServer> server;
    std::filesystem::path dir;
    if (url.empty()) {
        dir = std::filesystem::temp_directory_path() / ("qb_server_load_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string db = (dir / "services.db").string();
        auto t0 = Clock::now();
        SeedPlayers(db, seed_players);
        std::printf("seeded %lld players in %.1f s\n", static_cast<long long>(seed_players),
                    std::chrono::duration<double>(Clock::now() - t0).count());
        qb::server::ServerOptions options;
        options.db_path = db;
        options.full_sync = !no_fsync;
        options.threads = server_threads;
        // Every simulated player comes from loopback: the per-client limits would measure themselves.
        options.http.address_rate = 0;
        options.clients.signup_rate = 0;
        options.clients.account_rate = 0;
        server = std::make_unique<qb::server::BackendServer>(options);
        t0 = Clock::now();
        port = server->Start();
        std::printf("server up (rank index rebuilt from the database) in %.1f s, fsync per commit: %s\n",
                    std::chrono::duration<double>(Clock::now() - t0).count(), no_fsync ? "off" : "on");
        RankLookupFigures(server->GetService().Ranks(), seed_players, "in-memory index");
    } else {
        auto colon = url.rfind(':');
        auto scheme = url.find("://");
        if (colon == std::string::npos || scheme == std::string::npos) {
            std::fprintf(stderr, "--url must look like http://host:port\n");
            return 2;
        }
        host = url.substr(scheme + 3, colon - scheme - 3);
        port = std::stoi(url.substr(colon + 1));
    }

    std::vector<int> idle_fds;
    if (idle > 0) {
        qb::server::RaiseOpenFileLimit();
        for (int i = 0; i < idle; ++i) {
            int fd = IdleConnection(host, port);
            if (fd < 0) {
                std::fprintf(stderr, "could open only %d idle connections\n", i);
                break;
            }
            idle_fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        FreshClientFigures(host, port, idle_fds.size());
    }

    std::vector<Client> pool;
    pool.reserve(static_cast<size_t>(clients));
    for (int i = 0; i < clients; ++i) pool.emplace_back(host, port);
    Stats signin;
    auto t0 = Clock::now();
    {
        std::vector<std::thread> threads;
        std::vector<Stats> per(pool.size());
        for (size_t i = 0; i < pool.size(); ++i) threads.emplace_back([&, i] { pool[i].SignIn(per[i]); });
        for (auto& t : threads) t.join();
        for (auto& s : per) signin.Merge(s);
    }
    Report("sign-in of every client (anonymous + backend login + display name)", signin,
           std::chrono::duration<double>(Clock::now() - t0).count());

    // The raw rate of the same storage beside it, in this run: batched upserts into a file of its
    // own in WAL mode with the same fsync setting.
    double raw = 0;
    if (!dir.empty()) raw = RawSqliteRate((dir / "baseline.db").string(), clients, seconds, !no_fsync);
    double stored = 0;
    if (!dir.empty()) stored = StorageSaveRate((dir / "storage.db").string(), clients, seconds, !no_fsync);
    Stats saves = LeanSavePhase(host, port, pool, seconds);
    Report("cloud saves only", saves, seconds);
    if (raw > 0) {
        double rate = static_cast<double>(saves.latency_us[kCloudSave].size()) / seconds;
        std::printf(
            "\nSQLite at %d clients: cloud saves %.0f/s vs %.0f/s raw batched WAL upserts: ratio %.2f"
            "\n  (the storage's save path alone, no HTTP: %.0f/s, %.2f of raw)\n",
            clients, rate, raw, rate / raw, stored, stored / raw);
    }
    Stats mixed = RunPhase(host, port, pool, seconds, false);
    Report("mixed: 50% cloud save, 20% score update, 20% around me, 10% top 50", mixed, seconds);

    int64_t errors = 0;
    for (int i = 0; i < kOpCount; ++i) errors += signin.errors[i] + saves.errors[i] + mixed.errors[i];
    std::printf("\nclients %d, errors %lld\n", clients, static_cast<long long>(errors));
    if (!idle_fds.empty()) FreshClientFigures(host, port, idle_fds.size());
    for (int fd : idle_fds) ::close(fd);
    pool.clear();
    server.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return errors == 0 ? 0 : 1;
}
