// quillbarrow-server: the online services as a stand-alone process.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "server/backend_server.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillbarrow online services: accounts, cloud store, leaderboards, time, analytics"};
    qb::server::ServerOptions options;
    std::string key_file;
    std::string log_level = "info";
    bool no_fsync = false;
    app.add_option("--db", options.db_path, "SQLite database file (created when missing)")->required();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one")->default_val(8420);
    app.add_option("--host", options.host, "address to listen on")->default_val("127.0.0.1");
    app.add_option("--platform-key-file", key_file,
                   "file with the platform account signing key (64 hex digits); "
                   "or set QB_PLATFORM_KEY. Without one, platform sign-in is refused");
    app.add_option("--access-ttl", options.service.access_ttl, "access token lifetime, seconds")
        ->default_val(3600)
        ->check(CLI::Range(60, 24 * 3600));
    app.add_option("--require-consent", options.service.required_consents,
                   "a data-collection consent analytics events need (repeatable)");
    app.add_option("--threads", options.threads, "request threads (one per open client connection)")
        ->default_val(128)
        ->check(CLI::Range(4, 4096));
    app.add_flag("--no-fsync", no_fsync,
                 "do not fsync each commit (faster; a power cut may lose recent writes)");
    app.add_option("--log-level", log_level, "trace, debug, info, warn, error")->default_val("info");
    CLI11_PARSE(app, argc, argv);

    spdlog::set_level(spdlog::level::from_str(log_level));
    options.full_sync = !no_fsync;

    std::string error;
    if (!key_file.empty()) {
        options.service.platform_key = qb::server::ReadPlatformKeyFile(key_file, error);
        if (!options.service.platform_key) {
            std::cerr << "quillbarrow-server: " << error << "\n";
            return 2;
        }
    } else if (const char* env = std::getenv("QB_PLATFORM_KEY"); env && *env) {
        options.service.platform_key = qb::platform_token::ParseKey(env);
        if (!options.service.platform_key) {
            std::cerr << "quillbarrow-server: QB_PLATFORM_KEY must be 64 hexadecimal digits, not all zero\n";
            return 2;
        }
    } else {
        spdlog::warn("no platform signing key: platform sign-in and linking are disabled");
    }

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    qb::server::BackendServer server(options);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << "quillbarrow-server: " << e.what() << "\n";
        return 1;
    }
    std::cout << "listening on " << server.BaseUrl() << std::endl;
    int sig = 0;
    sigwait(&stop_signals, &sig);
    spdlog::info("stopping on signal {}", sig);
    server.Stop();
    return 0;
}
