#include "server/backend_server.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server/http_api.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

namespace qb::server {

namespace {

// The HTTP library listens with a backlog of 5, fixed when it was built, so a burst of clients
// connecting at once (every player after a restart) sees dropped SYNs and one-second retries.
// Linux lets a listening socket be given a longer backlog by calling listen() again, and the
// library does not expose its socket, so find it by its port.
void WidenListenBacklog(int port) {
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
        int bound = addr.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                    : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                                 : -1;
        int accepting = 0;
        socklen_t optlen = sizeof accepting;
        if (bound != port || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &optlen) != 0 ||
            !accepting)
            continue;
        ::listen(fd, 1024);
        return;
    }
}

}  // namespace

BackendServer::BackendServer(ServerOptions options) : options_(std::move(options)) {}

BackendServer::~BackendServer() {
    Stop();
}

int BackendServer::Start() {
    InitCrypto();
    storage_ = std::make_unique<SqliteStorage>(options_.db_path, options_.full_sync);
    service_ = std::make_unique<Service>(*storage_, options_.service);
    service_->LoadRankIndex();

    http_ = std::make_unique<httplib::Server>();
    size_t threads = options_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(Limits::kMaxBody);
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(5);
    // Headers and body go out in separate writes; without this, Nagle and delayed ACKs add 40 ms.
    http_->set_tcp_nodelay(true);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    RegisterRoutes(*http_, *service_);

    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
    } else {
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        http_.reset();
        service_.reset();
        storage_.reset();
        throw std::runtime_error("cannot bind " + options_.host + ":" + std::to_string(options_.port));
    }
    WidenListenBacklog(port_);
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    spdlog::info("services listening on {}", BaseUrl());
    return port_;
}

void BackendServer::Stop() {
    if (http_) {
        http_->stop();
        if (thread_.joinable()) thread_.join();
        http_.reset();
    }
    service_.reset();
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
    auto key = platform_token::ParseKey(text.str());
    if (!key) error = path + " must hold the key as 64 hexadecimal digits, not all zero";
    return key;
}

}  // namespace qb::server
