// The guide's steps between the two guided battles, played by the autoplay over the real loop
// from a new profile: the cards tab, the new hero into the deck's last slot, the fight tab, the
// first trophy-road reward and FIGHT; without a new hero the deck steps pass on their own.
// The new hero is the one the first win's chest gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "game/game_app.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

class CollectionSteps : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<GameApp> app;
    GameAppOptions o;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qb_collection_steps_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        o.dataDir = fs::path(QB_TEST_SOURCE_DIR) / "data";
        o.profileDir = dir;
        o.autoplay = true;
        o.autoplayFightDelay = 0;
        o.autoplayResultDelay = 0;
        app = std::make_unique<GameApp>(o);
        ASSERT_TRUE(app->Start());
    }
    void TearDown() override {
        app.reset();
        fs::remove_all(dir);
    }
    template <typename Fn>
    bool StepUntil(Fn done, int budget = 60 * 60 * 30) {
        for (int i = 0; i < budget && !done(); ++i) app->Step();
        return done();
    }
    // Plays the first guided battle and stops at the meta scene's first step.
    void ToTheCollectionStep() {
        auto& t = app->session().tutorial;
        ASSERT_TRUE(StepUntil([&] {
            return app->CurrentSceneName() == "Meta" && t.activeStep() == StepId::collection;
        })) << "step "
            << StepName(t.currentStepId);
    }
    // `eachFrame` looks at the game after every frame.
    std::vector<StepId> PlayToTheSecondBattle(const std::function<void()>& eachFrame = {}) {
        std::vector<StepId> started;
        auto& t = app->session().tutorial;
        // A lost guided battle is played again, so the count goes on from where it stands.
        const int before = app->battlesStarted();
        for (int i = 0; i < 60 * 60 * 5 && app->battlesStarted() == before; ++i) {
            if (auto s = t.activeStep(); s && (started.empty() || started.back() != *s))
                started.push_back(*s);
            app->Step();
            if (eachFrame) eachFrame();
        }
        return started;
    }
};

TEST_F(CollectionSteps, TheNewHeroTakesTheLastDeckSlotAndTheFirstRoadRewardIsClaimed) {
    ToTheCollectionStep();
    auto& s = app->session();
    // The first win's chest brings its hero.
    const auto* table = s.resources.lootboxesManager.lootboxesOptions;
    ASSERT_NE(table, nullptr);
    const Heroes found =
        s.resources.lootboxesManager.GetLootboxesOptions(table->tutorialLootboxId).droppedHero;
    ASSERT_FALSE(s.collection.CheckHeroInCollection(found));
    const Heroes replaced = [&] {
        for (const auto* e : s.collection.DeckEntries())
            if (e->slotNumberInDeck == 4) return e->hero;
        return Heroes::Tank;
    }();
    const auto started = PlayToTheSecondBattle();
    ASSERT_EQ(app->CurrentSceneName(), "Game") << "the guide led to the second battle";
    const std::vector<StepId> expected = {
        StepId::collection,        StepId::getReward,   StepId::lootboxClaimed, StepId::newCard,
        StepId::replaceCardButton, StepId::replaceCard, StepId::afterReplace,   StepId::goToFightTab,
        StepId::getRewardOnRoad,   StepId::goToBattle};
    std::vector<StepId> meta(started.begin(),
                             started.begin() + long(std::min(started.size(), expected.size())));
    EXPECT_EQ(meta, expected);
    const auto* giant = s.collection.Find(found);
    ASSERT_NE(giant, nullptr);
    EXPECT_TRUE(giant->inDeck);
    EXPECT_EQ(giant->slotNumberInDeck, 4);
    EXPECT_TRUE(s.resources.lootboxesManager.unopened.empty()) << "the chest was opened";
    EXPECT_FALSE(s.collection.Find(replaced)->inDeck);
    EXPECT_EQ(s.saveManager.save->lastClaimedRating, s.rating.ratingOptions.trophyRoad.front().rating);
    // The battle draws the deck with the new hero.
    bool drawn = false;
    for (const auto& h : s.meta.heroesForCore) drawn |= h.hero == found;
    EXPECT_TRUE(drawn);
}

