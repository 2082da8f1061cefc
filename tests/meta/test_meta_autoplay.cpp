// The autoplay between battles, over the real loop from a prepared profile: before its next fight
// it claims the reached trophy-road rewards in order, upgrades the hero it can pay for and moves
// the hero the road brought into the deck in place of the weakest, and the profile keeps it all.
#include <gtest/gtest.h>

#include "game/game_app.h"
#include "meta/collection/meta_autoplay.h"
#include "meta_fixture.h"

namespace qb {
namespace {

TEST(MetaAutoplay, BeforeTheNextFightItClaimsUpgradesAndChangesTheDeck) {
    test::TempDir dir;
    {
        Save s;
        s.isNewby = false;
        s.isTutorialCompleted = true;
        s.fightCount = 6;
        s.rating = 160;  // past the road's rewards at 30, 60, 100 and 150
        s.lastClaimedRating = 0;
        s.currency_soft_core = 1000;
        engine::PreferencesStore store(dir / kPreferencesFileName);
        store.SetString("Save", SaveToJson(s).dump());
        ASSERT_TRUE(store.Save());
    }
    GameAppOptions o;
    o.dataDir = test::ShippedDataDir();
    o.profileDir = dir.path();
    o.autoplay = true;
    o.autoplayFightDelay = 0;
    GameApp app(o);
    ASSERT_TRUE(app.Start());
    const auto& road = app.metaData().ratingOptions.trophyRoad;
    ASSERT_GE(road.size(), 4u);
    // The shipped road: cards of a deck hero at 100, a hero the base deck lacks at 150.
    ASSERT_EQ(road[2].resourceType, ResourceType::cards);
    ASSERT_EQ(road[3].resourceType, ResourceType::cards);
    const Heroes upgraded = Heroes(road[2].type), joined = Heroes(road[3].type);
    for (int i = 0; i < 60 * 60 && app.battlesStarted() == 0; ++i) app.Step();
    ASSERT_EQ(app.battlesStarted(), 1);

    engine::PreferencesStore store(dir / kPreferencesFileName);
    ASSERT_TRUE(store.Load());
    const Save stored = SaveFromJson(nlohmann::json::parse(store.GetString("Save", "{}")));
    EXPECT_EQ(stored.lastClaimedRating, road[3].rating);
    const HeroesCollectionData *up = nullptr, *in = nullptr;
    int inDeck = 0;
    for (const auto& h : stored.heroesCollection) {
        if (h.hero == upgraded) up = &h;
        if (h.hero == joined) in = &h;
        inDeck += h.inDeck;
    }
    ASSERT_NE(up, nullptr);
    EXPECT_GT(up->level, 1);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->inDeck);
    EXPECT_FALSE(in->newFlag);  // its card was looked at
    EXPECT_EQ(inDeck, 5);
    // The battle that started draws the new deck.
    bool drawn = false;
    for (const auto& h : app.session().meta.heroesForCore) drawn |= h.hero == joined;
    EXPECT_TRUE(drawn);
}

TEST(MetaAutoplay, DuringTheTutorialItLeavesTheCollectionToTheGuide) {
    Session s;
    s.tutorial.isTutorialFinished = false;
    s.rating.ratingOptions.trophyRoad = {
        {30, ResourceType::currency, int(CurrencyType::currency_soft_core), 100}};
    s.rating.Init(40, 0);
    EXPECT_EQ(PlayCollectionAndRoad(s).total(), 0);
    EXPECT_EQ(s.rating.lastClaimedRaiting, 0);
    s.tutorial.isTutorialFinished = true;
    EXPECT_EQ(PlayCollectionAndRoad(s).claims, 1);
    EXPECT_EQ(s.rating.lastClaimedRaiting, 30);
}

}  // namespace
}  // namespace qb
