/*
 * Moves raised events from the disk outbox to the backend's intake. Record only appends; Pump,
 * called every frame, starts a single Deliver coroutine when the queue holds events, the player is
 * signed in and the wait set by nextTry_ has passed. Deliver settles consent first, then sends the
 * front batch and removes what was accepted or refused. Failures and missing consents end the
 * coroutine and push nextTry_ ahead, so retrying is left to a later Pump.
 */
#include "analytics/services_analytic.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/wall_clock.h"
#include "online/game_services.h"

namespace qb::analytics {

// ---- the game's intake ----

bool GameServicesIntake::Ready() const {
    auto* s = Services();
    return s && s->IsSignedIn();
}

online::Task<online::HttpReply> GameServicesIntake::Consents() {
    auto* s = Services();
    // Status 0 means no HTTP answer came; Deliver then reports the transport error text instead of
    // a code.
    if (!s) co_return online::HttpReply{0, nullptr, "no services"};
    std::string token = co_await s->Auth().FreshAccessToken();
    co_return co_await s->Http().Request("GET", "/v1/analytics/consents", nullptr, token);
}

online::Task<online::HttpReply> GameServicesIntake::Record(nlohmann::json body) {
    auto* s = Services();
    if (!s) co_return online::HttpReply{0, nullptr, "no services"};
    std::string token = co_await s->Auth().FreshAccessToken();
    co_return co_await s->Http().Request("POST", "/v1/analytics/events", std::move(body), token);
}

// ---- the provider ----

ServicesAnalytic::ServicesAnalytic(std::unique_ptr<IAnalyticsIntake> analytics,
                                   ServicesAnalyticOptions options)
    : _analytics(std::move(analytics)),
      options_(std::move(options)),
      _outbox(options_.outboxFile, options_.maxQueued) {
    // Wall time stamps the events, while waits are measured on the steady clock, so a changed
    // device clock cannot stretch or cut a retry.
    if (!options_.now) options_.now = [] { return engine::SystemClock().Now(); };
    if (!options_.monotonic) options_.monotonic = [] { return engine::SystemClock().Monotonic(); };
    options_.batch = std::clamp<size_t>(options_.batch, 1, 100);
}

// A suspended Deliver holds its own reference to this flag and returns on resuming without
// touching the destroyed members.
ServicesAnalytic::~ServicesAnalytic() {
    *alive_ = false;
}

void ServicesAnalytic::Initialize() {
    _outbox.Load();
}

void ServicesAnalytic::Record(const AnalyticsEvent& e) {
    _outbox.Append({e.id.empty() ? EventOutbox::NewId() : e.id, e.name, e.parameters, options_.now()});
}

// A count beyond the queue is cut to its size, and an event without a time (at is 0) is sent
// without the key.
nlohmann::json ServicesAnalytic::Body(const std::deque<QueuedEvent>& events, size_t count) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < count && i < events.size(); ++i) {
        const auto& e = events[i];
        // The intake reads parameters by key, so their order need not travel.
        nlohmann::json params = nlohmann::json::object();
        for (auto it = e.params.begin(); it != e.params.end(); ++it) params[it.key()] = it.value();
        nlohmann::json one = {{"id", e.id}, {"name", e.name}, {"params", std::move(params)}};
        if (e.at > 0) one["at"] = e.at;
        list.push_back(std::move(one));
    }
    return {{"events", std::move(list)}};
}

void ServicesAnalytic::Pump() {
    if (delivering_ || _outbox.pending().empty() || !_analytics || !_analytics->Ready()) return;
    if (options_.monotonic() < nextTry_) return;
    // Set before Deliver starts so the next frame cannot begin a second request for the same
    // events.
    delivering_ = true;
    (void)Deliver();
}

// With the defaults the waits run 1, 2, 4, 8, 16, then 30 seconds. The same reason twice in a row
// is logged once; a successful delivery clears both the wait and the remembered reason.
void ServicesAnalytic::Failed(const std::string& why) {
    backoff_ = backoff_ <= 0 ? options_.retryMin : std::min(options_.retryMax, backoff_ * 2);
    nextTry_ = options_.monotonic() + backoff_;
    if (why != lastFailure_) {
        engine::log::Warn("analytics: delivery failed (" + why + "); " +
                          std::to_string(_outbox.pending().size()) + " event(s) wait, next try in " +
                          std::to_string(int(backoff_)) + " s");
        lastFailure_ = why;
    }
}

online::Task<void> ServicesAnalytic::Deliver() {
    std::shared_ptr<bool> alive = alive_;
    // Asked until an answer shows nothing missing, then not again unless a 403 reports consent
    // missing.
    if (!consentChecked_ || consentMissing_) {
        online::HttpReply reply = co_await _analytics->Consents();
        if (!*alive) co_return;
        if (!reply.Ok()) {
            delivering_ = false;
            Failed(reply.status ? reply.Code() : reply.transportError);
            co_return;
        }
        std::vector<std::string> missing;
        for (const auto& m : reply.body.value("missing", nlohmann::json::array()))
            if (m.is_string()) missing.push_back(m);
        consentChecked_ = true;
        if (!missing.empty()) {
            std::string names;
            for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
            if (!consentMissing_)
                engine::log::Info("analytics: the services need the player's consent (" + names +
                                  ") before events are sent; they wait on this device");
            consentMissing_ = true;
            nextTry_ = options_.monotonic() + options_.consentRecheck;
            delivering_ = false;
            co_return;
        }
        consentMissing_ = false;
    }
    size_t count = std::min(options_.batch, _outbox.pending().size());
    std::vector<std::string> ids;
    // The ids are copied because Append can change the queue, even drop its oldest events, while
    // the request is out.
    for (size_t i = 0; i < count; ++i) ids.push_back(_outbox.pending()[i].id);
    online::HttpReply reply = co_await _analytics->Record(Body(_outbox.pending(), count));
    if (!*alive) co_return;
    delivering_ = false;
    if (reply.Ok()) {
        // Only these leave: what was raised meanwhile stays behind them.
        size_t front = 0;
        // Comparing ids instead of relying on count keeps events that were never sent from being
        // removed when the cap dropped some of the batch meanwhile.
        while (front < ids.size() && front < _outbox.pending().size() &&
               _outbox.pending()[front].id == ids[front])
            ++front;
        _outbox.RemoveFront(front);
        delivered_ += int64_t(front);
        repeats_ += reply.body.value("duplicates", int64_t(0));
        backoff_ = 0;
        nextTry_ = 0;
        lastFailure_.clear();
        co_return;
    }
    const std::string code = reply.Code();
    if (reply.status == 403 && code == "consent_required") {
        consentMissing_ = true;
        nextTry_ = options_.monotonic() + options_.consentRecheck;
        engine::log::Info("analytics: the services need the player's consent before events are sent");
        co_return;
    }
    if (reply.status == 422 || reply.status == 400) {
        // Events the intake will never take would block every one behind them: they are dropped
        // with a word in the log.
        std::vector<std::string> bad;
        for (const auto& d : reply.body.value("details", nlohmann::json::array())) {
            std::string key = d.is_object() ? d.value("key", std::string()) : std::string();
            if (key.rfind("events[", 0) != 0) continue;
            // A key such as events[3].name gives index 3, read from just after the seven
            // characters of the prefix.
            size_t i = size_t(std::atoll(key.c_str() + 7));
            if (i < ids.size()) bad.push_back(ids[i]);
        }
        // When the answer names no event of the batch, the whole batch is dropped.
        if (bad.empty()) bad = ids;
        size_t removed = _outbox.RemoveIds(bad);
        engine::log::Error("analytics: the intake refused " + std::to_string(removed) + " event(s) (" +
                           reply.Message() + "); dropped");
        co_return;
    }
    Failed(reply.status ? std::to_string(reply.status) + " " + code : reply.transportError);
}

}  // namespace qb::analytics
