// quillbarrow-server: the online services as a stand-alone process.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>

#include "server/backend_server.h"
#include "server/clock_offset.h"
#include "server/logging.h"
#include "server/report.h"

// Turns the command line, a few environment variables and small files into one ServerOptions,
// starts a BackendServer from it and waits for SIGINT or SIGTERM to stop it. A first argument of
// "report" is handed to the report command before the option parser sees it, with argv shifted so
// that the command's name comes first. Otherwise the order is fixed: parse, configure the log,
// settle storage, limits, score rules and platform key, block the signals, start, wait, stop. A
// setting refused after parsing ends the process with 2 before the server object exists; a failed
// start ends it with 1.
int main(int argc, char** argv) {
    // The live-operations report reads a database; it starts no server.
    if (argc > 1 && std::string(argv[1]) == "report") return qb::server::RunReportCommand(argc - 1, argv + 1);
    CLI::App app{"Quillbarrow online services: accounts, cloud store, leaderboards, time, analytics"};
    qb::server::ServerOptions options;
    // CLI11 keeps a reference to each variable an option is bound to and fills it only when
    // CLI11_PARSE runs. These locals must therefore stay in scope until then, and reading one
    // earlier gives just its default.
    std::string key_file;
    std::string log_level = "info";
    bool no_fsync = false;
    std::string redis_password_file;
    auto* db = app.add_option("--db", options.db_path,
                              "SQLite database file (created when missing), or a postgresql:// URL");
    auto* postgres = app.add_option("--postgres", options.postgres_url,
                                    "PostgreSQL URL or connection string, shared by every instance "
                                    "(a password belongs in PGPASSFILE, not here)");
    // Naming both storages is a parse error, so later code can assume that at most one of db_path
    // and postgres_url came from the command line.
    db->excludes(postgres);
    app.add_option("--redis", options.redis_address,
                   "HOST:PORT of the Redis that keeps the leaderboards for every instance");
    app.add_option("--redis-password-file", redis_password_file,
                   "file holding the Redis password; or set QB_REDIS_PASSWORD");
    app.add_option("--redis-prefix", options.redis_prefix, "prefix of every Redis key")->default_val("qb:");
    app.add_option("--port", options.port, "TCP port; 0 picks a free one")->default_val(8420);
    app.add_option("--host", options.host, "address to listen on")->default_val("127.0.0.1");
    app.add_option("--proxy-port", options.proxy_port,
                   "a second port, for the load balancer only: each connection opens with a PROXY "
                   "protocol v2 header that names the client (HAProxy's send-proxy-v2)");
    app.add_option("--platform-public-key-file", key_file,
                   "the platform identity provider's public key (its signing.pub, 64 hex digits); "
                   "or set QB_PLATFORM_PUBLIC_KEY. Without one, platform sign-in is refused");
    app.add_option("--access-ttl", options.service.access_ttl, "access token lifetime, seconds")
        ->default_val(3600)
        ->check(CLI::Range(60, 24 * 3600));
    app.add_option("--require-consent", options.service.required_consents,
                   "a data-collection consent analytics events need (repeatable)");
    app.add_option("--threads", options.threads,
                   "handler threads; connections hold none, so this bounds only the requests waiting on "
                   "storage at once")
        ->default_val(16)
        ->check(CLI::Range(1, 1024));
    app.add_option("--io-threads", options.io_threads, "threads that move the bytes of every connection")
        ->default_val(2)
        ->check(CLI::Range(1, 64));
    // h, and c and q further down, are references into options, so the parser writes straight into
    // the struct the server is built from. Passing each field as its own default_val makes the
    // help text show the default the struct holds.
    auto& h = options.http;
    // The timeouts are parsed as plain millisecond counts and become chrono durations only after
    // parsing; until then options.http still has its old values.
    int64_t idle_ms = 60'000, request_ms = 10'000;
    app.add_option("--idle-timeout-ms", idle_ms, "how long a kept-alive connection may sit idle")
        ->default_val(idle_ms)
        ->check(CLI::Range(int64_t{100}, int64_t{3'600'000}));
    app.add_option("--request-timeout-ms", request_ms,
                   "how long a request may take to arrive in full, from its first byte")
        ->default_val(request_ms)
        ->check(CLI::Range(int64_t{100}, int64_t{600'000}));
    app.add_option("--max-connections", h.max_connections, "open client connections at most")
        ->default_val(h.max_connections);
    app.add_option("--max-connections-per-address", h.max_connections_per_address,
                   "open connections one client address may hold (0: no cap)")
        ->default_val(h.max_connections_per_address);
    app.add_option("--max-header-bytes", h.max_header_bytes, "request line and headers together, at most")
        ->default_val(h.max_header_bytes)
        ->check(CLI::Range(size_t{1024}, size_t{1 << 20}));
    app.add_option("--max-headers", h.max_header_count, "headers per request, at most")
        ->default_val(h.max_header_count)
        ->check(CLI::Range(size_t{8}, size_t{1000}));
    app.add_option("--rate-per-address", h.address_rate, "requests a second per client address (0: no limit)")
        ->default_val(h.address_rate);
    app.add_option("--burst-per-address", h.address_burst, "requests a client address may make at once")
        ->default_val(h.address_burst);
    auto& c = options.clients;
    // The option counts per minute while the limiter's field counts per second. A field value of
    // 0.5 shows as 30 here and is divided by 60 again after parsing; 0 stays 0 both ways, which
    // keeps its meaning of no limit.
    double signups_per_minute = c.signup_rate * 60;
    app.add_option("--signups-per-minute", signups_per_minute,
                   "new accounts and platform sign-ins a minute per client address (0: no limit)")
        ->default_val(signups_per_minute);
    app.add_option("--signup-burst", c.signup_burst, "sign-ups a client address may make at once")
        ->default_val(c.signup_burst);
    app.add_option("--rate-per-account", c.account_rate, "requests a second per account (0: no limit)")
        ->default_val(c.account_rate);
    app.add_option("--burst-per-account", c.account_burst, "requests an account may make at once")
        ->default_val(c.account_burst);
    auto& q = options.service.quotas;
    app.add_option("--quota-keys", q.cloud_keys, "cloud keys per account")->default_val(q.cloud_keys);
    app.add_option("--quota-bytes", q.cloud_bytes, "bytes of cloud values per account")
        ->default_val(q.cloud_bytes);
    app.add_option("--quota-statistics", q.statistics, "statistics per player")->default_val(q.statistics);
    app.add_option("--quota-events", q.events, "stored analytics events per account")->default_val(q.events);
    app.add_option("--quota-event-bytes", q.event_bytes, "stored bytes of analytics events per account")
        ->default_val(q.event_bytes);
    app.add_option("--quota-event-bytes-per-day", q.event_bytes_per_day,
                   "bytes of analytics events an account may send in one UTC day")
        ->default_val(q.event_bytes_per_day);
    // The default path is built from a directory fixed when the program is compiled, so a server
    // moved to another machine needs that directory there or its own --league-table.
    std::string league_table = std::string(QB_REPORT_DATA_DIR) + "/Options/Meta/RatingOptions.json";
    int64_t min_fight_seconds = 20;
    app.add_option("--league-table", league_table,
                   "RatingOptions.json whose leagues bound how far a rating moves per fight; "
                   "'none' takes any 32-bit score")
        ->default_val(league_table);
    // A larger value makes the rating bound tighter: an hour has room for 180 fights of 20 seconds
    // but only 60 of 60 seconds. It has no effect with --league-table none, since no rules are
    // loaded to hold it.
    app.add_option("--min-fight-seconds", min_fight_seconds,
                   "the shortest fight: how many fights the time between two ratings can hold")
        ->default_val(min_fight_seconds)
        ->check(CLI::Range(int64_t{1}, int64_t{3600}));
    app.add_option("--trusted-proxy", options.trusted_proxies,
                   "address of a load balancer that may connect to --proxy-port (repeatable; none: any "
                   "peer that can reach that port). No header is ever taken for the client's address");
    app.add_flag("--no-fsync", no_fsync,
                 "do not fsync each commit (faster; a power cut may lose recent writes)");
    std::string clock_offset;
    app.add_option("--clock-offset", clock_offset,
                   "shift the time the game reads, e.g. 1d6h, 90m, -2d (staging and tests only)");
    app.add_option("--log-level", log_level, "trace, debug, info, warn, error")->default_val("info");
    std::string log_format = "text";
    // The membership check is what lets the code below treat every value other than json as text.
    app.add_option("--log-format", log_format, "text, or json: one JSON object a line")
        ->default_val(log_format)
        ->check(CLI::IsMember({"text", "json"}));
    // The macro returns from main by itself for --help and for any option that fails to parse or
    // falls outside its range, so everything below can rely on the checks declared above.
    CLI11_PARSE(app, argc, argv);

    // This comes before the first spdlog call below, so that the start-up warnings already use the
    // chosen format and level.
    qb::server::ConfigureServerLog(
        log_format == "json" ? qb::server::LogFormat::Json : qb::server::LogFormat::Text,
        spdlog::level::from_str(log_level));
    // An offset that cannot be parsed stops the start instead of being taken as zero. An explicit
    // zero is accepted and gives no warning.
    if (!clock_offset.empty()) {
        std::string offset_error;
        auto offset = qb::server::ParseClockOffset(clock_offset, &offset_error);
        if (!offset) {
            std::cerr << "quillbarrow-server: " << offset_error << "\n";
            return 2;
        }
        options.service.clock_offset = *offset;
        if (*offset != 0)
            spdlog::warn("the game's clock runs {} from the real one (--clock-offset)",
                         qb::server::FormatClockOffset(*offset));
    }
    // A PostgreSQL URL given to --db moves to postgres_url, and exchange empties db_path in the
    // same step, so exactly one of the two names the storage. Nothing is overwritten, because
    // --postgres cannot be given along with --db.
    if (options.db_path.starts_with("postgresql://") || options.db_path.starts_with("postgres://"))
        options.postgres_url = std::exchange(options.db_path, "");
    if (options.db_path.empty() && options.postgres_url.empty()) {
        std::cerr << "quillbarrow-server: --db FILE or --postgres URL is required\n";
        return 2;
    }
    // The file wins over the environment variable, which is not read at all when the option is
    // given. Only the first line counts, and getline drops its newline, so the line end an editor
    // adds does not become part of the password. A file with no bytes in it fails the read and
    // stops the start.
    if (!redis_password_file.empty()) {
        std::ifstream in(redis_password_file);
        if (!in || !std::getline(in, options.redis_password)) {
            std::cerr << "quillbarrow-server: cannot read " << redis_password_file << "\n";
            return 2;
        }
    } else if (const char* env = std::getenv("QB_REDIS_PASSWORD")) {
        options.redis_password = env;
    }
    if (!options.postgres_url.empty() && options.redis_address.empty())
        spdlog::warn(
            "PostgreSQL without --redis: leaderboards are this instance's own; run one instance only");
    // The flag is worded as a negative and the option as a positive, hence the inversion; without
    // the flag each commit is synced.
    options.full_sync = !no_fsync;
    h.idle_timeout = std::chrono::milliseconds(idle_ms);
    h.request_timeout = std::chrono::milliseconds(request_ms);
    c.signup_rate = signups_per_minute / 60;

    // Every open connection is a file descriptor; the default soft limit (often 1024) would cap the
    // server far below what it can hold.
    uint64_t files = qb::server::RaiseOpenFileLimit();
    spdlog::info("open-file limit raised to {} (the hard limit)", files);
    // 64 descriptors are kept back for everything that is not a client connection. With a limit of
    // 4096 and 10000 connections asked for, 4096 is below 10064 and the cap becomes 4032. With a
    // limit of 128 or less the cap is 64, so the subtraction can neither reach zero nor wrap
    // around.
    if (files < h.max_connections + 64) {
        // Past the limit accept() fails anyway; refusing a little earlier keeps descriptors for
        // the database and the log.
        h.max_connections = files > 128 ? files - 64 : 64;
        spdlog::info("at most {} client connections (the open-file limit)", h.max_connections);
    }

    std::string error;
    // A table that cannot be loaded ends the start, so ratings go unbounded only when the operator
    // asks for it with none.
    if (league_table != "none") {
        options.service.score_rules = qb::server::LoadScoreRules(league_table, error);
        if (!options.service.score_rules) {
            std::cerr << "quillbarrow-server: " << error << " (--league-table none takes any score)\n";
            return 2;
        }
        // Set after loading, because the assignment above replaces the whole rules object and
        // would discard a value written earlier.
        options.service.score_rules->min_fight_seconds = min_fight_seconds;
    } else {
        spdlog::warn("--league-table none: any 32-bit score is taken");
    }
    // The key file takes precedence over the environment variable. A variable that is set but
    // empty counts as absent and leads to the warning below, while one with unusable text stops
    // the start.
    if (!key_file.empty()) {
        options.service.platform_key = qb::server::ReadPlatformKeyFile(key_file, error);
        if (!options.service.platform_key) {
            std::cerr << "quillbarrow-server: " << error << "\n";
            return 2;
        }
    } else if (const char* env = std::getenv("QB_PLATFORM_PUBLIC_KEY"); env && *env) {
        options.service.platform_key = qb::platform_token::ParsePublicKey(env);
        if (!options.service.platform_key) {
            std::cerr
                << "quillbarrow-server: QB_PLATFORM_PUBLIC_KEY must be 64 hexadecimal digits, not all zero\n";
            return 2;
        }
    } else {
        spdlog::warn("no platform public key: platform sign-in and linking are disabled");
    }

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stop_signals;
    // New threads inherit the signal mask of the thread that creates them. Blocking here, ahead of
    // the server object, keeps SIGINT and SIGTERM pending for sigwait; a thread that left them
    // unblocked could receive one and end the process by the default action, skipping the orderly
    // stop.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Every change to options has to be made above this line, since the server is built from them
    // here.
    qb::server::BackendServer server(options);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << "quillbarrow-server: " << e.what() << "\n";
        return 1;
    }
    // Printed only after Start returns, so the line tells a waiting script that start-up
    // succeeded. endl flushes it at once, which matters when standard output is a pipe and would
    // otherwise hold it in a buffer.
    std::cout << "listening on " << server.BaseUrl() << std::endl;
    int sig = 0;
    // Waiting here instead of installing a handler means the shutdown runs as ordinary code, free
    // to take locks, allocate and log.
    sigwait(&stop_signals, &sig);
    spdlog::info("stopping on signal {}", sig);
    // The server stops before the logger does, so that messages written while stopping still reach
    // the log.
    server.Stop();
    spdlog::shutdown();  // writes the log's last folded counts
    return 0;
}
