/*
 * Turns typed parameter records into named JSON events, brings known ones to the keys and types of
 * one static table, and routes them. A builder's event goes to Analytics::Send, which normalizes
 * it and then either parks it in the innermost EventHold or gives it to the service and the
 * listeners. Dispatch picks the provider method by name, and AnalyticService repeats the call on
 * its two providers. The table, the builders and Dispatch share the same name strings, so a new
 * event has to be added to all three.
 */
#include "analytics/analytics.h"

#include <cmath>
#include <limits>
#include <utility>

#include "analytics/app_analytic.h"
#include "analytics/event_outbox.h"
#include "analytics/services_analytic.h"
#include "engine/log.h"

namespace qb::analytics {

namespace {
using T = ParamType;
}  // namespace

const std::vector<EventShape>& EventShapes() {
    // Built on the first call and kept for the rest of the program, so pointers returned by
    // FindEventShape stay valid. Normalize writes the keys in the order given here, and the type
    // decides what replaces a missing or wrong value.
    static const std::vector<EventShape> specs = {
        {"fight_start",
         {{"rating", T::Int}, {"fightCount", T::Int}, {"deck", T::String}, {"paramsFromMeta", T::String}}},
        {"fight_end",
         {{"rating", T::Int},
          {"ratingDelta", T::Int},
          {"fightCount", T::Int},
          {"result", T::String},
          {"paramsFromMeta", T::String},
          {"duration", T::Float},
          {"deck", T::String},
          {"countOfMerges", T::Int},
          {"maxMergeLevel", T::Int},
          {"avgMergeLevel", T::Float},
          {"castleUpgrades", T::Int},
          {"castleHp", T::Int},
          {"deck_bot", T::String},
          {"countOfMerges_bot", T::Int},
          {"avgMergeLevel_bot", T::Float},
          {"castleUpgrades_bot", T::Int},
          {"castleHp_bot", T::Int},
          {"maxMergeLevel_bot", T::Int},
          {"helpCount_Buy", T::Int},
          {"helpCount_Release", T::Int}}},
        {"income", {{"type", T::String}, {"amount", T::Int}, {"source", T::String}}},
        {"expense", {{"type", T::String}, {"amount", T::Int}, {"source", T::String}}},
        {"upgrade", {{"type", T::String}, {"level_from", T::Int}, {"level_to", T::Int}}},
        {"buildings",
         {{"type", T::String}, {"faction", T::String}, {"level_from", T::Int}, {"level_to", T::Int}}},
        {"navigation", {{"from", T::String}, {"to", T::String}, {"action", T::String}}},
        {"onboarding", {{"myId", T::Int}, {"step", T::String}, {"status", T::String}}},
        {"iap_purchase",
         {{"myId", T::Int},
          {"amount", T::Int},
          {"type", T::String},
          {"price", T::Int},
          {"price_type", T::String}}},
    };
    return specs;
}

const EventShape* FindEventShape(const std::string& name) {
    for (const auto& s : EventShapes())
        if (name == s.name) return &s;
    return nullptr;
}

namespace {
// An integer parameter as a 64-bit whole number: integers as they are (balances need every unit),
// reals truncated, and either saturated at the ends of int64 rather than wrapped.
int64_t WholeNumber(const nlohmann::ordered_json& v) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // The unsigned test comes first because is_number_integer is true for unsigned values too, and
    // reading one above 2^63-1 as int64 would wrap to a negative number.
    if (v.is_number_unsigned()) return v.get<uint64_t>() > uint64_t(kMax) ? kMax : int64_t(v.get<uint64_t>());
    if (v.is_number_integer()) return v.get<int64_t>();
    const double d = std::trunc(v.get<double>());
    // NaN and the infinities become 0, so the saturation below applies to finite values only.
    if (!std::isfinite(d)) return 0;
    // 2^63-1 has no exact double, so the upper test uses >= against 2^63 itself. -2^63 is exact
    // and fits in int64, so the lower test is a strict <. Past both, the cast is in range.
    if (d >= 9223372036854775808.0) return kMax;  // 2^63
    if (d < -9223372036854775808.0) return kMin;
    return int64_t(d);
}
}  // namespace

