/*
 * Gives the online start-up a local social SDK that only keeps flags and relays callbacks,
 * analytics requests sent with an access token, and a network check. The analytics calls throw
 * RequestFailedException on a reply that is not OK, so callers must be ready for it. IsReachable
 * does not wait for the server; it returns the cached probe result.
 */
#include "online/platform_layers.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>

#include "online/services_log.h"

namespace qb::online {

// ---- social SDK ----

void SocialSdk::Init(std::function<void()> onInit, std::function<void(bool)> onVisibility) {
    // Stored before the failInit check, so visibility changes are still relayed when
    // initialisation fails; onInit is not called then.
    onVisibility_ = std::move(onVisibility);
    if (failInit) return;
    initialized_ = true;
    if (onInit) onInit();
}

void SocialSdk::ActivateApp() {
    ++activations;
    Log("Social SDK: app activated.");
}

void SocialSdk::NotifyWindowVisibility(bool shown) {
    if (onVisibility_) onVisibility_(shown);
}

// ---- analytics ----

Task<std::vector<std::string>> ServicesAnalytics::CheckForRequiredConsents() {
    std::string token = co_await auth_.FreshAccessToken();
    HttpReply reply = co_await http_.Request("GET", "/v1/analytics/consents", nullptr, token);
    if (!reply.Ok()) throw RequestFailedException(reply.status, reply.Code(), reply.Message());
    std::vector<std::string> missing;
    for (const auto& m : reply.body.value("missing", nlohmann::json::array()))
        if (m.is_string()) missing.push_back(m);
    co_return missing;
}

Task<void> ServicesAnalytics::GrantConsents(std::vector<std::string> names) {
    std::string token = co_await auth_.FreshAccessToken();
    nlohmann::json body = {{"granted", names}};
    HttpReply reply = co_await http_.Request("POST", "/v1/analytics/consents", std::move(body), token);
    if (!reply.Ok()) throw RequestFailedException(reply.status, reply.Code(), reply.Message());
}

Task<void> ServicesAnalytics::CustomData(std::string name, nlohmann::json params) {
    std::string token = co_await auth_.FreshAccessToken();
    // The extra braces make "events" an array holding one object, so a single event travels as a
    // batch of one.
    nlohmann::json body = {{"events", {{{"name", name}, {"params", params}}}}};
    HttpReply reply = co_await http_.Request("POST", "/v1/analytics/events", std::move(body), token);
    if (!reply.Ok()) throw RequestFailedException(reply.status, reply.Code(), reply.Message());
}

// ---- reachability ----

bool NetworkReachability::NonLoopbackInterfaceUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next)
        up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return up;
}

bool NetworkReachability::IsReachable() {
    if (overrideForTests) return overrideForTests();
    if (NonLoopbackInterfaceUp()) return true;
    double now = clock_.Monotonic();
    // After a probe at 10 s, a call at 11.5 s starts nothing and one at 12 s may. The time test
    // comes first because exchange sets the flag: in the other order, a call made too early would
    // leave it set with no probe to clear it.
    if (now - lastProbe_ >= 2 && !probing_.exchange(true)) {
        lastProbe_ = now;
        // The embedded server lives on loopback: when it answers, the game has its services.
        auto probe = [](NetworkReachability* self) -> Task<void> {
            // self is a parameter and so lives in the coroutine frame; a captured pointer would be
            // lost with the lambda object while the request is still running.
            HttpReply reply = co_await self->http_.Request("GET", "/v1/time");
            self->serverAnswers_ = reply.Ok();
            self->probing_ = false;
        };
        (void)probe(this);
    }
    return serverAnswers_;
}

}  // namespace qb::online
