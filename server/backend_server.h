// The whole service in one object: storage, rules and HTTP. quillbarrow-server runs one; the game
// runs one in-process when no services address is given; the tests run one per fixture.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "server/http_api.h"
#include "server/http_server.h"
#include "server/service.h"

namespace qb::server {

class Leaderboards;

struct ServerOptions {
    std::string db_path;  // SQLite file, unless postgres_url is set
    // PostgreSQL instead of SQLite, so several instances can share one database.
    std::string postgres_url;
    // HOST:PORT of a Redis that keeps the leaderboards for every instance; empty: in-process.
    std::string redis_address;
    std::string redis_password;
    std::string redis_prefix = "qb:";
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    // A second listener for the load balancer only, whose connections open with a PROXY protocol
    // v2 header naming the client (-1: none; 0: any free port). Its peers must be one of
    // trusted_proxies when that is not empty.
    int proxy_port = -1;
    bool full_sync = true;
    // Handler threads. Connections do not hold them (an idle or slow client costs no thread); they
    // bound how many requests wait on storage at once.
    size_t threads = 16;
    size_t io_threads = 2;
    HttpLimits http{.address_rate = 100, .address_burst = 400};
    ClientLimits clients;
    std::vector<std::string> trusted_proxies;
    ServiceConfig service;
};

class BackendServer {
public:
    explicit BackendServer(ServerOptions options);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Opens the database, rebuilds the rank index, binds and starts serving on a thread. Returns
    // the bound port. Throws when the database cannot open or the address cannot be bound.
    int Start();
    // Stops taking requests, waits for the ones running and closes the database.
    void Stop();

    int Port() const { return port_; }
    int ProxyPort() const { return proxy_port_; }
    size_t OpenConnections() const { return http_ ? http_->OpenConnections() : 0; }
    std::string BaseUrl() const;
    Service& GetService() { return *service_; }

private:
    void RegisterOperations();

    ServerOptions options_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Leaderboards> ranks_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<Api> api_;
    Router router_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
    int proxy_port_ = -1;
};

// Reads the identity provider's public key (64 hex digits, its signing.pub) from a file, or
// nullopt with error set.
std::optional<platform_token::PublicKey> ReadPlatformKeyFile(const std::string& path, std::string& error);

}  // namespace qb::server
