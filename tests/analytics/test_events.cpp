// Every event as it leaves a real raise: its keys in the event's order, each of its type; and
// the fan-out of the service, services' analytics first, then the app log.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "analytics/analytics.h"
#include "analytics/app_analytic.h"
#include "analytics/services_analytic.h"
#include "battle/battle_fixture.h"
#include "meta/core/session.h"

namespace qb {
namespace {

using analytics::AnalyticsEvent;

// Raises analytics events through a real battle, session and service, and checks what a listener
// receives. A Capture subscribes to an Analytics object and stores events in order of arrival;
// Named picks out those of one name, and ExpectShape holds an event against the entry that
// FindEventShape returns for it. Subscribing has to come before the action under test. The last
// two tests do without a Capture: one calls Normalize directly, the other reads back what each
// provider of the service stored.
struct Capture {
    std::vector<AnalyticsEvent> events;
    // Hears the events of `a` from now on.
    void On(analytics::Analytics& a) {
        // The listener keeps the address of this Capture, so the Capture must stay where it is and
        // outlive any source that may still raise events. The tests declare it before the session
        // for that reason.
        a.AddProvider([this](const AnalyticsEvent& e) { events.push_back(e); });
    }
    std::vector<AnalyticsEvent> Named(const std::string& name) const {
        std::vector<AnalyticsEvent> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
};

// The event's keys, in order, each of the type the event fixes.
void ExpectShape(const AnalyticsEvent& e) {
    // An unknown name gives null. The ASSERT then leaves this helper only, and the calling test
    // goes on to its next event.
    const auto* shape = analytics::FindEventShape(e.name);
    ASSERT_NE(shape, nullptr) << e.name;
    std::vector<std::string> keys, want;
    for (auto it = e.parameters.begin(); it != e.parameters.end(); ++it) keys.push_back(it.key());
    for (const auto& p : shape->params) want.push_back(p.key);
    // Compares whole lists, so a missing key, an extra key and a swapped pair all fail. It also
    // has to pass before the loop below looks up each key.
    ASSERT_EQ(keys, want) << e.name;
    for (const auto& p : shape->params) {
        const auto& v = e.parameters[p.key];
        switch (p.type) {
            case analytics::ParamType::Int:
                // The JSON type is tested, not the value: 12.0 would fail here although it equals
                // 12.
                EXPECT_TRUE(v.is_number_integer()) << e.name << "." << p.key << " " << v;
                break;
            case analytics::ParamType::Float:
                EXPECT_TRUE(v.is_number_float()) << e.name << "." << p.key << " " << v;
                break;
            case analytics::ParamType::String:
                EXPECT_TRUE(v.is_string()) << e.name << "." << p.key << " " << v;
                break;
        }
    }
}

TEST(Events, TheKeysOfEachEventInOrderAndOfTheirTypes) {
    // The table itself, against the keys written down for the events.
    std::map<std::string, std::string> firstKeys;
    // The map sorts by name, so the order of the table itself is not checked. A new event needs a
    // line in the expected map and a raise further down.
    for (const auto& s : analytics::EventShapes()) firstKeys[s.name] = s.params.front().key;
    EXPECT_EQ(firstKeys, (std::map<std::string, std::string>{{"fight_start", "rating"},
                                                             {"fight_end", "rating"},
                                                             {"income", "type"},
                                                             {"expense", "type"},
                                                             {"upgrade", "type"},
                                                             {"buildings", "type"},
                                                             {"navigation", "from"},
                                                             {"onboarding", "myId"},
                                                             {"iap_purchase", "myId"}}));
    EXPECT_EQ(analytics::FindEventShape("fight_end")->params.size(), 20u);

    Capture c;
    {
        // A match, start to end.
        testing::BattleFixture f;
        // Subscribed before Start, or fight_start would be missed.
        c.On(f.session.analytics);
        f.Start();
        f.game().match().ResultScreenTurnOn(Result::win);
    }
    Session s;
    c.On(s.analytics);
    s.meta.metaGameOptions.baseDeck = {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman,
                                       Heroes::Healer};
    CardsUpgradeOptions costs;
    costs.cardsUpgrade = {{Heroes::Tank, {{2, 10, 100}}}};
    // The collection gets a pointer, so the costs have to stay alive until the upgrade has been
    // requested.
    s.collection.cardsUpgradeOptions = &costs;
    s.collection.InitBaseCollection();
    // The fraction is there to be cut off, and the sum also has to cover the upgrade's 100 paid
    // below.
    s.resources.AddCurrency(CurrencyType::currency_soft_core, 1000.7f, "fight");  // income
    // Ten parts match the 10 in the cost record; they have to be there before the upgrade is
    // requested.
    s.collection.AddCardParts(Heroes::Tank, 10);
    s.collection.RequestUpgrade(Heroes::Tank);  // expense and upgrade
    s.meta.metaGameOptions.baseBuildingCost = 10;
    s.meta.BuyHouse(Faction(0));  // buildings
    s.resources.Buy(ShopItem{ResourceType::currency, int(CurrencyType::currency_soft_core), 100, 5,
                             CurrencyType::currency_hard, 3, false});  // iap_purchase, refused
    s.tutorial.SkipAllTutorial();                                      // onboarding
    analytics::ServicesAnalyticsEvents::Navigation(s.analytics, {"Fight", "Village", "meta_swipeLeft"});

    // Guards the shape check that follows, which would pass without a word for an event that was
    // never raised.
    for (const auto& s : analytics::EventShapes())
        EXPECT_FALSE(c.Named(s.name).empty()) << s.name << " was not raised";
    for (const auto& e : c.events) ExpectShape(e);

    auto incomes = c.Named("income");
    // Searches by amount and not by position, so other incomes in the list do not matter. An
    // amount of 1000.7 would not match.
    auto income = std::find_if(incomes.begin(), incomes.end(),
                               [](const auto& e) { return e.parameters["amount"] == 1000; });
    ASSERT_NE(income, incomes.end()) << "1000.7 gold truncated to an integer";
    EXPECT_EQ(income->parameters["source"], "fight");
    // Named returns a temporary vector, so the event is copied out of it; a reference would
    // dangle.
    auto expense = c.Named("expense").front();
    // Spending is reported with a minus sign: the cost of 100 leaves as -100.
    EXPECT_EQ(expense.parameters["amount"], -100);
    auto end = c.Named("fight_end").front();
    EXPECT_EQ(end.parameters["result"], "win");
    // Decks and parameters travel as {"list": [...]} texts.
    for (const auto& [event, key] : {std::pair{"fight_end", "deck"}, std::pair{"fight_end", "paramsFromMeta"},
                                     std::pair{"fight_start", "deck"}}) {
        // The parameter is a string that itself holds JSON, so it is taken out as text and parsed
        // a second time.
        auto list = nlohmann::json::parse(c.Named(event).front().parameters[key].get<std::string>());
        ASSERT_TRUE(list.contains("list") && list["list"].is_array()) << event << "." << key << " " << list;
    }
    auto startDeck =
        nlohmann::json::parse(c.Named("fight_start").front().parameters["deck"].get<std::string>());
    for (const auto& entry : startDeck["list"])
        EXPECT_TRUE(entry.contains("hero") && entry.contains("level"));
}

TEST(Events, ARefusedPurchaseIsStillReported) {
    Capture c;
    Session s;
    c.On(s.analytics);
    // Four against a price of 5: one short, so the purchase is refused.
    s.resources.ChangeValue(CurrencyType::currency_hard, 4);
    s.resources.Buy(ShopItem{ResourceType::currency, int(CurrencyType::currency_soft_core), 100, 5,
                             CurrencyType::currency_hard, 3, false});
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_hard), 4) << "nothing was spent";
    // Exactly one report, and an ASSERT because the next line indexes the list.
    ASSERT_EQ(c.Named("iap_purchase").size(), 1u);
    const auto p = c.Named("iap_purchase")[0].parameters;
    EXPECT_EQ(p["myId"], int(CurrencyType::currency_soft_core));
    EXPECT_EQ(p["amount"], 100);
    EXPECT_EQ(p["type"], "currency");
    EXPECT_EQ(p["price"], 5);
    EXPECT_EQ(p["price_type"], "currency_hard");
    // The attempt is reported, but no expense may appear for money that was never taken.
    EXPECT_TRUE(c.Named("expense").empty());
}

TEST(Events, HeroCardIncomeNamesTheHero) {
    Capture c;
    Session s;
    c.On(s.analytics);
    s.meta.metaGameOptions.baseDeck = {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman,
                                       Heroes::Healer};
    s.collection.InitBaseCollection();
    // Giant is not in the base deck set above, so its name can only come from the claimed card.
    s.resources.Claim(HeroCard(Heroes::Giant, 5), "trophyRoad");
    auto income = c.Named("income");
    ASSERT_FALSE(income.empty());
    // The last income is the claim's, whatever the base collection raised before it. Its type is
    // the hero's name, not a general word for cards.
    EXPECT_EQ(income.back().parameters["type"], "Giant");
    EXPECT_EQ(income.back().parameters["source"], "trophyRoad");
    ExpectShape(income.back());
}

TEST(Events, WhateverACallerHandsInLeavesInTheEventsShape) {
    struct Case {
        // The ordered JSON type keeps keys as they were inserted; the plain one would sort them
        // and hide a wrong order.
        nlohmann::ordered_json in;
        nlohmann::ordered_json out;
    };
    for (const Case& k : std::vector<Case>{
             // Out of order, a float amount, a key too many.
             {{{"source", "fight"}, {"amount", 12.9}, {"type", "currency_soft_core"}, {"extra", 1}},
              {{"type", "currency_soft_core"}, {"amount", 12}, {"source", "fight"}}},
             // A missing key and one of the wrong type.
             {{{"type", 5}, {"amount", -3.5}}, {{"type", ""}, {"amount", -3}, {"source", ""}}},
         }) {
        // Amounts are cut toward zero: 12.9 becomes 12, and -3.5 becomes -3 where rounding down
        // would give -4. The number given as type is replaced by an empty string, not turned into
        // "5".
        auto e = analytics::Normalize({"income", k.in});
        // Compares the text because JSON equality takes 12 and 12.0 for the same number, while the
        // dumps differ.
        EXPECT_EQ(e.parameters.dump(), k.out.dump());
    }
}

TEST(Events, TheServiceSendsToTheServicesFirstThenTheAppLog) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("qb_events_order_" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an earlier run is cleared; an old log line
    // would be read as the first.
    std::filesystem::remove_all(dir);
    // One clock for both providers: whoever is sent an event first reads the earlier tick.
    auto tick = std::make_shared<int64_t>(1000);
    // Both copies of the lambda share one counter and raise it before reading: the first call
    // gives 1001, the second 1002.
    auto clock = [tick] { return ++*tick; };
    analytics::AppAnalyticOptions app;
    app.folder = dir;
    app.now = clock;
    analytics::ServicesAnalyticOptions services;
    services.outboxFile = dir / "outbox.jsonl";
    services.now = clock;
    analytics::AnalyticService service(std::make_unique<analytics::AppAnalytic>(app),
                                       std::make_unique<analytics::ServicesAnalytic>(nullptr, services));
    service.Initialize();
    analytics::Analytics game;
    game.SetService(&service);
    analytics::ServicesAnalyticsEvents::Upgrade(game, {"citadel", 1, 2});
    // A name without a shape must reach neither provider; the single queued event and the single
    // log line below prove it.
    game.Send({"no_such_event", {}});
    // Detaches the service, so the second upgrade must leave no trace.
    game.SetService(nullptr);
    analytics::ServicesAnalyticsEvents::Upgrade(game, {"citadel", 2, 3});  // no service: nobody

    ASSERT_EQ(service.servicesAnalytic()->pendingCount(), 1u);
    const auto& queued = service.servicesAnalytic()->outbox().pending().front();
    EXPECT_EQ(queued.name, "upgrade");
    // The first tick went to the services' analytics. This also requires that Initialize does not
    // read the clock.
    EXPECT_EQ(queued.at, 1001);
    std::ifstream in(dir / analytics::AppAnalytic::kFileName);
    std::string line;
    // The service is still alive here, so the log line must already be in the file and not wait
    // for shutdown.
    ASSERT_TRUE(std::getline(in, line));
    auto logged = nlohmann::json::parse(line);
    EXPECT_EQ(logged["at"], 1002);
    EXPECT_EQ(logged["event"], "upgrade");
    EXPECT_FALSE(std::getline(in, line)) << "one event only";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb
