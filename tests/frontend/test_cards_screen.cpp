// The cards screen, the hero popups and the trophy road screen on a canvas of their own, tapped
// the way the window sends taps: the grid's placeholders and counter, the deck card that opens
// the info popup or takes the waiting hero, the new hero's dot, upgrades from the info popup and
// the road's claims in order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "frontend/meta/cards_screen.h"
#include "frontend/meta/hero_popups.h"
#include "frontend/meta/trophy_road_screen.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

using frontend::Card;
using frontend::HeroPopups;
using qb::Heroes;

// Base for the two screen fixtures: it owns the session and a canvas, and leaves Frame to the
// derived class. Tap ends with Frame, so a test has to call Make, which builds the screen, before
// its first Tap. Members here are destroyed after those of the derived class, so the canvas and
// session outlive the screens built on them.
class ScreenFixture : public ::testing::Test {
protected:
    qb::Session s;
    qb::CardsUpgradeOptions costs;
    engine::ui::Canvas canvas{540, 800};

    void SetUp() override {
        s.tutorial.isTutorialFinished = true;
        s.collection.battleData = &qb::fronttest::ShippedData();
        s.meta.metaGameOptions.baseDeck = {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman,
                                           Heroes::Healer};
        // Giant gets a single upgrade entry: level 2 for three cards and 50 of the soft currency.
        // Nothing is listed beyond it, so once Giant reaches level 2 the popup has no further
        // price to show. The collection is handed the address of costs, not a literal, so the
        // table has to stay alive in the fixture.
        costs.cardsUpgrade = {{Heroes::Giant, {{2, 3, 50}}}};
        s.collection.cardsUpgradeOptions = &costs;
    }
    engine::ui::Element* Find(const std::string& name) { return canvas.root().FindChild(name); }
    // Presses and releases at the centre of the element's rect, so the press goes through the
    // canvas's own pointer handling instead of calling a handler. The rect comes from the last
    // Layout, hence a Frame must have run since the element was made. A failed ASSERT leaves only
    // this helper, and the test itself carries on.
    void Tap(const std::string& name) {
        engine::ui::Element* e = Find(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_TRUE(e->ActiveInHierarchy()) << name;
        const auto c = e->rect().Center();
        canvas.PointerDown(c);
        canvas.PointerUp(c);
        Frame();
    }
    virtual void Frame() = 0;
};

class CardsScreen : public ScreenFixture {
protected:
    // Declared before the screen because the screen is constructed with a reference to the popups:
    // members are destroyed in reverse order, so the screen goes first.
    std::unique_ptr<HeroPopups> popups;
    std::unique_ptr<frontend::UICardsScreenController> screen;

