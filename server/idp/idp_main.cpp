// quillbarrow-idp: the platform games account stand-in as a process of its own, for clusters and
// for games that reach their services over the network. Its signing key stays in --dir; the
// services get signing.pub (--platform-public-key-file).
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <thread>

#include "server/idp/identity_provider.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Quillbarrow platform account stand-in: signs ID tokens with a key that never leaves it"};
    qb::idp::IdentityProviderOptions options;
    std::string dir;
    app.add_option("--dir", dir, "folder of the signing key and the accounts (made when missing)")
        ->required();
    app.add_option("--host", options.host, "address to listen on")->default_val("127.0.0.1");
    app.add_option("--port", options.port, "TCP port; 0 picks a free one")->default_val(8430);
    app.add_option("--token-lifetime", options.token_lifetime, "seconds an ID token is valid")
        ->default_val(600)
        ->check(CLI::Range(30, 3600));
    app.add_option("--rate-per-address", options.rate_per_address,
                   "token requests a second per client address (0: no limit)")
        ->default_val(options.rate_per_address);
    CLI11_PARSE(app, argc, argv);
    options.dir = dir;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        qb::idp::IdentityProvider idp(options);
        idp.Start();
        std::cout << "quillbarrow-idp: " << idp.BaseUrl() << ", public key in "
                  << idp.PublicKeyFile().string() << std::endl;
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        idp.Stop();
    } catch (const std::exception& e) {
        std::cerr << "quillbarrow-idp: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