// Walks the table's parameters rather than the caller's, so the result has every key whatever came
// in. For income with {"amount": 7.9, "extra": 1} it gives type "", amount 7 and source "", with
// warnings for type, source and extra.
AnalyticsEvent Normalize(const AnalyticsEvent& event) {
    const EventShape* shape = FindEventShape(event.name);
    if (!shape) return event;
    // The id is carried over, so an event that was held and written down keeps it when it passes
    // through Send again.
    AnalyticsEvent out{event.name, nlohmann::ordered_json::object(), event.id};
    const auto& in = event.parameters;
    for (const ParamShape& p : shape->params) {
        const nlohmann::ordered_json* v = nullptr;
        if (in.is_object()) {
            auto it = in.find(p.key);
            if (it != in.end()) v = &*it;
        }
        // Int and Float both accept any JSON number, so 3.7 for an Int is truncated without a
        // warning. Booleans and numbers written as strings do not fit and are replaced.
        bool fits = v && (p.type == T::String ? v->is_string() : v->is_number());
        if (!fits)
            engine::log::Warn("analytics: " + event.name + "." + p.key +
                              (v ? " has the wrong type (" + v->dump() + ")" : " is missing") +
                              "; sent empty");
        switch (p.type) {
            case T::Int:
                out.parameters[p.key] = fits ? WholeNumber(*v) : int64_t(0);
                break;
            case T::Float: {
                double d = fits ? v->get<double>() : 0.0;
                // JSON has no NaN or infinity and the library dumps them as null, so a non-finite
                // value is replaced by 0.0 to stay a number.
                out.parameters[p.key] = std::isfinite(d) ? d : 0.0;
                break;
            }
            case T::String:
                out.parameters[p.key] = fits ? v->get<std::string>() : std::string();
                break;
        }
    }
    if (in.is_object())
        for (auto it = in.begin(); it != in.end(); ++it) {
            bool known = false;
            for (const ParamShape& p : shape->params) known |= it.key() == p.key;
            if (!known)
                engine::log::Warn("analytics: " + event.name + " has no key " + it.key() + "; dropped");
        }
    return out;
}

// ---- records into events ----

AnalyticsEvent FightStartEvent(const FightStartParameters& p) {
    // The parameters start as null, and the first operator[] with a key turns them into an object.
    // Here and in the builders below, keys must match the table letter for letter: a misspelt one
    // would be dropped by Normalize and the right one sent empty.
    AnalyticsEvent e{"fight_start", {}};
    e.parameters["rating"] = p.Rating;
    e.parameters["fightCount"] = p.FightCount;
    e.parameters["deck"] = p.Deck;
    e.parameters["paramsFromMeta"] = p.ParamsFromMeta;
    return e;
}

AnalyticsEvent FightEndEvent(const FightEndParameters& p) {
    AnalyticsEvent e{"fight_end", {}};
    auto& q = e.parameters;
    q["rating"] = p.Rating;
    q["ratingDelta"] = p.RatingDelta;
    q["fightCount"] = p.FightCount;
    q["result"] = p.Result;
    q["paramsFromMeta"] = p.ParamsFromMeta;
    q["duration"] = p.Duration;
    q["deck"] = p.Deck;
    q["countOfMerges"] = p.CountOfMerges;
    q["maxMergeLevel"] = p.MaxMergeLevel;
    q["avgMergeLevel"] = p.AvgMergeLevel;
    q["castleUpgrades"] = p.CastleUpgrades;
    q["castleHp"] = p.CastleHp;
    q["deck_bot"] = p.Deck_bot;
    q["countOfMerges_bot"] = p.CountOfMerges_bot;
    q["avgMergeLevel_bot"] = p.AvgMergeLevel_bot;
    q["castleUpgrades_bot"] = p.CastleUpgrades_bot;
    q["castleHp_bot"] = p.CastleHp_bot;
    q["maxMergeLevel_bot"] = p.MaxMergeLevel_bot;
    q["helpCount_Buy"] = p.HelpCount_Buy;
    q["helpCount_Release"] = p.HelpCount_Release;
    return e;
}

namespace {
// Income and expense differ only in the event name, so one builder serves both. The amount keeps
// its sign: nothing here negates an expense.
AnalyticsEvent Balance(const char* name, const IncomeParameters& p) {
    AnalyticsEvent e{name, {}};
    e.parameters["type"] = p.Type;
    e.parameters["amount"] = p.Amount;
    e.parameters["source"] = p.Source;
    return e;
}
}  // namespace

AnalyticsEvent IncomeEvent(const IncomeParameters& p) {
    return Balance("income", p);
}
AnalyticsEvent ExpenseEvent(const ExpenseParameters& p) {
    return Balance("expense", p);
}

