/*
 * Serves HTTP on Boost.Asio and Beast. An accepted socket becomes a Session, which reads one
 * request at a time, lets the Router find and run its handler, writes the answer and waits for the
 * next request. Quick handlers run on the I/O thread; the others run on one of two thread pools
 * and post their answer back to the session's strand, so session state needs no lock. Routes,
 * trusted proxies and listeners are read unlocked by the I/O threads and must be complete before
 * Start.
 */
#include "server/http_server.h"

#include <pthread.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/metrics.h"
#include "server/rate_limit.h"

namespace qb::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// ---- requests and routes ----

const std::string* HttpRequest::Query(std::string_view name) const {
    // The first of several equal names wins: "a=1&a=2" gives "1" for a. The pointer refers into
    // this request and lasts no longer than its query list.
    for (const auto& [k, v] : query)
        if (k == name) return &v;
    return nullptr;
}

// Invalid UTF-8 in the text is replaced rather than thrown on, since Dispatch calls this inside a
// catch block where a second exception would escape. Headers already in the response are kept.
void WriteHttpError(HttpResponse& res, int status, std::string_view code, std::string_view message) {
    res.status = status;
    res.content_type = "application/json";
    res.body =
        nlohmann::json{{"code", code}, {"message", message}, {"details", nlohmann::json::array()}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; '+' is a space only in a query. nullopt for a broken escape.
std::optional<std::string> Decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "%4" i + 2 is 2, the size, so the escape is
            // broken.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step passes the '%', and i
            // += 2 passes the two digits.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views, so the text must outlive them.
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Splits the target into path and decoded query parameters. False for a malformed target.
bool ParseTarget(std::string_view target, HttpRequest& req) {
    // The leading slash is required here because LaneOf and Dispatch cut off the first character
    // of the path without looking.
    if (target.empty() || target.front() != '/') return false;
    size_t q = target.find('?');
    // The path stays encoded. Decoding it before it is split would let "%2F" inside a key add a
    // segment; Dispatch decodes each wildcard segment after the split.
    req.path = std::string(target.substr(0, q));
    if (q == std::string_view::npos) return true;
    for (std::string_view pair : Split(target.substr(q + 1), '&')) {
        if (pair.empty()) continue;
        // "x=1=2" gives x the value "1=2", and a bare "x" gives it an empty value.
        size_t eq = pair.find('=');  // the first '=' only: a value may hold more of them
        auto name = Decode(pair.substr(0, eq), true);
        auto value = Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!name || !value) return false;
        req.query.emplace_back(std::move(*name), std::move(*value));
    }
    return true;
}

}  // namespace

void Router::Add(std::string method, std::string pattern, HttpHandler handler, bool quick) {
    Add(std::move(method), std::move(pattern), std::move(handler), quick ? Lane::Quick : Lane::Worker);
}

void Router::Add(std::string method, std::string pattern, HttpHandler handler, Lane lane) {
    Route route{std::move(method), pattern, {}, std::move(handler), lane};
    for (auto part : Split(std::string_view(pattern).substr(1), '/')) route.segments.emplace_back(part);
    routes_.push_back(std::move(route));
}

// Wildcards are not decoded here, so a path with a broken escape may match and still be passed
// over by Dispatch. That affects only which lane produces the answer.
bool Router::Matches(const Route& route, const std::vector<std::string_view>& segments) const {
    if (route.segments.size() != segments.size()) return false;
    for (size_t i = 0; i < segments.size(); ++i)
        if (route.segments[i] != "*" && route.segments[i] != segments[i]) return false;
    return true;
}

// Must be asked before the handler runs, as it decides the thread. Paths and methods without a
// route go to the workers, where Dispatch answers 404 or 405.
Lane Router::LaneOf(const HttpRequest& req) const {
    std::vector<std::string_view> segments = Split(std::string_view(req.path).substr(1), '/');
    for (const auto& route : routes_)
        if (route.method == req.method && Matches(route, segments)) return route.lane;
    return Lane::Worker;
}

