// The service's HTTP transport: an event-driven server on Boost.Beast and Asio. A few I/O threads
// carry every connection, so an idle or slow client costs a socket and a timer, never a thread;
// handlers (which may wait on an fsync) run on a small worker pool and their answers are posted
// back to the connection. Every request is bounded before it costs anything: header bytes and
// count, target length, body size, no compressed bodies, a deadline to arrive in full.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::server {

struct HttpRequest {
    std::string method;
    std::string path;  // as sent, without the query
    // Query parameters, percent-decoded, split at the first '=' only.
    std::vector<std::pair<std::string, std::string>> query;
    // The percent-decoded path segments a route's "*" matched, in order.
    std::vector<std::string> params;
    std::string authorization;
    std::string body;
    // The client's address: the peer's, or the one the proxy protocol header named on a
    // listener meant for the proxy. Never taken from a header a client can write.
    std::string client;
    // The route pattern that matched ("-" until one does): what metrics count under.
    std::string route = "-";

    const std::string* Query(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Where a route's handler runs. Worker: the handler pool (storage). Quick: on the I/O thread, for
// handlers that never block. Isolated: a small pool of its own, for handlers that wait on a
// dependency that may stall (Redis), so a stall there never takes the workers saves and sign-ins
// need.
enum class Lane { Worker, Quick, Isolated };

// Writes a refusal in the API's error shape: {"code", "message", "details": []}.
void WriteHttpError(HttpResponse& res, int status, std::string_view code, std::string_view message);

// Routes by method and path. A pattern's "*" segment matches any one segment. A path that some
// route knows but not for this method answers 405 with Allow; an unknown one 404.
class Router {
public:
    // quick: the handler never blocks (no storage), so it runs on the I/O thread and is answered
    // even while every worker waits on the disk.
    void Add(std::string method, std::string pattern, HttpHandler handler, bool quick = false);
    void Add(std::string method, std::string pattern, HttpHandler handler, Lane lane);
    void Dispatch(HttpRequest& req, HttpResponse& res) const;
    bool IsQuick(const HttpRequest& req) const { return LaneOf(req) == Lane::Quick; }
    Lane LaneOf(const HttpRequest& req) const;

private:
    struct Route {
        std::string method;
        std::string pattern;
        std::vector<std::string> segments;
        HttpHandler handler;
        Lane lane = Lane::Worker;
    };
    bool Matches(const Route& route, const std::vector<std::string_view>& segments) const;
    std::vector<Route> routes_;
};

struct HttpLimits {
    size_t max_body = 1 << 20;           // after any transfer decoding; compressed bodies are refused
    size_t max_header_bytes = 16 << 10;  // request line and every header together
    size_t max_header_count = 64;
    size_t max_target = 4096;
    std::chrono::milliseconds request_timeout{10'000};  // from a request's first byte to its last
    std::chrono::milliseconds idle_timeout{60'000};     // a kept-alive connection between requests
    std::chrono::milliseconds write_timeout{10'000};
    size_t max_connections = 50'000;
    // Open connections one client address may hold (0: no cap), so one host cannot take them all.
    size_t max_connections_per_address = 512;
    // Threads of the isolated lane (0: as many as the workers). Its size bounds only how many of
    // its own requests wait at once: a stall there never reaches the workers.
    size_t isolated_workers = 0;
    // Requests per second a client address may make, and the burst it may save up (0: no limit).
    double address_rate = 0;
    double address_burst = 0;
};

class HttpServer {
public:
    // workers: threads that run handlers; io_threads: threads that move bytes.
    HttpServer(const Router& router, HttpLimits limits, size_t workers, size_t io_threads = 2);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Peers that may connect to a proxy-protocol listener (empty: any peer that can reach it).
    // No header is ever believed: a client cannot pick the address its limits count under.
    void TrustProxies(std::vector<std::string> addresses);

    // Binds and listens; returns the port (0 picks a free one). Throws when the address is taken.
    // proxy_protocol: a listener meant for the load balancer only. Every connection must open with
    // a PROXY protocol v2 header, which names the client; without one it is closed.
    int Listen(const std::string& host, int port, bool proxy_protocol = false);
    void Start();
    // Stops accepting, lets running handlers finish and closes every connection.
    void Stop();

    size_t OpenConnections() const;
    // Handlers posted to a pool and not yet started.
    size_t QueuedHandlers() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Raises the open-file limit to the hard limit (each connection is a file descriptor). Returns the
// limit now in force.
uint64_t RaiseOpenFileLimit();

}  // namespace qb::server