AnalyticsEvent UpgradeEvent(const UpgradeParameters& p) {
    AnalyticsEvent e{"upgrade", {}};
    e.parameters["type"] = p.Type;
    e.parameters["level_from"] = p.Level_from;
    e.parameters["level_to"] = p.Level_to;
    return e;
}

AnalyticsEvent BuildingsEvent(const BuildingsParameters& p) {
    AnalyticsEvent e{"buildings", {}};
    e.parameters["type"] = p.Type;
    e.parameters["faction"] = p.Faction;
    e.parameters["level_from"] = p.Level_from;
    e.parameters["level_to"] = p.Level_to;
    return e;
}

AnalyticsEvent NavigationEvent(const NavigationParameters& p) {
    AnalyticsEvent e{"navigation", {}};
    e.parameters["from"] = p.From;
    e.parameters["to"] = p.To;
    e.parameters["action"] = p.Action;
    return e;
}

AnalyticsEvent OnboardingEvent(const OnboardingParameters& p) {
    AnalyticsEvent e{"onboarding", {}};
    e.parameters["myId"] = p.MyId;
    e.parameters["step"] = p.Step;
    e.parameters["status"] = p.Status;
    return e;
}

AnalyticsEvent IapPurchaseEvent(const IapPurchaseParameters& p) {
    AnalyticsEvent e{"iap_purchase", {}};
    e.parameters["myId"] = p.MyId;
    e.parameters["amount"] = p.Amount;
    e.parameters["type"] = p.Type;
    e.parameters["price"] = p.Price;
    e.parameters["price_type"] = p.Price_type;
    return e;
}

// ---- dispatch and the service ----

bool Dispatch(IAnalyticProvider& provider, const AnalyticsEvent& e) {
    const std::string& n = e.name;
    if (n == "fight_start")
        provider.SendFightStartEvent(e);
    else if (n == "fight_end")
        provider.SendFightEndEvent(e);
    else if (n == "income")
        provider.SendIncomeEvent(e);
    else if (n == "expense")
        provider.SendExpenseEvent(e);
    else if (n == "upgrade")
        provider.SendUpgradeEvent(e);
    else if (n == "buildings")
        provider.SendBuildingsEvent(e);
    else if (n == "navigation")
        provider.SendNavigationEvent(e);
    else if (n == "onboarding")
        provider.SendOnboardingEvent(e);
    else if (n == "iap_purchase")
        provider.SendIapPurchaseEvent(e);
    else
        return false;
    return true;
}

AnalyticService::AnalyticService(std::unique_ptr<AppAnalytic> appAnalytic,
                                 std::unique_ptr<ServicesAnalytic> servicesAnalytic)
    : _appAnalytic(std::move(appAnalytic)), _servicesAnalytic(std::move(servicesAnalytic)) {}

// Defined here because the header only forward-declares the two provider classes, and unique_ptr
// needs the complete types to delete them.
AnalyticService::~AnalyticService() = default;

void AnalyticService::Initialize() {
    if (_appAnalytic) {
        // Only AppAnalyticException is caught, so a failed check of the app log does not keep the
        // services' side from starting. Any other exception would leave before that side is
        // reached.
        try {
            _appAnalytic->Initialize();
        } catch (const AppAnalyticException& e) {
            // Collection stays off; the game goes on.
            engine::log::Error(std::string("AppAnalyticException: ") + e.what());
        }
    }
    if (_servicesAnalytic) _servicesAnalytic->Initialize();
}

// Skips a provider that is null. The cast gives the callable one parameter type for both sides, so
// each sender below needs just one lambda.
template <typename F>
void AnalyticService::Both(F&& send) {
    if (_servicesAnalytic) send(static_cast<IAnalyticProvider&>(*_servicesAnalytic));
    if (_appAnalytic) send(static_cast<IAnalyticProvider&>(*_appAnalytic));
}

// All nine senders have this form. The observer is called once, before the providers and even when
// both are null; the test is needed because calling an empty std::function throws.
void AnalyticService::SendFightStartEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendFightStartEvent(e); });
}
void AnalyticService::SendFightEndEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendFightEndEvent(e); });
}
void AnalyticService::SendIncomeEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendIncomeEvent(e); });
}
void AnalyticService::SendExpenseEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendExpenseEvent(e); });
}
void AnalyticService::SendUpgradeEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendUpgradeEvent(e); });
}
void AnalyticService::SendBuildingsEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendBuildingsEvent(e); });
}
void AnalyticService::SendNavigationEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendNavigationEvent(e); });
}
void AnalyticService::SendOnboardingEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendOnboardingEvent(e); });
}
void AnalyticService::SendIapPurchaseEvent(const AnalyticsEvent& e) {
    if (observer) observer(e);
    Both([&](IAnalyticProvider& p) { p.SendIapPurchaseEvent(e); });
}