    void Make() {
        // The popups are created inside the argument list, as the screen's constructor needs them.
        // What the session holds at this point is what the first refresh draws; heroes added later
        // appear with the next Frame.
        screen = std::make_unique<frontend::UICardsScreenController>(
            &canvas.root(), s, *(popups = std::make_unique<HeroPopups>(&canvas.root(), s)));
        Frame();
    }
    // Layout follows both updates so that the rects Tap reads match what the refresh has just
    // changed.
    void Frame() override {
        screen->Refresh();
        popups->Update(1.0f / 60.0f);
        canvas.Layout();
        canvas.CollectGarbage();
    }
    Card* CardNamed(const std::string& name) { return screen->FindCard(name); }
};

TEST_F(CardsScreen, TheGridIsFilledToAMultipleOfThreeAndCountsTheFoundHeroes) {
    struct Case {
        int heroes, placeholders;
    };
    // The placeholders round the count up to the next multiple of three: 4 heroes need 2 to make
    // 6, 5 need 1, 6 need none, and 7 need 2 to make 9.
    for (Case c : {Case{4, 2}, Case{5, 1}, Case{6, 0}, Case{7, 2}}) {
        qb::Session session;
        session.collection.battleData = &qb::fronttest::ShippedData();
        std::vector<qb::HeroesCollectionData> heroes;
        // Heroes are numbered from 0 in the order they are added, so the last one pushed is
        // Heroes(c.heroes - 1), the newest, which the grid must show first among the real cards.
        for (int i = 0; i < c.heroes; ++i) heroes.push_back({Heroes(i), 1, 0, i < 5, i, false, true});
        session.collection.LoadHeroesListFromSave(heroes);
        engine::ui::Canvas own(540, 800);
        HeroPopups p(&own.root(), session);
        frontend::UICardsScreenController cards(&own.root(), session, p);
        int fakes = 0, real = 0;
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands on the one that was chosen.
        for (const Card* card : cards.collectionItems) (card->isFakeCard ? fakes : real)++;
        EXPECT_EQ(fakes, c.placeholders) << c.heroes << " heroes";
        EXPECT_EQ(real, c.heroes);
        EXPECT_EQ(cards.foundCounter->text, std::to_string(c.heroes));
        // The placeholders come first, then the newest hero.
        if (c.placeholders > 0) {
            EXPECT_TRUE(cards.collectionItems.front()->isFakeCard);
        }
        // Indexing by the placeholder count skips past them: with 4 heroes, index 2 must hold
        // Heroes(3), while with 6 heroes the newest is already at index 0.
        EXPECT_EQ(cards.collectionItems[size_t(c.placeholders)]->hero, Heroes(c.heroes - 1));
        // Every hero the game has is either found or in the grey section.
        EXPECT_EQ(int(cards.notFoundCollectionItems.size()) + c.heroes,
                  int(qb::fronttest::ShippedData().gameOptions.allHeroesTransforms.size()));
        for (const Card* nf : cards.notFoundCollectionItems) {
            EXPECT_TRUE(nf->portrait->grey);
            EXPECT_EQ(nf->levelText->text, "Not found");
        }
    }
}

TEST_F(CardsScreen, ADeckCardOpensTheInfoPopupUnlessAHeroWaitsThenTheTwoSwap) {
    s.collection.InitBaseCollection();
    s.collection.AddNewHero(Heroes::Giant);
    Make();
    // Slots count from 0, so this is the third card of the base deck, Spearman.
    Tap("CardsDeck2");
    ASSERT_TRUE(popups->infoHero.has_value());
    EXPECT_EQ(*popups->infoHero, Heroes::Spearman);
    EXPECT_EQ(popups->infoTab, HeroPopups::Tab::Cards);
    Tap("HeroInfoClose");
    EXPECT_FALSE(popups->IsOpen());

    Tap("CollectionCard_Giant");
    ASSERT_TRUE(Find("UseButton_Giant")->ActiveInHierarchy());
    // Using a hero only makes it wait for a slot: the collection block gives way to the selection
    // block until a deck card is tapped. That is why the same CardsDeck2 tap that opened the popup
    // above now swaps Giant with Spearman.
    Tap("UseButton_Giant");
    EXPECT_TRUE(screen->selectedToDeckBlock->activeSelf());
    EXPECT_FALSE(screen->collectionBlock->activeSelf());
    Tap("CardsDeck2");
    EXPECT_FALSE(popups->IsOpen()) << "a waiting hero swaps instead of opening the popup";
    EXPECT_TRUE(s.collection.Find(Heroes::Giant)->inDeck);
    EXPECT_FALSE(s.collection.Find(Heroes::Spearman)->inDeck);
    EXPECT_EQ(s.collection.Find(Heroes::Giant)->slotNumberInDeck, 2);
    EXPECT_TRUE(screen->collectionBlock->activeSelf());
    EXPECT_FALSE(screen->selectedToDeckBlock->activeSelf());
    ASSERT_NE(screen->deckCards[2], nullptr);
    EXPECT_EQ(screen->deckCards[2]->hero, Heroes::Giant);
    // A hero in the deck cannot be chosen again.
    Tap("CollectionCard_Giant");
    EXPECT_FALSE(Find("UseButton_Giant")->interactable);
}

TEST_F(CardsScreen, ANewHerosDotShowsUntilItsCardIsTappedOnce) {
    s.collection.InitBaseCollection();
    Make();
    s.collection.AddNewHero(Heroes::Bomber);
    Frame();
    // The pointer is kept through the later frames and taps, so the test relies on a refresh
    // reusing the card while the list of heroes stays the same.
    Card* card = CardNamed("CollectionCard_Bomber");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->notifGO->activeSelf());
    EXPECT_TRUE(s.collection.cardsButtonRedNotification);
    Frame();
    EXPECT_TRUE(card->notifGO->activeSelf()) << "redrawing alone does not clear it";
    Tap("CollectionCard_Bomber");
    EXPECT_FALSE(card->notifGO->activeSelf());
    EXPECT_FALSE(s.collection.IsThisHeroNew(Heroes::Bomber));
    EXPECT_FALSE(s.collection.cardsButtonRedNotification);
    Tap("CardsBackground");  // the menu closes; the dot stays away
    EXPECT_EQ(card->state, 0);
    EXPECT_FALSE(card->notifGO->activeSelf());
}

