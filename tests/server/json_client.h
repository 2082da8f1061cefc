// One client connection to the services for tests: JSON bodies, a bearer token per call, and the
// reply as its status and parsed body (status -1 when no reply came; a body that is not JSON is
// a discarded value).
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qb::server::testing {

struct Reply {
    int status = 0;
    nlohmann::json body;
};

class JsonClient {
public:
    // Plain HTTP to a port on loopback.
    explicit JsonClient(int port) : http_("127.0.0.1", port) {}
    // HTTPS to a port on loopback, its certificate checked against the authority in `ca_file`.
    JsonClient(int port, const std::string& ca_file) : http_("https://127.0.0.1:" + std::to_string(port)) {
        http_.set_ca_cert_path(ca_file.c_str());
        http_.enable_server_certificate_verification(true);
    }

    Reply Post(const std::string& path, const nlohmann::json& body, const std::string& token = "") {
        return Wrap(http_.Post(path.c_str(), Headers(token), body.dump(), "application/json"));
    }
    Reply PostRaw(const std::string& path, const std::string& body, const std::string& token = "") {
        return Wrap(http_.Post(path.c_str(), Headers(token), body, "application/json"));
    }
    Reply Get(const std::string& path, const std::string& token = "") {
        return Wrap(http_.Get(path.c_str(), Headers(token)));
    }
    Reply Put(const std::string& path, const nlohmann::json& body, const std::string& token = "") {
        return Wrap(http_.Put(path.c_str(), Headers(token), body.dump(), "application/json"));
    }
    Reply Delete(const std::string& path, const std::string& token = "") {
        return Wrap(http_.Delete(path.c_str(), Headers(token)));
    }

protected:
    httplib::Client& http() { return http_; }

private:
    static httplib::Headers Headers(const std::string& token) {
        if (token.empty()) return {};
        return {{"Authorization", "Bearer " + token}};
    }
    static Reply Wrap(const httplib::Result& r) {
        if (!r) return {-1, nlohmann::json()};
        return {r->status, nlohmann::json::parse(r->body, nullptr, false)};
    }

    httplib::Client http_;
};

}  // namespace qb::server::testing
