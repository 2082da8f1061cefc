// Analytics: the nine events of the game, each a name with parameters under fixed keys, in a
// fixed order, of fixed types; the service that fans each event out to its two providers; and
// `Analytics`, one game's way out for its events, which game code sends through.
//
// Whatever a caller hands in, an event leaves here in its own shape: the keys of its table in
// their order, integers truncated, floats as floats, strings as strings. A key the caller left
// out is sent as 0 or "" and logged; a key the event does not have is dropped and logged.
//
// Each game (each session) has its own `Analytics` with its own service, listeners and holds, so
// several games run side by side on one thread. Without a service events reach only the
// listeners, which is what tests hang on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb::analytics {

struct AnalyticsEvent {
    std::string name;
    nlohmann::ordered_json parameters;  // keys in the event's order
    // The event's own id, the one the intake drops a second copy by. Empty: the services' side
    // makes one when it queues the event. An event written down before it is sent (see
    // EventHold) carries its id from the start, so sending it again after a restart is harmless.
    std::string id = {};
};

enum class ParamType { Int, Float, String };
struct ParamShape {
    const char* key;
    ParamType type;
};
struct EventShape {
    const char* name;
    std::vector<ParamShape> params;
};
// The nine events, in the providers' order.
const std::vector<EventShape>& EventShapes();
const EventShape* FindEventShape(const std::string& name);
// The event in its own shape (see above); an unknown event name is passed on as it is.
AnalyticsEvent Normalize(const AnalyticsEvent& event);

// ---- parameter records ----

struct FightStartParameters {
    int Rating = 0;
    int FightCount = 0;
    std::string Deck;
    std::string ParamsFromMeta;
};
struct FightEndParameters {
    int Rating = 0;
    int RatingDelta = 0;
    int FightCount = 0;
    std::string Result;
    std::string ParamsFromMeta;
    float Duration = 0;
    std::string Deck;
    int CountOfMerges = 0;
    int MaxMergeLevel = 0;
    float AvgMergeLevel = 0;
    int CastleUpgrades = 0;
    int CastleHp = 0;
    std::string Deck_bot;
    int CountOfMerges_bot = 0;
    float AvgMergeLevel_bot = 0;
    int CastleUpgrades_bot = 0;
    int CastleHp_bot = 0;
    int MaxMergeLevel_bot = 0;
    int HelpCount_Buy = 0;
    int HelpCount_Release = 0;
};
struct IncomeParameters {
    std::string Type;
    int64_t Amount = 0;  // whole units, as balances are kept
    std::string Source;
};
using ExpenseParameters = IncomeParameters;
struct UpgradeParameters {
    std::string Type;
    int Level_from = 0;
    int Level_to = 0;
};
struct BuildingsParameters {
    std::string Type;
    std::string Faction;
    int Level_from = 0;
    int Level_to = 0;
};
struct NavigationParameters {
    std::string From;
    std::string To;
    std::string Action;
};
struct OnboardingParameters {
    int MyId = 0;
    std::string Step;
    std::string Status;
};
struct IapPurchaseParameters {
    int MyId = 0;
    int64_t Amount = 0;
    std::string Type;
    int64_t Price = 0;
    std::string Price_type;
};

AnalyticsEvent FightStartEvent(const FightStartParameters& p);
AnalyticsEvent FightEndEvent(const FightEndParameters& p);
AnalyticsEvent IncomeEvent(const IncomeParameters& p);
AnalyticsEvent ExpenseEvent(const ExpenseParameters& p);
AnalyticsEvent UpgradeEvent(const UpgradeParameters& p);
AnalyticsEvent BuildingsEvent(const BuildingsParameters& p);
AnalyticsEvent NavigationEvent(const NavigationParameters& p);
AnalyticsEvent OnboardingEvent(const OnboardingParameters& p);
AnalyticsEvent IapPurchaseEvent(const IapPurchaseParameters& p);

// ---- providers and the service ----

class IAnalyticProvider {
public:
    virtual ~IAnalyticProvider() = default;
    virtual void SendFightStartEvent(const AnalyticsEvent& e) = 0;
    virtual void SendFightEndEvent(const AnalyticsEvent& e) = 0;
    virtual void SendIncomeEvent(const AnalyticsEvent& e) = 0;
    virtual void SendExpenseEvent(const AnalyticsEvent& e) = 0;
    virtual void SendUpgradeEvent(const AnalyticsEvent& e) = 0;
    virtual void SendBuildingsEvent(const AnalyticsEvent& e) = 0;
    virtual void SendNavigationEvent(const AnalyticsEvent& e) = 0;
    virtual void SendOnboardingEvent(const AnalyticsEvent& e) = 0;
    virtual void SendIapPurchaseEvent(const AnalyticsEvent& e) = 0;
};

class IInitializable {
public:
    virtual ~IInitializable() = default;
    virtual void Initialize() = 0;
};