TEST_F(CardsScreen, TheInfoPopupUpgradesAndTheUpgradePopupSkipsThenCloses) {
    s.collection.InitBaseCollection();
    s.collection.AddNewHero(Heroes::Giant);
    // 80 covers the price of 50 once and leaves 30. The currency is there from the start, so the
    // upgrade look that appears later is due to the three card parts alone.
    s.resources.ChangeValue(qb::CurrencyType::currency_soft_core, 80);
    Make();
    Card* card = CardNamed("CollectionCard_Giant");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->upgradeLook);
    s.collection.AddCardParts(Heroes::Giant, 3);
    Frame();
    EXPECT_TRUE(card->upgradeLook) << "three of three cards";
    EXPECT_EQ(card->sliderText->text, "3/3");
    EXPECT_EQ(card->infoLabel->text, "Upgrade");
    Tap("CollectionCard_Giant");
    Tap("InfoButton_Giant");
    ASSERT_EQ(popups->infoHero, Heroes::Giant);
    EXPECT_EQ(popups->upgradeLook, "HeroPopUpUpgradeAvaliable");
    EXPECT_EQ(popups->infoPrice->text, "50");
    // Kept as text and compared after the upgrade, because the figure comes from the shipped data
    // and the test only needs it to change.
    const std::string healthBefore = popups->infoValues[0]->text;
    Tap("HeroUpgradeButton");
    EXPECT_EQ(s.collection.Find(Heroes::Giant)->level, 2);
    EXPECT_FLOAT_EQ(s.resources.Get(qb::CurrencyType::currency_soft_core), 30);
    // The info popup redrew: the next level has no cost, so the price reads "Max".
    EXPECT_EQ(popups->infoLevel->text, "Level 2");
    EXPECT_EQ(popups->infoPrice->text, "Max");
    EXPECT_NE(popups->infoValues[0]->text, healthBefore);
    ASSERT_NE(popups->upgrade, nullptr);
    EXPECT_EQ(popups->upgradeHero, Heroes::Giant);
    EXPECT_EQ(popups->upgradeGains[0]->text.front(), '+');
    // The upgrade button has opened this second popup. Each Tap advances time by just one sixtieth
    // of a second, so the opening is still running here: the first tap brings upgradeAppearing to
    // 0 and keeps the popup, the second closes it.
    Tap("HeroUpgradePopup");  // during the opening: skips it
    EXPECT_NE(popups->upgrade, nullptr);
    EXPECT_EQ(popups->upgradeAppearing, 0);
    Tap("HeroUpgradePopup");
    EXPECT_EQ(popups->upgrade, nullptr);
}