TEST_F(CollectionSteps, WithoutANewHeroTheDeckStepsPassOnTheirOwn) {
    ToTheCollectionStep();
    auto& s = app->session();
    // A chest table whose guide gives no chest: the reward and card steps pass as well.
    MetaLootboxesOptions noReward = *s.resources.lootboxesManager.lootboxesOptions;
    noReward.tutorialLootboxId = 0;
    s.resources.lootboxesManager.lootboxesOptions = &noReward;
    std::vector<Heroes> deckBefore = s.collection.heroesInDeck;
    const auto started = PlayToTheSecondBattle();
    ASSERT_EQ(app->CurrentSceneName(), "Game");
    EXPECT_EQ(s.collection.heroesInDeck, deckBefore);
    EXPECT_EQ(s.saveManager.save->lastClaimedRating, s.rating.ratingOptions.trophyRoad.front().rating);
    EXPECT_NE(std::find(started.begin(), started.end(), StepId::goToBattle), started.end());
    EXPECT_EQ(s.collection.heroesList.size(), deckBefore.size()) << "no hero was given";
}

// A restart while the first win's chest is still held, or after it was opened but before its popup
// closed: the guide resumes, goes on to the second battle, and the chest is given only once. A
// chest still held waits while the guide points at something (first the Cards tab): its popup
// would cover what the guide points at and take the taps meant for it.
enum class StopAt { chestHeld, chestOpened };

class ChestStepRestart : public CollectionSteps, public ::testing::WithParamInterface<StopAt> {};

TEST_P(ChestStepRestart, TheGuideGoesOnAndTheChestIsGivenOnce) {
    ToTheCollectionStep();
    {
        auto& s = app->session();
        auto& chests = s.resources.lootboxesManager;
        ASSERT_TRUE(StepUntil([&] {
            if (s.tutorial.currentStepId != StepId::lootboxClaimed) return false;
            return GetParam() == StopAt::chestHeld ? !chests.unopened.empty() : chests.unopened.empty();
        })) << "step "
            << StepName(s.tutorial.currentStepId);
        s.meta.SaveData();
    }
    // The game is closed there and started again.
    app.reset();
    app = std::make_unique<GameApp>(o);
    ASSERT_TRUE(app->Start());
    auto& s = app->session();
    const auto* table = s.resources.lootboxesManager.lootboxesOptions;
    ASSERT_NE(table, nullptr);
    const Heroes found =
        s.resources.lootboxesManager.GetLootboxesOptions(table->tutorialLootboxId).droppedHero;
    int framesCovered = 0;
    bool chestShown = false;
    PlayToTheSecondBattle([&] {
        if (!s.chestPopups.current()) return;
        chestShown = true;
        if (!s.tutorial.isTutorialFinished && s.tutorial.maskShown && s.tutorial.maskTarget) ++framesCovered;
    });
    EXPECT_EQ(framesCovered, 0) << "frames with a chest popup over the element the guide points at";
    EXPECT_EQ(chestShown, GetParam() == StopAt::chestHeld) << "the held chest is shown when its step comes";
    ASSERT_EQ(app->CurrentSceneName(), "Game")
        << "the guide led on to the second battle; step " << StepName(s.tutorial.currentStepId);
    const auto* hero = s.collection.Find(found);
    ASSERT_NE(hero, nullptr);
    // A second hero chest would have turned into a card of the hero already found.
    EXPECT_EQ(hero->cardsAmount, 0);
    EXPECT_TRUE(s.resources.lootboxesManager.unopened.empty());
}

INSTANTIATE_TEST_SUITE_P(Stops, ChestStepRestart, ::testing::Values(StopAt::chestHeld, StopAt::chestOpened),
                         [](const auto& info) {
                             return info.param == StopAt::chestHeld ? std::string("ChestHeld")
                                                                    : std::string("ChestOpened");
                         });

}  // namespace
}  // namespace qb