// A provider that treats every event alike: each send records the event.
class RecordingProvider : public IAnalyticProvider {
public:
    void SendFightStartEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendFightEndEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendIncomeEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendExpenseEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendUpgradeEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendBuildingsEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendNavigationEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendOnboardingEvent(const AnalyticsEvent& e) override { Record(e); }
    void SendIapPurchaseEvent(const AnalyticsEvent& e) override { Record(e); }
    virtual void Record(const AnalyticsEvent& e) = 0;
};

// Calls the provider's send that matches the event's name; false for an unknown name.
bool Dispatch(IAnalyticProvider& provider, const AnalyticsEvent& event);

class IAnalyticService : public IAnalyticProvider, public IInitializable {};

class AppAnalytic;
class ServicesAnalytic;

// The game's analytics service: each event goes first to the services' analytics, then to the
// app's own log. Initialize starts the app log first, then the services' side.
class AnalyticService : public IAnalyticService {
public:
    AnalyticService(std::unique_ptr<AppAnalytic> appAnalytic,
                    std::unique_ptr<ServicesAnalytic> servicesAnalytic);
    ~AnalyticService() override;

    void Initialize() override;
    void SendFightStartEvent(const AnalyticsEvent& e) override;
    void SendFightEndEvent(const AnalyticsEvent& e) override;
    void SendIncomeEvent(const AnalyticsEvent& e) override;
    void SendExpenseEvent(const AnalyticsEvent& e) override;
    void SendUpgradeEvent(const AnalyticsEvent& e) override;
    void SendBuildingsEvent(const AnalyticsEvent& e) override;
    void SendNavigationEvent(const AnalyticsEvent& e) override;
    void SendOnboardingEvent(const AnalyticsEvent& e) override;
    void SendIapPurchaseEvent(const AnalyticsEvent& e) override;

    AppAnalytic* appAnalytic() { return _appAnalytic.get(); }
    // Hears every event as it is sent (the economy lab counts the game's flows with it).
    std::function<void(const AnalyticsEvent&)> observer;
    ServicesAnalytic* servicesAnalytic() { return _servicesAnalytic.get(); }

private:
    template <typename F>
    void Both(F&& send);
    std::unique_ptr<AppAnalytic> _appAnalytic;
    std::unique_ptr<ServicesAnalytic> _servicesAnalytic;
};

// Listeners see every event as the providers do (tests, tools).
using Provider = std::function<void(const AnalyticsEvent&)>;

class EventHold;

// One game's way out for its events: its service (none by default), its listeners and the hold
// in force.
class Analytics {
public:
    Analytics() = default;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Any event by name: shaped, then sent to the service and to every listener (or held, below).
    void Send(AnalyticsEvent event);
    void Income(const std::string& type, int64_t amount, const std::string& source);
    void Expense(const std::string& type, int64_t amount, const std::string& source);

    IAnalyticService* service() const { return service_; }
    void SetService(IAnalyticService* service) { service_ = service; }
    void AddProvider(Provider provider);
    void ClearProviders();

private:
    friend class EventHold;
    std::vector<Provider> listeners_;
    IAnalyticService* service_ = nullptr;
    EventHold* hold_ = nullptr;
};

// ---- entry points ----

namespace ServicesAnalyticsEvents {
void FightStart(Analytics& a, const FightStartParameters& p);
void FightEnd(Analytics& a, const FightEndParameters& p);
void Income(Analytics& a, const IncomeParameters& p);
void Expense(Analytics& a, const ExpenseParameters& p);
void Upgrade(Analytics& a, const UpgradeParameters& p);
void Buildings(Analytics& a, const BuildingsParameters& p);
void Navigation(Analytics& a, const NavigationParameters& p);
void Onboarding(Analytics& a, const OnboardingParameters& p);
void IapPurchase(Analytics& a, const IapPurchaseParameters& p);
// The JSON text of a list wrapped as {"list": [...]}, as decks and meta parameters are sent.
std::string ConvertListOfObjectsToJsonString(const nlohmann::json& list);
}  // namespace ServicesAnalyticsEvents

// While one is alive on a game's analytics, its events are held in it, shaped and with their
// ids, instead of being sent. A change that must be written together with its events (a fight
// counted in the profile) holds them, writes them down with the change, and only then sends
// them: a kill between the two can then neither lose an event nor send one twice.
class EventHold {
public:
    explicit EventHold(Analytics& analytics);
    ~EventHold();
    EventHold(const EventHold&) = delete;
    EventHold& operator=(const EventHold&) = delete;
    // What was held so far; the hold goes on holding.
    std::vector<AnalyticsEvent> Take();

private:
    Analytics& analytics_;
    std::vector<AnalyticsEvent> held_;
    EventHold* outer_;
    friend class Analytics;
};

// An event's stored form ({"id","name","params"}) and back; false for a record that is not one.
nlohmann::ordered_json EventToJson(const AnalyticsEvent& event);
bool EventFromJson(const nlohmann::ordered_json& json, AnalyticsEvent* event);
// A fresh event id (128 random bits as hex).
std::string NewEventId();

}  // namespace qb::analytics