class TrophyRoadScreen : public ScreenFixture {
protected:
    std::unique_ptr<frontend::TrophyRoadScreenManager> road;
    void Make() {
        road = std::make_unique<frontend::TrophyRoadScreenManager>(&canvas.root(), s);
        road->Open();
        Frame();
    }
    void Frame() override {
        // One frame lasts a whole second here, against a sixtieth in the cards fixture, so
        // time-based motion is far along by the time a test looks at the road.
        road->Update(1.0f);
        canvas.Layout();
        canvas.CollectGarbage();
    }
};

TEST_F(TrophyRoadScreen, TheLeaguesListShowsWinsAndLossesInTheirOwnColours) {
    // The first league has a gain and a loss, the second has zero for both. A zero is written
    // without a sign, and a zero loss takes the neutral colour instead of red, while a zero win
    // keeps the gain colour.
    s.rating.ratingOptions.leagues = {{1, 0, 99, 30, -10, "", "Mud"}, {2, 100, 199, 0, 0, "", "Flat"}};
    Make();
    struct Case {
        const char *row, *win, *loss;
        engine::ui::Color winColour, lossColour;
    };
    const engine::ui::Color gain = engine::ui::Color::Hex(0x6ee07a), none = engine::ui::Color::Hex(0xa8b3c7);
    for (Case c : {Case{"LeagueRow1", "Win +30", "Loss -10", gain, frontend::widgets::kRed},
                   Case{"LeagueRow2", "Win 0", "Loss 0", gain, none}}) {
        auto* row = road->leaguesPopup->FindChild("LeaguesPanel")->FindChild(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        auto* win = static_cast<engine::ui::Text*>(row->FindChild("LeagueWin"));
        auto* loss = static_cast<engine::ui::Text*>(row->FindChild("LeagueLoss"));
        // A static_cast of a null pointer stays null, so one check after both casts covers a label
        // that was not found.
        ASSERT_TRUE(win && loss) << c.row;
        EXPECT_EQ(win->text, c.win);
        EXPECT_EQ(loss->text, c.loss);
        EXPECT_TRUE(win->textColor == c.winColour) << c.row;
        EXPECT_TRUE(loss->textColor == c.lossColour) << c.row;
    }
}

TEST_F(TrophyRoadScreen, AnEarlyTapAsksForThePreviousRewardAndTheRoadIsClaimedInOrder) {
    s.rating.ratingOptions.trophyRoad = {
        {30, qb::ResourceType::currency, int(qb::CurrencyType::currency_soft_core), 100},
        {60, qb::ResourceType::currency, int(qb::CurrencyType::currency_hard), 5}};
    // Rating 70 with nothing claimed yet puts both rewards, at 30 and 60, within reach, so the
    // refusal below can only come from the order of claims.
    s.rating.Init(70, 0);
    Make();
    ASSERT_TRUE(road->IsOpen());
    EXPECT_TRUE(road->rewardsSlotsList[0].isAvailableToClaimMark->activeSelf());
    EXPECT_TRUE(road->rewardsSlotsList[1].isAvailableToClaimMark->activeSelf());
    road->TapReward(1);
    EXPECT_EQ(s.rating.lastClaimedRaiting, 0);
    ASSERT_EQ(s.popups.notifications.size(), 1u);
    EXPECT_EQ(s.popups.notifications.back(), qb::NotificationsType::GetPreviousRewardFirst);
    EXPECT_EQ(s.resources.Get(qb::CurrencyType::currency_hard), 0);

    road->TapReward(0);
    EXPECT_EQ(s.rating.lastClaimedRaiting, 30);
    EXPECT_EQ(s.resources.Get(qb::CurrencyType::currency_soft_core), 100);
    EXPECT_TRUE(road->rewardsSlotsList[0].claimMark->activeSelf());
    EXPECT_FALSE(road->rewardsSlotsList[0].isAvailableToClaimMark->activeSelf());
    road->TapReward(1);
    EXPECT_EQ(s.rating.lastClaimedRaiting, 60);
    EXPECT_EQ(s.resources.Get(qb::CurrencyType::currency_hard), 5);
    EXPECT_EQ(s.popups.notifications.size(), 1u);
    // Past the end: the first reward again at the next multiple of 50, once it is reached.
    road->TapRepeat();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 60) << "100 is not reached yet";
    // With 60 claimed, the next multiple of 50 is 100, which a rating of 70 misses and 110
    // reaches. The claim pays the first reward's 100 again, making 200, and the slot moves on to
    // 150.
    s.rating.Rating = 110;
    road->TapRepeat();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 100);
    EXPECT_EQ(s.resources.Get(qb::CurrencyType::currency_soft_core), 200);
    EXPECT_EQ(road->repeatSlot.rewardItem->rewardRating, 150);
}

}  // namespace