// ---- entry points ----

void Analytics::Send(AnalyticsEvent event) {
    // Shaping comes before the hold test, so a held event is stored in the same form in which it
    // would be sent.
    AnalyticsEvent shaped = Normalize(event);
    if (auto* hold = hold_) {
        // The id is fixed now because the stored copy and the one sent later must share it. An id
        // the caller supplied is kept.
        if (shaped.id.empty()) shaped.id = NewEventId();
        hold->held_.push_back(std::move(shaped));
        return;
    }
    if (auto* s = service_) {
        if (!Dispatch(*s, shaped))
            engine::log::Warn("analytics: no such event " + shaped.name + "; not sent");
    }
    // Listeners run in the order they were added, and also get events the service had no method
    // for. They must not add or clear listeners during the call, since that changes the vector
    // under this loop.
    for (auto& l : listeners_) l(shaped);
}

// Holds nest like a stack: outer_ remembers the previous one, and the newest gets the events. They
// must end in reverse order of creation, as scoped locals do, and the Analytics must outlive them.
EventHold::EventHold(Analytics& analytics) : analytics_(analytics), outer_(analytics.hold_) {
    analytics_.hold_ = this;
}

// Nothing is sent from here: events that were not taken go away with the hold.
EventHold::~EventHold() {
    analytics_.hold_ = outer_;
}

std::vector<AnalyticsEvent> EventHold::Take() {
    // Leaves held_ empty, so a second call returns only what came in between. Passing the result
    // to Send while this hold is alive would put the events straight back into it.
    return std::exchange(held_, {});
}

nlohmann::ordered_json EventToJson(const AnalyticsEvent& e) {
    return {{"id", e.id}, {"name", e.name}, {"params", e.parameters}};
}

bool EventFromJson(const nlohmann::ordered_json& j, AnalyticsEvent* e) {
    // All checks come before the first write, so on false *e is left as it was.
    if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !j.contains("name") ||
        !j["name"].is_string())
        return false;
    e->id = j["id"];
    e->name = j["name"];
    e->parameters = j.value("params", nlohmann::ordered_json::object());
    return true;
}

std::string NewEventId() {
    return EventOutbox::NewId();
}

namespace ServicesAnalyticsEvents {
void FightStart(Analytics& a, const FightStartParameters& p) {
    a.Send(FightStartEvent(p));
}
void FightEnd(Analytics& a, const FightEndParameters& p) {
    a.Send(FightEndEvent(p));
}
void Income(Analytics& a, const IncomeParameters& p) {
    a.Send(IncomeEvent(p));
}
void Expense(Analytics& a, const ExpenseParameters& p) {
    a.Send(ExpenseEvent(p));
}
void Upgrade(Analytics& a, const UpgradeParameters& p) {
    a.Send(UpgradeEvent(p));
}
void Buildings(Analytics& a, const BuildingsParameters& p) {
    a.Send(BuildingsEvent(p));
}
void Navigation(Analytics& a, const NavigationParameters& p) {
    a.Send(NavigationEvent(p));
}
void Onboarding(Analytics& a, const OnboardingParameters& p) {
    a.Send(OnboardingEvent(p));
}
void IapPurchase(Analytics& a, const IapPurchaseParameters& p) {
    a.Send(IapPurchaseEvent(p));
}
std::string ConvertListOfObjectsToJsonString(const nlohmann::json& list) {
    // A list [1,2] becomes the text {"list":[1,2]}. It travels as a string parameter, since the
    // table has no list type.
    return nlohmann::json{{"list", list}}.dump();
}
}  // namespace ServicesAnalyticsEvents

void Analytics::Income(const std::string& type, int64_t amount, const std::string& source) {
    // The qualified name is needed because a bare Income would find this member itself. The braces
    // fill the record in declaration order: type, amount, source.
    ServicesAnalyticsEvents::Income(*this, {type, amount, source});
}

void Analytics::Expense(const std::string& type, int64_t amount, const std::string& source) {
    ServicesAnalyticsEvents::Expense(*this, {type, amount, source});
}

void Analytics::AddProvider(Provider provider) {
    listeners_.push_back(std::move(provider));
}
void Analytics::ClearProviders() {
    listeners_.clear();
}

}  // namespace qb::analytics
