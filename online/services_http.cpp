/*
 * Carries out JSON requests on worker threads and completes each one's Task on the main loop.
 * Request queues a Job, a Worker takes the oldest and runs it through Perform, and a posted
 * closure sets the result. The mutex guards the queue and the stop flag, while an atomic counter
 * follows each request until its closure is gone. RequestNow skips the queue and blocks its
 * caller.
 */
#include "online/services_http.h"

#include <httplib.h>

namespace qb::online {

namespace {

HttpReply Perform(httplib::Client& client, const std::string& method, const std::string& path,
                  const nlohmann::json& body, const std::string& bearer) {
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    // A null body is sent as empty text, since dump() would give the word "null".
    std::string text = body.is_null() ? std::string() : body.dump();
    httplib::Result r = [&] {
        if (method == "GET") return client.Get(path.c_str(), headers);
        if (method == "DELETE") return client.Delete(path.c_str(), headers);
        if (method == "PUT") return client.Put(path.c_str(), headers, text, "application/json");
        return client.Post(path.c_str(), headers, text, "application/json");
    }();
    HttpReply reply;
    if (!r) {
        reply.transportError = "no answer from the services (" + httplib::to_string(r.error()) + ")";
        return reply;
    }
    reply.status = r->status;
    // The last argument turns parse exceptions off. An unreadable body, say an HTML page with a
    // 502, becomes an empty object, so the status still reaches the caller.
    reply.body = nlohmann::json::parse(r->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nlohmann::json::object();
    return reply;
}

void Configure(httplib::Client& client, double timeoutSeconds) {
    auto sec = static_cast<time_t>(timeoutSeconds);
    // 2.5 s splits into 2 s and 500000 µs. Connecting, reading and writing each get this limit, so
    // a whole call may take longer.
    auto usec = static_cast<time_t>((timeoutSeconds - static_cast<double>(sec)) * 1e6);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}

}  // namespace

std::string HttpReply::Code() const {
    if (status == 0) return "network_error";
    if (body.is_object() && body.contains("code") && body["code"].is_string()) return body["code"];
    // A 404 without a code of its own gives "http_404".
    return "http_" + std::to_string(status);
}

std::string HttpReply::Message() const {
    if (status == 0) return transportError;
    if (body.is_object() && body.contains("message") && body["message"].is_string()) return body["message"];
    return "the services answered " + std::to_string(status);
}

ServicesHttp::ServicesHttp(MainLoop loop, std::string baseUrl, size_t workers)
    : loop_(std::move(loop)), baseUrl_(std::move(baseUrl)) {
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Worker(); });
}

ServicesHttp::~ServicesHttp() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();  // their tasks never finish; their owners are going away
    }
    cv_.notify_all();
    // A worker in the middle of a request finishes it first, so this can block until that call
    // ends or times out.
    for (auto& t : threads_) t.join();
}

Task<HttpReply> ServicesHttp::Request(std::string method, std::string path, nlohmann::json body,
                                      std::string bearer) {
    Job job{std::move(method), std::move(path), std::move(bearer), std::move(body), {}};
    // Must be taken before the job is moved into the queue, which leaves job.done empty.
    Task<HttpReply> task = job.done.GetTask();
    {
        std::lock_guard lock(mutex_);
        // Counted before a worker can see the job, so the decrement cannot come first and wrap the
        // unsigned count.
        ++inFlight_;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return task;
}

HttpReply ServicesHttp::RequestNow(const std::string& method, const std::string& path,
                                   const nlohmann::json& body, const std::string& bearer,
                                   double timeoutSeconds) {
    httplib::Client client(baseUrl_);
    Configure(client, timeoutSeconds);
    return Perform(client, method, path, body, bearer);
}

void ServicesHttp::Worker() {
    // One client per worker lets the connection be reused between jobs without locking.
    httplib::Client client(baseUrl_);
    Configure(client, 10);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so other workers can take jobs meanwhile.
        HttpReply reply = Perform(client, job.method, job.path, job.body, job.bearer);
        // The count drops once the reply has resumed its task, or once the loop that would have
        // run it is gone (the posted work is then dropped with its captures).
        struct Landed {
            // Shared, because the posted closure may outlive the ServicesHttp.
            std::shared_ptr<std::atomic<size_t>> count;
            ~Landed() {
                if (count) --*count;
            }
        };
        // std::function needs a copyable closure; its copies share this one object, so the count
        // drops once.
        auto landed = std::make_shared<Landed>();
        landed->count = inFlightShared_;
        loop_.Post([done = job.done, reply = std::move(reply), landed]() mutable {
            done.SetResult(std::move(reply));
        });
    }
}

}  // namespace qb::online
