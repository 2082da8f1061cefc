/*
 * Builds storage, leaderboards, rules, routes and the HTTP server from the bottom up and takes
 * them down from the top. Each layer is handed a reference or pointer to the ones below, so Stop
 * begins with the HTTP server, after which no handler can reach the rest. Stop may run repeatedly,
 * as the destructor requires: resetting an empty pointer does nothing.
 */
#include "server/backend_server.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server/backend_factory.h"
#include "server/http_api.h"
#include "server/tokens.h"

namespace qb::server {

BackendServer::BackendServer(ServerOptions options) : options_(std::move(options)) {}

BackendServer::~BackendServer() {
    Stop();
}

int BackendServer::Start() {
    InitCrypto();
    storage_ = OpenStorage(options_);
    ranks_ = OpenLeaderboards(options_);
    service_ = std::make_unique<Service>(*storage_, options_.service, ranks_.get());
    // Filled before Listen, so the first request already finds the ranks.
    service_->LoadRankIndex();

    api_ = std::make_unique<Api>(*service_, options_.clients);
    router_ = Router();
    api_->Register(router_);
    http_ = std::make_unique<HttpServer>(router_, options_.http, options_.threads, options_.io_threads);
    http_->TrustProxies(options_.trusted_proxies);
    try {
        port_ = http_->Listen(options_.host, options_.port);
    } catch (const std::exception&) {
        // Unwound in the same order as in Stop, so a failed bind leaves each pointer empty before
        // the caller sees the exception.
        http_.reset();
        api_.reset();
        service_.reset();
        ranks_.reset();
        storage_.reset();
        throw;
    }
    http_->Start();
    spdlog::info("services listening on {}", BaseUrl());
    return port_;
}

void BackendServer::Stop() {
    if (http_) {
        http_->Stop();
        http_.reset();
    }
    api_.reset();
    service_.reset();
    ranks_.reset();
    storage_.reset();  // joins the writer after it has committed everything queued
}

std::string BackendServer::BaseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

std::optional<platform_token::Key> ReadPlatformKeyFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // error is left untouched when the key parses.
    auto key = platform_token::ParseKey(text.str());
    if (!key) error = path + " must hold the key as 64 hexadecimal digits, not all zero";
    return key;
}

}  // namespace qb::server