// Runs the first route that fits both path and method. Routes that fit the path alone leave their
// method in allowed, which later tells a 405 from a 404.
void Router::Dispatch(HttpRequest& req, HttpResponse& res) const {
    std::vector<std::string_view> segments = Split(std::string_view(req.path).substr(1), '/');
    std::vector<std::string> allowed;
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        std::vector<std::string> params;
        bool match = true;
        for (size_t i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i] == "*") {
                auto decoded = Decode(segments[i], false);
                // An empty segment does not satisfy a wildcard, so "/v1/cloud/items/" has no key
                // and does not reach the item handler.
                if (!decoded || decoded->empty()) {
                    match = false;
                } else {
                    params.push_back(std::move(*decoded));
                }
            } else {
                match = route.segments[i] == segments[i];
            }
        }
        if (!match) continue;
        if (route.method != req.method) {
            if (std::find(allowed.begin(), allowed.end(), route.method) == allowed.end())
                allowed.push_back(route.method);
            continue;
        }
        req.params = std::move(params);
        // Set before the handler runs, because its error logs use it. The pattern also labels the
        // metrics, which keeps keys from the path out of them and the number of labels small.
        req.route = route.pattern;
        try {
            route.handler(req, res);
        } catch (const std::exception& e) {
            // Handlers answer their own failures; this is a bug, logged with its cause, and the
            // client learns nothing of the inside.
            spdlog::error("unhandled failure on {} {}: {}", req.method, req.path, e.what());
            // Drops whatever the handler had already put in the response, headers included.
            res = HttpResponse{};
            WriteHttpError(res, 500, "internal_error", "unexpected server error");
        }
        return;
    }
    if (allowed.empty()) {
        WriteHttpError(res, 404, "not_found", "no such route");
        return;
    }
    // A POST to "/v1/account", added with GET and then DELETE, is answered with "GET, DELETE".
    std::string allow;
    for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
    WriteHttpError(res, 405, "method_not_allowed", "this route takes " + allow);
    res.headers.emplace_back("Allow", allow);
}

// ---- the server ----

struct HttpServer::Impl {
    // Every pool gets at least one thread, since work posted to an empty one would not run. With
    // isolated_workers at 0 the isolated pool is as large as the worker pool.
    Impl(const Router& router, HttpLimits limits, size_t workers, size_t io_threads)
        : router(router),
          limits(limits),
          io_threads(std::max<size_t>(1, io_threads)),
          workers(std::max<size_t>(1, workers)),
          isolated(std::max<size_t>(1, limits.isolated_workers ? limits.isolated_workers : workers)),
          address_limiter(limits.address_rate, limits.address_burst) {}

    // Held by reference: the owner keeps the router alive, and unchanged, while the server runs.
    const Router& router;
    HttpLimits limits;
    std::atomic<size_t> connections{0};  // before ioc: sessions still count down while it goes
    size_t io_threads;
    asio::io_context ioc;
    // Kept behind a unique_ptr, so the reference held by a pending accept stays good when the
    // vector grows.
    struct Listener {
        tcp::acceptor acceptor;
        bool proxy_protocol = false;
        std::optional<asio::steady_timer> retry;
    };
    std::vector<std::unique_ptr<Listener>> listeners;
    asio::thread_pool workers;
    // A pool of its own, so handlers stuck on a slow dependency use up these threads and leave the
    // workers free.
    asio::thread_pool isolated;
    std::atomic<size_t> queued{0};
    std::vector<std::thread> threads;
    // Set once and not cleared: a stopped server cannot be started again.
    std::atomic<bool> stopping{false};
    // Empty means that any peer may use the PROXY listener.
    std::unordered_set<std::string> trusted_proxies;
    RateLimiter address_limiter;
    // Open connections by client address, for the per-address cap.
    std::mutex per_address_mutex;
    // Entries are erased when they reach zero, so the map holds only addresses with a connection
    // open.
    std::unordered_map<std::string, size_t> per_address;