namespace {

// The two screens in the shell: the rating bar opens the road, whose claims show themselves
// (coins fly from a currency, a hero card pops up), and the cards tab's dot follows new heroes.
class CardsInTheShell : public ::testing::Test {
protected:
    // Declared before the shell, which is built on a reference to it, so the shell is destroyed
    // first.
    std::unique_ptr<qb::Session> session;
    std::unique_ptr<frontend::UIMetaController> shell;

    void SetUp() override {
        session = std::make_unique<qb::Session>();
        auto& s = *session;
        s.tutorial.isTutorialFinished = true;
        s.collection.battleData = &qb::fronttest::ShippedData();
        s.meta.metaGameOptions.baseDeck = {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman,
                                           Heroes::Healer};
        s.collection.InitBaseCollection();
        s.rating.ratingOptions.trophyRoad = {
            {30, qb::ResourceType::currency, int(qb::CurrencyType::currency_soft_core), 100},
            {60, qb::ResourceType::cards, int(Heroes::Ranger), 5}};
        s.rating.Init(70, 0);
        shell = std::make_unique<frontend::UIMetaController>(s, qb::fronttest::ShippedData(), 540, 960);
        shell->OnMetaLoaded();
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) shell->Refresh(1.0f / 60.0f);
    }
    engine::ui::Element* Find(const std::string& name) { return shell->canvas().root().FindChild(name); }
    // Unlike the canvas fixture's Tap, this one lays out first and runs a frame between press and
    // release, as the shell would see a real tap. It does not check that the element is active.
    void Tap(const std::string& name) {
        engine::ui::Element* e = Find(name);
        ASSERT_NE(e, nullptr) << name;
        shell->canvas().Layout();
        const auto c = e->rect().Center();
        shell->PointerDown(c.x, c.y);
        Frames(1);
        shell->PointerUp(c.x, c.y);
        Frames(1);
    }
};

TEST_F(CardsInTheShell, TheRatingBarOpensTheRoadWhoseClaimsShowThemselves) {
    ASSERT_FALSE(shell->trophyRoad->IsOpen());
    Tap("RatingBar");
    ASSERT_TRUE(shell->trophyRoad->IsOpen());
    Frames(40);  // the opening scroll
    Tap("TrophyRoadReward0");
    EXPECT_EQ(session->rating.lastClaimedRaiting, 30);
    EXPECT_GT(shell->flyingCoins().Flying(), 0u) << "coins fly from the slot";
    Frames(90);
    Tap("TrophyRoadClose");
    EXPECT_FALSE(shell->trophyRoad->IsOpen());
    Tap("RatingBar");
    ASSERT_TRUE(shell->trophyRoad->IsOpen());
    Frames(40);
    // The second reward can be claimed straight away because the first claim is kept in the
    // session, not in the road's window, and so survives closing and reopening it.
    Tap("TrophyRoadReward1");
    EXPECT_EQ(session->rating.lastClaimedRaiting, 60);
    EXPECT_EQ(session->collection.Find(Heroes::Ranger)->cardsAmount, 5);
    ASSERT_NE(shell->cardPopup().window, nullptr);
    EXPECT_TRUE(shell->cardPopup().window->ActiveInHierarchy()) << "the hero card pops up";
}

