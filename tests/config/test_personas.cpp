// The economy lab's personas: the shipped file reads, and each fault a designer can make names
// its file and key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/data_fixture.h"
#include "config/economy_personas.h"
#include "engine/assets.h"

namespace qb {
namespace {

// Runs the shipped personas and damaged copies of them through LoadPersonas, which gives back the
// list on success and no value when it records a fault in DataErrors. The first test reads the
// shipped folder; the second edits Economy/Personas.json in a copy, loads it and looks for the
// fault text. Each load gets its own DataErrors, so faults cannot carry over from one load to the
// next.
TEST(Personas, TheShippedOnesRead) {
    engine::AssetProvider assets(test::ShippedDataDir());
    DataErrors errors;
    auto personas = LoadPersonas(assets, errors);
    ASSERT_TRUE(personas) << (errors.empty() ? "" : errors.all().front().ToString());
    std::vector<std::string> names;
    for (const auto& p : *personas) names.push_back(p.name);
    // A superset is enough, so further personas can be added to the data without touching this
    // test.
    EXPECT_THAT(names, ::testing::IsSupersetOf({"engaged", "casual"}));
}

TEST(Personas, EachFaultIsNamedAndNothingLoads) {
    using nlohmann::json;
    // The error holds only the part after the file name, from the key path on; the loop puts the
    // file name in front.
    struct Case {
        const char* what;
        std::function<void(json&)> edit;  // on the first persona
        std::string error;
    } cases[] = {
        {"hours that fall",
         [](json& p) {
             p["sessionHours"] = {20, 8};
         },
         "personas[0].sessionHours[1]: the hours must rise through the day"},
        {"an hour at midnight's end", [](json& p) { p["sessionHours"] = {24}; },
         "personas[0].sessionHours[0]: must be"},
        {"no session", [](json& p) { p["sessionHours"] = json::array(); },
         "personas[0].sessionHours: a persona plays at least one session a day"},
        {"no minutes", [](json& p) { p.erase("sessionMinutes"); },
         "personas[0].sessionMinutes: missing required field"},
        {"an unknown purchase",
         [](json& p) {
             p["spending"]["order"] = {"cards", "gems"};
         },
         "personas[0].spending.order[1]: 'gems' is not one of chests, cards, village"},
        {"a purchase twice",
         [](json& p) {
             p["spending"]["order"] = {"cards", "cards"};
         },
         "personas[0].spending.order[1]: 'cards' is listed twice"},
        {"a misspelt key", [](json& p) { p["spending"]["buyChest"] = true; },
         "personas[0].spending.buyChest: unknown key"},
    };
    for (const auto& c : cases) {
        auto dir = test::CopyShippedData("personas");
        test::EditJson(dir, "Economy/Personas.json", [&](json& j) { c.edit(j["personas"][0]); });
        engine::AssetProvider assets(dir);
        DataErrors errors;
        EXPECT_FALSE(LoadPersonas(assets, errors)) << c.what;
        // All faults are joined into one text, so the expected one may stand anywhere among them.
        std::string all;
        for (const auto& e : errors.all()) all += e.ToString() + "\n";
        EXPECT_THAT(all, ::testing::HasSubstr("Economy/Personas.json: " + c.error)) << c.what;
    }
    // Two personas of one name: the lab could not tell them apart.
    auto dir = test::CopyShippedData("personas");
    // The second persona takes the first one's name, and the fault is expected at index 1, the
    // later of the two. The quoted name ties this check to engaged being first in the shipped
    // list.
    test::EditJson(dir, "Economy/Personas.json",
                   [](json& j) { j["personas"][1]["name"] = j["personas"][0]["name"]; });
    engine::AssetProvider assets(dir);
    DataErrors errors;
    EXPECT_FALSE(LoadPersonas(assets, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.all().front().ToString(),
                ::testing::HasSubstr("personas[1].name: 'engaged' names two personas"));
}

}  // namespace
}  // namespace qb