    void Accept(Listener& listener);
    // Counts a connection of this address in, or false when the address is at its cap.
    bool Admit(const std::string& address) {
        // 0 means no cap. Release makes the same test, because nothing was counted.
        if (limits.max_connections_per_address == 0) return true;
        std::lock_guard lock(per_address_mutex);
        size_t& n = per_address[address];
        if (n >= limits.max_connections_per_address) return false;
        ++n;
        return true;
    }
    void Release(const std::string& address) {
        if (limits.max_connections_per_address == 0) return;
        std::lock_guard lock(per_address_mutex);
        auto it = per_address.find(address);
        if (it != per_address.end() && --it->second == 0) per_address.erase(it);
    }
};

namespace {

// Names a pool's thread once, so top -H and perf tell the lanes apart.
void NameThread(const char* name) {
    // Each thread belongs to one pool for its whole life, so one call per thread is enough. Linux
    // takes names of at most 15 characters.
    thread_local bool named = false;
    if (named) return;
    named = true;
    ::pthread_setname_np(::pthread_self(), name);
}

// One client connection, from accept to close. Each pending callback holds a shared pointer to the
// session, so it is destroyed once nothing is pending and no handler is working for it. All its
// members are used on the socket's strand; a handler thread works on the request and response
// alone and posts the result back.
class Session : public std::enable_shared_from_this<Session> {
public:
    // stream_ must stay declared before peer_, because PeerAddress reads the socket while the
    // members are being initialised.
    Session(tcp::socket socket, HttpServer::Impl& server)
        : stream_(std::move(socket)), server_(server), peer_(PeerAddress()) {
        ++server_.connections;
    }
    ~Session() {
        // A session turned away at the cap was not counted, and releasing it would take away
        // another connection's place.
        if (admitted_) server_.Release(client_);
        --server_.connections;
    }

    // Separate from the constructor because shared_from_this works only once a shared pointer owns
    // the session.
    void Start(bool proxy_protocol) {
        if (proxy_protocol) {
            if (!server_.trusted_proxies.empty() && !server_.trusted_proxies.count(peer_)) return Refused();
            return ReadProxyHeader();
        }
        client_ = peer_;
        Admitted();
    }

private:
    std::string PeerAddress() {
        beast::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        // The peer may already have gone. Such connections share one entry in the per-address
        // limits.
        if (ec) return "unknown";
        return Plain(ep.address());
    }

    // Writes an IPv4 address that arrived mapped into IPv6 in its plain IPv4 form, so the caps,
    // the rate limiter and the trusted list see one spelling for one client.
    static std::string Plain(const asio::ip::address& address) {
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
        return address.to_string();
    }

    // Runs when client_ is final, so behind a proxy the cap counts the real clients and not the
    // proxy.
    void Admitted() {
        if (!server_.Admit(client_)) return Refused();
        admitted_ = true;
        WaitForRequest();
    }

    void Refused() {
        Metrics::Global().CountRefusedConnection();
        Close();
    }

    // The PROXY protocol v2 header: a 12-byte signature, version and command, family, the length
    // of what follows, then the addresses (and TLVs, which are skipped). It must arrive within the
    // request timeout, and anything else closes the connection: on this listener a client without
    // the proxy in between has no business.
    void ReadProxyHeader() {
        // One deadline for head and body together: OnProxyHead does not renew it.
        stream_.expires_after(server_.limits.request_timeout);
        asio::async_read(stream_, asio::buffer(proxy_head_),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->Close();
                             self->OnProxyHead();
                         });
    }