// The hero of the cards screen's deck card in slot `i`.
std::optional<Heroes> CardsScreenDeckHero(frontend::UIMetaController& shell, size_t i) {
    auto* cards = static_cast<frontend::CardsScreen*>(shell.screen(qb::CurrentScreen::Cards));
    // The controller or the slot's card may be absent; an empty result lets the caller fail with
    // the slot's number instead of dereferencing null.
    if (!cards->controller() || !cards->controller()->deckCards[i]) return std::nullopt;
    return cards->controller()->deckCards[i]->hero;
}

TEST_F(CardsInTheShell, TheFightScreenListsTheDeckInTheCardsScreensOrder) {
    auto expectSameOrder = [&](const char* when) {
        SCOPED_TRACE(when);
        Frames(1);
        for (size_t i = 0; i < 5; ++i) {
            const auto hero = CardsScreenDeckHero(*shell, i);
            ASSERT_TRUE(hero.has_value()) << i;
            EXPECT_EQ(shell->deckNames[i]->text, qb::EnumName(*hero)) << "slot " << i;
        }
    };
    // The base deck is listed by its slots: Tank first, Healer last.
    expectSameOrder("base deck");
    EXPECT_EQ(shell->deckNames[0]->text, "Tank");
    EXPECT_EQ(shell->deckNames[4]->text, "Healer");
    // A swap puts the new hero in the slot it took on both screens.
    session->collection.AddNewHero(Heroes::Giant);
    // Selecting comes first: it leaves Giant waiting, and removing Ranger then gives Giant the
    // freed slot 1. The other four keep their places.
    session->collection.SelectHeroToDeck(Heroes::Giant);
    ASSERT_TRUE(session->collection.RemoveHeroFromDeck(Heroes::Ranger));
    Frames(2);
    expectSameOrder("after a swap");
    EXPECT_EQ(shell->deckNames[1]->text, "Giant");
}

TEST_F(CardsInTheShell, AFightScreenDeckCardOpensItsHeroOverTheFightScreen) {
    ASSERT_EQ(shell->currentScreen(), qb::CurrentScreen::Fight);
    Tap("DeckCard0");
    // The popups belong to the cards screen even when a fight screen card opens them, so they are
    // fetched from there. The tab recorded with the hero tells which page the popup must cover,
    // and the rects below are compared with that page.
    auto* popups = static_cast<frontend::CardsScreen*>(shell->screen(qb::CurrentScreen::Cards))->popups();
    ASSERT_TRUE(popups->infoHero.has_value());
    EXPECT_EQ(*popups->infoHero, CardsScreenDeckHero(*shell, 0)) << "the hero the card shows";
    EXPECT_EQ(qb::EnumName(*popups->infoHero), shell->deckNames[0]->text);
    EXPECT_EQ(popups->infoTab, HeroPopups::Tab::Fight);
    shell->canvas().Layout();
    const auto area = shell->page(qb::CurrentScreen::Fight)->rect(), popup = popups->info->rect();
    EXPECT_EQ(popup.x, area.x);
    EXPECT_EQ(popup.y, area.y);
    EXPECT_EQ(popup.h, area.h);
}

TEST_F(CardsInTheShell, TheCardsTabsDotShowsWhileAHeroIsNew) {
    EXPECT_FALSE(shell->Badge(qb::CurrentScreen::Cards));
    session->collection.AddNewHero(Heroes::Giant);
    Frames(1);
    EXPECT_TRUE(shell->Badge(qb::CurrentScreen::Cards));
    Tap("TabCards");
    // Half a second for the change of tab, so that the card is tapped where it comes to rest.
    Frames(30);
    Tap("CollectionCard_Giant");
    EXPECT_FALSE(session->collection.IsThisHeroNew(Heroes::Giant));
    EXPECT_FALSE(shell->Badge(qb::CurrentScreen::Cards));
}

}  // namespace
