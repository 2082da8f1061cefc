// The services' side of analytics: every event is recorded with the backend's analytics intake
// as a custom event, its parameters by key. Events go through the outbox on disk and leave it
// only once the intake has taken them, in the order raised, a batch at a time: with the backend
// down (or the game killed) they wait and arrive when it is back. The intake is asked first which
// data-collection consents it still needs; while one is missing, nothing is sent and the events
// wait.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analytics/analytics.h"
#include "analytics/event_outbox.h"
#include "online/services_http.h"
#include "online/task.h"

namespace qb::online {
class GameServices;
}

namespace qb::analytics {

// Where the events go: the backend's analytics intake.
class IAnalyticsIntake {
public:
    virtual ~IAnalyticsIntake() = default;
    // Signed in, so a request can carry the player's token.
    virtual bool Ready() const = 0;
    virtual online::Task<online::HttpReply> Consents() = 0;
    virtual online::Task<online::HttpReply> Record(nlohmann::json body) = 0;
};

// The intake of the game's services (asked for on every call, so a run without services simply
// keeps its events).
class GameServicesIntake : public IAnalyticsIntake {
public:
    explicit GameServicesIntake(std::function<online::GameServices*()> services)
        : services_(std::move(services)) {}
    bool Ready() const override;
    online::Task<online::HttpReply> Consents() override;
    online::Task<online::HttpReply> Record(nlohmann::json body) override;

private:
    online::GameServices* Services() const { return services_ ? services_() : nullptr; }
    std::function<online::GameServices*()> services_;
};

struct ServicesAnalyticOptions {
    std::filesystem::path outboxFile;
    size_t maxQueued = 10000;  // the cap of the outbox; beyond it the oldest are dropped
    size_t batch = 100;        // events per request (the intake takes at most 100)
    double retryMin = 1;       // seconds after a failed delivery, doubling up to retryMax
    double retryMax = 30;
    double consentRecheck = 60;         // seconds between asks while a consent is missing
    std::function<int64_t()> now;       // Unix seconds; the device clock by default
    std::function<double()> monotonic;  // seconds; the steady clock by default
};

class ServicesAnalytic : public RecordingProvider, public IInitializable {
public:
    ServicesAnalytic(std::unique_ptr<IAnalyticsIntake> analytics, ServicesAnalyticOptions options);
    ~ServicesAnalytic() override;

    // Takes over what earlier runs left undelivered.
    void Initialize() override;
    void Record(const AnalyticsEvent& e) override;
    // Every frame: starts the next delivery when one is due.
    void Pump();

    // Events raised but not yet taken by the intake.
    size_t pendingCount() const { return _outbox.pending().size(); }
    bool delivering() const { return delivering_; }
    int64_t delivered() const { return delivered_; }
    int64_t repeatsIgnored() const { return repeats_; }
    uint64_t dropped() const { return _outbox.dropped(); }
    bool waitingForConsent() const { return consentMissing_; }
    const EventOutbox& outbox() const { return _outbox; }

    // The intake's body for a batch: {"events":[{"id","name","params":{key: value},"at"}]}.
    static nlohmann::json Body(const std::deque<QueuedEvent>& events, size_t count);

private:
    online::Task<void> Deliver();
    void Failed(const std::string& why);

    std::unique_ptr<IAnalyticsIntake> _analytics;
    ServicesAnalyticOptions options_;
    EventOutbox _outbox;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool delivering_ = false;
    bool consentChecked_ = false;
    bool consentMissing_ = false;
    double nextTry_ = 0;
    double backoff_ = 0;
    int64_t delivered_ = 0;
    int64_t repeats_ = 0;
    std::string lastFailure_;
};

}  // namespace qb::analytics