    void OnProxyHead() {
        static constexpr unsigned char kSignature[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                         0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
        if (std::memcmp(proxy_head_.data(), kSignature, sizeof kSignature) != 0) return Refused();
        // The high four bits are the version and the low four the command: 0x21 is version 2,
        // command 1 (PROXY).
        unsigned version = proxy_head_[12] >> 4, command = proxy_head_[12] & 0x0F;
        if (version != 2 || command > 1) return Refused();
        // Big-endian: the bytes 0x00 0x0C mean 12, the size of an IPv4 address block.
        size_t length = (size_t{proxy_head_[14]} << 8) | proxy_head_[15];
        if (length > 1024) return Refused();  // addresses and a few TLVs; nothing honest is longer
        proxy_body_.resize(length);
        asio::async_read(stream_, asio::buffer(proxy_body_),
                         [self = shared_from_this(), command](beast::error_code ec, size_t) {
                             if (ec) return self->Close();
                             self->OnProxyBody(command);
                         });
    }

    void OnProxyBody(unsigned command) {
        // LOCAL (0): the proxy speaks for itself, as in a health check.
        client_ = peer_;
        // The source address comes first in the block. IPv4 needs 4 + 4 + 2 + 2 = 12 bytes and
        // IPv6 16 + 16 + 2 + 2 = 36, for two addresses and two ports. A shorter block fails its
        // size test and ends in the refusal below, while family 0x00 (unspecified) keeps the
        // proxy's own address.
        if (command == 1) {
            unsigned family = proxy_head_[13];
            if (family == 0x11 && proxy_body_.size() >= 12) {  // TCP over IPv4
                asio::ip::address_v4::bytes_type b;
                std::memcpy(b.data(), proxy_body_.data(), b.size());
                client_ = Plain(asio::ip::address_v4(b));
            } else if (family == 0x21 && proxy_body_.size() >= 36) {  // TCP over IPv6
                asio::ip::address_v6::bytes_type b;
                std::memcpy(b.data(), proxy_body_.data(), b.size());
                client_ = Plain(asio::ip::address_v6(b));
            } else if (family != 0x00) {
                return Refused();  // UDP or Unix sockets: not a client of ours
            }
        }
        proxy_body_.clear();
        proxy_body_.shrink_to_fit();
        Admitted();
    }

    // Between requests a connection may sit idle for the idle timeout; once a request's first byte
    // is here, the whole request must arrive within the request timeout, however slowly it trickles.
    void WaitForRequest() {
        if (server_.stopping) return Close();
        // Bytes of the next request may have come in with the last one. Waiting for a read instead
        // could idle out a client that has already sent everything.
        if (buffer_.size() > 0) return ReadHeader();
        stream_.expires_after(server_.limits.idle_timeout);
        // The first bytes are read on their own, so the idle timeout can give way to the request
        // timeout when they arrive.
        stream_.async_read_some(buffer_.prepare(2048),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->Close();
                                    self->buffer_.commit(n);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        // A Beast parser handles one message, so each request gets a new one with its limits set
        // again.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.max_header_bytes));
        parser_->body_limit(server_.limits.max_body);
        // This deadline covers the body too; neither OnHeader nor ReadBody renews it.
        stream_.expires_after(server_.limits.request_timeout);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        // The client has gone or was too slow, so the connection closes without an answer.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return Close();
        if (ec == http::error::header_limit)
            return Refuse(431, "headers_too_large", "the request headers are too large");
        // Seen this early when Content-Length already announces too much; a chunked body can only
        // hit the limit in OnBody.
        if (ec == http::error::body_limit)
            return Refuse(413, "payload_too_large", "the request body is larger than the service accepts");
        if (ec) return Refuse(400, "bad_request", "the request is not valid HTTP");

        const auto& header = parser_->get();
        size_t count = std::distance(header.begin(), header.end());
        if (count > server_.limits.max_header_count)
            return Refuse(431, "headers_too_large", "the request has too many headers");
        if (header.target().size() > server_.limits.max_target)
            return Refuse(414, "uri_too_long", "the request target is too long");
        auto encoding = header[http::field::content_encoding];
        if (!encoding.empty() && !beast::iequals(encoding, "identity"))
            return Refuse(415, "unsupported_encoding", "compressed request bodies are not accepted");
        // The lookup returns the first field only, so the count is checked too: two
        // Transfer-Encoding fields are refused even if both say chunked.
        if (header.count(http::field::transfer_encoding) > 0) {
            auto coding = header[http::field::transfer_encoding];
            if (header.count(http::field::transfer_encoding) > 1 || !beast::iequals(coding, "chunked"))
                return Refuse(415, "unsupported_encoding", "only chunked transfer coding is accepted");
        }
        // Copied because Write needs it for the metrics after the parser has been released.
        method_.assign(header.method_string().data(), header.method_string().size());
        // Asked before the body is read, so a client over its rate is refused without the cost of
        // receiving it. The address is the one the proxy named, if there is one.
        if (int64_t wait = server_.address_limiter.Take(client_); wait > 0) {
            retry_after_ = wait;
            return Refuse(429, "rate_limited", "too many requests from this address; try again later");
        }
        // When the parser is done there is no body to wait for, and the interim answer is skipped.
        if (beast::iequals(header[http::field::expect], "100-continue") && !parser_->is_done()) {
            // The client waits for this before it sends the body (curl does, past 1 KiB).
            auto go_on =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
            // The callback holds go_on because the write refers to the message until it completes.
            http::async_write(stream_, *go_on,
                              [self = shared_from_this(), go_on](beast::error_code ec, size_t) {
                                  if (ec) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    // Also called for requests without a body, so every accepted request passes through OnBody.
    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
    }

    void OnBody(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return Refuse(413, "payload_too_large", "the request body is larger than the service accepts");
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return Close();
        if (ec) return Refuse(400, "bad_request", "the request is not valid HTTP");
        stream_.expires_never();  // the handler's time is the server's, not the client's
        started_ = std::chrono::steady_clock::now();

        // Bytes past the end of this message stay in buffer_ and become the start of the next
        // request.
        auto message = parser_->release();
        parser_.reset();
        keep_alive_ = message.keep_alive();
        version_ = message.version();
        auto req = std::make_shared<HttpRequest>();
        auto method = message.method_string();
        req->method.assign(method.data(), method.size());
        // A view into message, which ends with this function, so the request gets copies.
        auto authorization = message[http::field::authorization];
        req->authorization.assign(authorization.data(), authorization.size());
        req->body = std::move(message.body());
        req->client = client_;
        auto target = message.target();
        if (!ParseTarget(std::string_view(target.data(), target.size()), *req))
            return Refuse(400, "invalid_request", "the request target is not valid");

        Lane lane = server_.router.LaneOf(*req);
        // Runs on the I/O thread itself, so a quick handler must not block: other connections
        // would wait with it.
        if (lane == Lane::Quick) {
            HttpResponse res;
            server_.router.Dispatch(*req, res);
            route_ = req->route;
            return Write(res, !keep_alive_);
        }
        // Counted before the post. Counting afterwards would let a fast handler thread subtract
        // first and wrap the unsigned counter below zero.
        ++server_.queued;
        auto& pool = lane == Lane::Isolated ? server_.isolated : server_.workers;
        // No read is pending while the handler works, so a connection has one request in progress
        // and its answers keep their order.
        asio::post(pool, [self = shared_from_this(), req, lane] {
            NameThread(lane == Lane::Isolated ? "qb-isolated" : "qb-handler");
            --self->server_.queued;
            auto res = std::make_shared<HttpResponse>();
            self->server_.router.Dispatch(*req, *res);
            // Back to the strand, since Write uses the stream and members that must not be touched
            // from a pool thread.
            asio::post(self->stream_.get_executor(), [self, res, route = req->route] {
                self->route_ = route;
                self->Write(*res, !self->keep_alive_);
            });
        });
    }

    // Refusals made before the request is read in full close the connection after the answer: the
    // rest of what the client sends cannot be trusted to be a next request.
    void Refuse(int status, std::string_view code, std::string_view message) {
        // The answer is marked as the last one, and linger_ makes Write's callback go to Linger
        // instead of Close.
        HttpResponse res;
        WriteHttpError(res, status, code, message);
        if (retry_after_ > 0) res.headers.emplace_back("Retry-After", std::to_string(retry_after_));
        retry_after_ = 0;
        linger_ = true;
        Write(res, true);
    }

    // After a refusal the client may still be sending the body it was refused for. Closing at once
    // would reset the connection under it, and many clients then lose the answer (or die of
    // SIGPIPE). So stop sending, read and throw away a bounded amount for a short while, then close.
    void Linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return stream_.close();
        // One deadline for the whole drain; Discard does not renew it, so a slow sender cannot
        // hold the connection longer.
        stream_.expires_after(std::chrono::seconds(2));
        Discard();
    }

    void Discard() {
        buffer_.consume(buffer_.size());
        // What arrives is not committed, so each read reuses the same 16 KiB and the buffer does
        // not grow. Draining ends once more than 4 MiB has come in.
        stream_.async_read_some(buffer_.prepare(16 << 10),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->discarded_ += n;
                                    if (ec || self->discarded_ > (4u << 20)) return self->stream_.close();
                                    self->Discard();
                                });
    }

    void Write(const HttpResponse& res, bool close) {
        // started_ is set in OnBody, so a request refused earlier has the default time point and
        // counts as 0 seconds.
        double seconds =
            started_ == std::chrono::steady_clock::time_point{}
                ? 0.0
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        Metrics::Global().CountRequest(method_.empty() ? "-" : method_, route_, res.status, seconds);
        started_ = {};
        // Reset so that a later request refused before dispatch is not counted under this one's
        // route.
        route_ = "-";
        auto out = std::make_shared<http::response<http::string_body>>();
        out->version(version_);
        out->result(static_cast<unsigned>(res.status));
        out->set(http::field::server, "quillbarrow-server");
        out->set(http::field::content_type, res.content_type);
        out->set(http::field::cache_control, "no-store");
        // set replaces a field of the same name, so a handler's header overrides the defaults
        // above.
        for (const auto& [name, value] : res.headers) out->set(name, value);
        out->body() = res.body;
        // The callback below reads this same flag back, so what the connection does agrees with
        // what the client was told, even if stopping changes during the write.
        out->keep_alive(!close && !server_.stopping);
        // Derives Content-Length from the body, so it has to come after the body is set.
        out->prepare_payload();
        stream_.expires_after(server_.limits.write_timeout);
        http::async_write(stream_, *out, [self = shared_from_this(), out](beast::error_code ec, size_t) {
            if (!ec && self->linger_) return self->Linger();
            if (ec || !out->keep_alive()) return self->Close();
            self->WaitForRequest();
        });
    }

    // Errors are ignored, as the peer may have closed first. Nothing new is started, so the
    // session goes when its last callback returns.
    void Close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    std::string peer_;
    std::string client_;
    bool admitted_ = false;
    // The fixed part of the header: 12 bytes of signature, one for version and command, one for
    // family, two for the length.
    std::array<unsigned char, 16> proxy_head_{};
    std::vector<unsigned char> proxy_body_;
    std::string method_;
    std::string route_ = "-";
    std::chrono::steady_clock::time_point started_{};
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = true;
    // HTTP/1.1, used for refusals sent before any request has given its version.
    unsigned version_ = 11;
    int64_t retry_after_ = 0;
    bool linger_ = false;
    size_t discarded_ = 0;
};

}  // namespace

void HttpServer::Impl::Accept(Listener& listener) {
    // Each socket gets its own strand, which keeps one session's callbacks from overlapping when
    // several I/O threads run.
    listener.acceptor.async_accept(
        asio::make_strand(ioc), [this, &listener](beast::error_code ec, tcp::socket socket) {
            if (stopping) return;
            if (ec) {
                if (ec == asio::error::operation_aborted) return;
                // Out of descriptors (or a similar passing shortage): wait a moment instead of spinning.
                spdlog::warn("accept failed: {}", ec.message());
                // The timer lives in the listener so that Stop can cancel it along with the
                // acceptor.
                listener.retry.emplace(ioc, std::chrono::milliseconds(50));
                listener.retry->async_wait([this, &listener](beast::error_code) {
                    if (!stopping) Accept(listener);
                });
                return;
            }
            // At the limit the connection is closed without an answer, and accepting goes on so
            // the backlog keeps draining.
            if (connections.load() >= limits.max_connections) {
                Metrics::Global().CountRefusedConnection();
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                beast::error_code ignored;
                // Sends small answers at once instead of holding them back to be joined with later
                // data.
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), *this)->Start(listener.proxy_protocol);
            }
            // Each listener has one accept pending at a time, renewed here after each connection,
            // taken or refused.
            Accept(listener);
        });
}

