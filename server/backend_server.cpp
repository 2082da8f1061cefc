/*
 * Builds the service from its options from the bottom up: storage, the ranks, the rules over both,
 * the routes, and last the HTTP server that runs them. Each part refers to the ones before it
 * without owning them, so Stop and a failed Start both take them down from the top. Two
 * operational routes, readiness and metrics, are added beside the API's own and read the same
 * objects.
 */
#include "server/backend_server.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server/backend_factory.h"
#include "server/http_api.h"
#include "server/leaderboards.h"
#include "server/metrics.h"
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
    // With no outside leaderboards this passes a null pointer, and the service's own index is
    // filled by LoadRankIndex below.
    service_ = std::make_unique<Service>(*storage_, options_.service, ranks_.get());
    if (ranks_) {
        // Redis fills in the background, whether it is there now or comes later: the service
        // starts without it, and only the ranks wait.
        Storage& storage = *storage_;
        // The callback refers to the storage, so ranks_ has to be destroyed before storage_, as
        // both teardown paths do.
        ranks_->StartRepair([&storage](const std::function<void(const StatRecord&)>& visit) {
            storage.ForEachStatistic(visit);
        });
    } else {
        service_->LoadRankIndex();
    }

    api_ = std::make_unique<Api>(*service_, options_.clients);
    // A fresh router, so a Start after a Stop does not find the old routes still in it.
    router_ = Router();
    api_->Register(router_);
    // Every route has to be in place before http_->Start(), because the I/O threads read the
    // router without a lock.
    RegisterOperations();
    http_ = std::make_unique<HttpServer>(router_, options_.http, options_.threads, options_.io_threads);
    http_->TrustProxies(options_.trusted_proxies);
    try {
        port_ = http_->Listen(options_.host, options_.port);
        if (options_.proxy_port >= 0) proxy_port_ = http_->Listen(options_.host, options_.proxy_port, true);
    } catch (const std::exception&) {
        // Same order as Stop. The exception then reaches the caller with nothing left open.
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
    // http_ is null before Start and after a first Stop, so the destructor may follow an explicit
    // Stop.
    if (http_) {
        http_->Stop();
        http_.reset();
    }
    api_.reset();
    service_.reset();
    ranks_.reset();
    storage_.reset();  // joins the writer after it has committed everything queued
}

void BackendServer::RegisterOperations() {
    // Readiness, beside the liveness of GET /v1/time: each dependency as it stands. Ready while
    // the database answers; Redis away degrades the leaderboards only, and says so.
    router_.Add("GET", "/v1/ready", [this](const HttpRequest&, HttpResponse& res) {
        nlohmann::json deps;
        bool storage_up = true;
        try {
            // The account found is of no interest: the storage counts as up when the call returns
            // and as down when it throws.
            storage_->GetAccount(0);
            deps["storage"] = {{"state", "up"}};
        } catch (const std::exception& e) {
            storage_up = false;
            Metrics::Global().CountStorageError();
            spdlog::error("readiness: the storage does not answer: {}", e.what());
            deps["storage"] = {{"state", "down"}};
        }
        if (ranks_) {
            DependencyState ranks = ranks_->State();
            deps["redis"] = {{"state", ranks.state}};
        } else {
            deps["redis"] = {{"state", "not used"}};
        }
        res.status = storage_up ? 200 : 503;
        res.body = nlohmann::json{{"ready", storage_up}, {"dependencies", deps}}.dump();
    });
    // On the quick lane, so the figures can still be read while every handler thread is busy.
    router_.Add(
        "GET", "/metrics",
        [this](const HttpRequest&, HttpResponse& res) {
            std::string gauges =
                GaugeText("qb_open_connections", "Client connections open now.",
                          static_cast<double>(http_ ? http_->OpenConnections() : 0)) +
                GaugeText("qb_queued_handlers", "Requests read in full and waiting for a handler thread.",
                          static_cast<double>(http_ ? http_->QueuedHandlers() : 0));
            if (ranks_)
                gauges += GaugeText("qb_redis_up", "1 while the leaderboards' Redis answers.",
                                    ranks_->State().state == "down" ? 0 : 1);
            res.content_type = "text/plain; version=0.0.4";
            res.body = Metrics::Global().Render(gauges);
        },
        Lane::Quick);
}

// Holds the bound port, so with port 0 in the options the address is usable only after Start.
std::string BackendServer::BaseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

// Sets error only on failure; on success the caller's string stays as it was.
std::optional<platform_token::PublicKey> ReadPlatformKeyFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto key = platform_token::ParsePublicKey(text.str());
    if (!key) error = path + " must hold the public key as 64 hexadecimal digits, not all zero";
    return key;
}

}  // namespace qb::server
