// JSON requests to the services, run on a few worker threads (never on the main loop); each
// reply is posted back to the main loop, where the awaiting task resumes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "online/task.h"

namespace qb::online {

struct HttpReply {
    int status = 0;  // 0: no answer (transport failure)
    nlohmann::json body;
    std::string transportError;
    bool Ok() const { return status >= 200 && status < 300; }
    std::string Code() const;
    std::string Message() const;
};

class ServicesHttp {
public:
    // baseUrl like "http://127.0.0.1:8420".
    ServicesHttp(MainLoop loop, std::string baseUrl, size_t workers = 4);
    ~ServicesHttp();
    ServicesHttp(const ServicesHttp&) = delete;
    ServicesHttp& operator=(const ServicesHttp&) = delete;

    Task<HttpReply> Request(std::string method, std::string path, nlohmann::json body = nullptr,
                            std::string bearer = {});
    // The blocking form, for worker-side checks (reachability); never call it on the main loop.
    HttpReply RequestNow(const std::string& method, const std::string& path, const nlohmann::json& body,
                         const std::string& bearer, double timeoutSeconds);

    // Requests asked for whose replies have not yet resumed their task on the main loop. A
    // simulated run waits for none to be left before its next frame, so a reply always lands on
    // the same frame however fast the machine is.
    size_t InFlight() const { return inFlight_.load(); }

    const std::string& baseUrl() const { return baseUrl_; }
    const MainLoop& loop() const { return loop_; }

private:
    struct Job {
        std::string method, path, bearer;
        nlohmann::json body;
        TaskCompletion<HttpReply> done;
    };
    void Worker();

    MainLoop loop_;
    std::string baseUrl_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<size_t>> inFlightShared_ = std::make_shared<std::atomic<size_t>>(0);
    std::atomic<size_t>& inFlight_ = *inFlightShared_;
    std::vector<std::thread> threads_;
};

}  // namespace qb::online