HttpServer::HttpServer(const Router& router, HttpLimits limits, size_t workers, size_t io_threads)
    : impl_(std::make_unique<Impl>(router, limits, workers, io_threads)) {}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::TrustProxies(std::vector<std::string> addresses) {
    for (auto& a : addresses) impl_->trusted_proxies.insert(std::move(a));
}

// Takes a numeric address and looks up no names, so "localhost" throws. Call it before Start,
// which begins accepting on the listeners present at that moment.
int HttpServer::Listen(const std::string& host, int port, bool proxy_protocol) {
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("not an address: " + host);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto listener =
        std::make_unique<Impl::Listener>(Impl::Listener{tcp::acceptor(impl_->ioc), proxy_protocol, {}});
    auto& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before succeeded, so ec still holds the first failure for
    // the message. Reusing the address lets a restarted server bind while old connections are
    // still in TIME_WAIT.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    // A long backlog: every player reconnects at once after a restart.
    if (!ec) acceptor.listen(4096, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    // Read back from the socket because port 0 lets the system choose.
    int bound = acceptor.local_endpoint().port();
    impl_->listeners.push_back(std::move(listener));
    return bound;
}

void HttpServer::Start() {
    // The accepts come before the threads: run() returns as soon as the context has no work, and
    // the threads would end at once.
    for (auto& listener : impl_->listeners) impl_->Accept(*listener);
    for (size_t i = 0; i < impl_->io_threads; ++i)
        impl_->threads.emplace_back([this] {
            ::pthread_setname_np(::pthread_self(), "qb-http-io");
            impl_->ioc.run();
        });
}

void HttpServer::Stop() {
    // The exchange lets one caller through; later calls return at once. Stop must not be called
    // from a handler or an I/O thread, which would then wait for itself.
    if (!impl_ || impl_->stopping.exchange(true)) return;
    // The I/O threads use the acceptors and timers, so they are closed from there. Using this is
    // fine because Stop joins those threads before it returns.
    asio::post(impl_->ioc, [this] {
        beast::error_code ec;
        for (auto& listener : impl_->listeners) {
            listener->acceptor.close(ec);
            if (listener->retry) listener->retry->cancel();
        }
    });
    // Waits for queued handlers as well as running ones, so after Stop no handler uses the objects
    // behind the routes. The loop is stopped after that, because handlers post their answers to
    // it.
    impl_->workers.join();
    impl_->isolated.join();  // running handlers finish; their answers go out if the loop still runs
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
}

size_t HttpServer::OpenConnections() const {
    return impl_->connections.load();
}

size_t HttpServer::QueuedHandlers() const {
    return impl_->queued.load();
}

// Each connection takes a descriptor, so the soft limit is raised to the hard one, which needs no
// privilege. Returns the limit now in force, the old one if raising failed, or 0 if it could not
// be read.
uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace qb::server
