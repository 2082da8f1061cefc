// The JSON-over-HTTP face of Service. The routes are documented in server/README.md.
#pragma once

#include "server/http_server.h"
#include "server/rate_limit.h"
#include "server/service.h"

namespace qb::server {

// Limits per client, beyond the transport's per-address request rate. Rates are per second.
struct ClientLimits {
    // New accounts (anonymous sign-up, platform sign-in) per client address.
    double signup_rate = 1.0;
    double signup_burst = 30;
    // Requests per account, whatever the address.
    double account_rate = 20;
    double account_burst = 100;
};

// The state the routes share: the service and the limiters. Must outlive the server using it.
class Api {
public:
    Api(Service& service, const ClientLimits& limits);
    void Register(Router& router);

private:
    Service& service_;
    RateLimiter signup_;
    RateLimiter account_;
};

}  // namespace qb::server
