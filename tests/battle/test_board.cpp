// The player's board: buying into slots, the merge rule, returning, dimming, the board list.
#include <gtest/gtest.h>

#include <set>

#include "test_board_fixture.h"
#include "tutorial/tutorial_manager.h"

using namespace qb;
using namespace qb::boardtest;

namespace {

// Checks the player's board by buying, placing and dragging cards in a BoardFixture and then
// comparing three separate views: the cards in their slots, the board list (FieldUnitList) and the
// units fighting on the field (UnitList). BoardFixture::Card places a card and its list entry at a
// chosen level, and DragTo plays begin, move and end of a drag in one call. Tests that look at the
// state during a drag make those three calls themselves.
int CardsOnBoard(UIHeroSpawner& board) {
    return int(board.Cards().size());
}

}  // namespace

// Slots are numbered row by row, so integer division gives the row: 0 to 3 are row 0, 4 to 7 row
// 1, 8 to 11 row 2.
TEST(Board, TwelveSlotsInThreeRowsOfFour) {
    BoardFixture f;
    ASSERT_EQ(f.board().slots.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.board().slots[i]->row, i / 4);
        EXPECT_EQ(f.board().slots[i]->gameObject()->tag, "Slot");
    }
}

TEST(Board, AFullBoardRefusesABuyEvenWithMana) {
    BoardFixture f;
    // At a price of 50 this pays for thirteen buys. Twelve fill the board and leave 50, so the
    // thirteenth is refused for want of a slot and not of mana.
    f.game().economy().SetMana(Team::blue, 50 * 13);
    for (int i = 0; i < 12; ++i) f.board().BuyHero();
    EXPECT_EQ(CardsOnBoard(f.board()), 12);
    EXPECT_EQ(f.game().economy().Mana(Team::blue), 50);
    EXPECT_FALSE(f.board().HasFreeSlot());
    EXPECT_FALSE(f.game().economy().CanBuyStatus(Product::buyHero, Team::blue));

    f.board().BuyHero();
    EXPECT_EQ(f.game().economy().Mana(Team::blue), 50);
    EXPECT_EQ(CardsOnBoard(f.board()), 12);
    EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).size(), 12u);
}

TEST(Board, ABuyLandsInARandomFreeSlotAndTheTutorialsInTheSecond) {
    std::set<int> slotsUsed;
    // Each seed gets a fresh battle with a single buy, so the set gathers first choices only. A
    // fixed slot would leave it with one entry.
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        BoardFixture f({{Heroes::Tank, 1}}, BoardBattleData(), seed);
        f.game().economy().SetMana(Team::blue, 50);
        f.board().BuyHero();
        for (UIHero* c : f.board().Cards()) slotsUsed.insert(c->Slot()->slotIndex);
    }
    EXPECT_GT(slotsUsed.size(), 3u);

    BoardFixture f({{Heroes::Ranger, 1}, {Heroes::Tank, 1}});
    f.game().economy().SetMana(Team::blue, 100);
    // The replacement applies to one buy: it forces the Tank into slot index 1, although the deck
    // lists the Ranger first, and the buy clears the flag.
    f.game().economy().ReplaceBuyingHero();
    f.board().BuyHero();
    ASSERT_EQ(CardsOnBoard(f.board()), 1);
    EXPECT_EQ(f.board().Cards()[0]->Slot()->slotIndex, 1);
    EXPECT_EQ(f.board().Cards()[0]->Kind(), Heroes::Tank);
    EXPECT_FALSE(f.game().economy().IsHeroReplaced());
}

TEST(Board, DifferentLevelsDoNotMergeAndAreDimmedDuringTheDrag) {
    BoardFixture f;
    UIHero* dragged = f.Card(0, Heroes::Tank, 1);
    UIHero* higher = f.Card(1, Heroes::Tank, 2);
    UIHero* equal = f.Card(2, Heroes::Tank, 1);
    int merges = 0;
    auto sub = f.board().OnMergeHero.Subscribe([&](int) { ++merges; });

    // The drag is played step by step because the dimming exists only between its begin and its
    // end.
    dragged->OnBeginDrag(dragged->screenPosition);
    EXPECT_TRUE(higher->uiHeroView.isGray);
    EXPECT_FALSE(equal->uiHeroView.isGray);
    dragged->OnDrag(higher->screenPosition, higher->gameObject());
    dragged->OnEndDrag(higher->screenPosition, higher->gameObject());

    EXPECT_EQ(merges, 0);
    EXPECT_EQ(dragged->Slot(), f.board().SlotAt(0));
    EXPECT_EQ(dragged->currentHeroMergeLevel, 1);
    EXPECT_EQ(higher->currentHeroMergeLevel, 2);
    EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).size(), 3u);
    EXPECT_FALSE(higher->uiHeroView.isGray);  // undimmed once the drag ends
}

TEST(Board, TheHighestLevelNeverMergesOnTheCardNorOnItsSlot) {
    // The pointer may be over the card or over the slot beneath it, and level 6 has to be refused
    // in both cases.
    for (bool onSlot : {false, true}) {
        BoardFixture f;
        UIHero* a = f.Card(0, Heroes::Tank, 6);
        UIHero* b = f.Card(1, Heroes::Tank, 6);
        engine::GameObject* under = onSlot ? b->Slot()->gameObject() : b->gameObject();
        f.DragTo(*a, b->screenPosition, under);
        f.Step();
        EXPECT_EQ(CardsOnBoard(f.board()), 2) << "onSlot " << onSlot;
        EXPECT_EQ(a->Slot(), f.board().SlotAt(0));
        EXPECT_EQ(b->currentHeroMergeLevel, 6);
    }
}

TEST(Board, ReachingTheHighestLevelShowsTheLevelText) {
    BoardFixture f;
    // Two cards of level 5 make one of level 6, the highest, on the target card; the text is
    // hidden before the merge and shown after it.
    UIHero* a = f.Card(0, Heroes::Tank, 5);
    UIHero* b = f.Card(1, Heroes::Tank, 5);
    EXPECT_FALSE(b->uiHeroView.heroLevelShown);
    f.DragTo(*a, b->screenPosition, b->gameObject());
    EXPECT_EQ(b->currentHeroMergeLevel, 6);
    EXPECT_TRUE(b->uiHeroView.heroLevelShown);
    EXPECT_EQ(f.game().match().MaxMergeLevel(), 6);
}

TEST(Board, ADropThatFitsNoRuleReturnsTheCardToItsSlot) {
    BoardFixture f;
    UIHero* card = f.Card(3, Heroes::Tank);
    engine::GameObject* other = f.world().CreateObject("Button");
    other->tag = "Unswipeable";
    // Four drops that fit no rule: a free slot, nothing at all, an unrelated object and the card
    // itself. One card goes through them in turn, so each drop must also leave it ready for the
    // next.
    for (engine::GameObject* under : {f.board().SlotAt(7)->gameObject(),
                                      static_cast<engine::GameObject*>(nullptr), other, card->gameObject()}) {
        const engine::Vec3 home = card->screenPosition;
        f.DragTo(*card, {10, 20, 0}, under);
        EXPECT_EQ(card->Slot(), f.board().SlotAt(3));
        EXPECT_EQ(f.board().SlotAt(3)->childHero, card);
        EXPECT_TRUE(f.board().SlotAt(7)->IsFree());
        EXPECT_EQ(card->screenPosition, home);
        EXPECT_EQ(card->animationState, "Hero_idle");
        EXPECT_TRUE(card->blocksRaycasts);
        EXPECT_FALSE(f.board().overlay.underFieldShadow);
    }
    // Four returns neither removed the card's entry from the board list nor added another.
    EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).size(), 1u);
}

TEST(Board, AMergeYieldsTheNextLevelAndTheBoardListLosesTwoAndGainsOne) {
    BoardFixture f({{Heroes::Tank, 1}, {Heroes::Ranger, 1}});
    UIHero* dragged = f.Card(0, Heroes::Tank, 2);
    UIHero* target = f.Card(5, Heroes::Tank, 2);
    f.Card(9, Heroes::Ranger, 1);
    std::vector<int> merged;
    auto sub = f.board().OnMergeHero.Subscribe([&](int level) { merged.push_back(level); });

    // The drop is on the target's slot, not its card, and slots 0 and 5 lie in different rows;
    // neither hinders the merge.
    f.DragTo(*dragged, target->screenPosition, target->Slot()->gameObject());
    f.Step();

    // The event fires once and carries the new level, 2 + 1 = 3, not the level of the merged
    // cards.
    EXPECT_EQ(merged, std::vector<int>{3});
    EXPECT_EQ(CardsOnBoard(f.board()), 2);
    EXPECT_EQ(target->currentHeroMergeLevel, 3);
    EXPECT_EQ(target->animationState, "Hero_change");
    ASSERT_EQ(f.game().field().FieldUnitList(Team::blue).size(), 2u);
    // The new entry is last: the target's new hero at the new level.
    EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).back().unitTransform, target->currentHero);
    EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).back().level, 3);
    EXPECT_EQ(f.game().match().CountOfMerges(), 1);
    EXPECT_EQ(f.game().match().MaxMergeLevel(), 3);
    EXPECT_EQ(f.session.statistics.Get(InGameStat::merge_n_times), 1);
    // The drag's field shadow goes with the consumed card.
    EXPECT_FALSE(f.board().overlay.underFieldShadow);
}

TEST(Board, TheMergedHeroIsDrawnFromTheDeck) {
    std::set<Heroes> kinds;
    // Both merged cards are Tanks, so a Ranger can only come from the deck. Over sixteen seeds
    // both deck kinds have to turn up.
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        BoardFixture f({{Heroes::Tank, 1}, {Heroes::Ranger, 1}}, BoardBattleData(), seed);
        UIHero* a = f.Card(0, Heroes::Tank);
        UIHero* b = f.Card(1, Heroes::Tank);
        f.DragTo(*a, b->screenPosition, b->gameObject());
        kinds.insert(b->Kind());
    }
    EXPECT_EQ(kinds, (std::set<Heroes>{Heroes::Tank, Heroes::Ranger}));
}

TEST(Board, TheBoardListIsRemovedByTemplateOnly) {
    // Removal takes the last entry of the template whatever its level, so the stored levels can
    // drift from the cards' levels; the opponent reads them as stored.
    BoardFixture f;
    UIHero* low = f.Card(0, Heroes::Tank, 1);
    f.Card(1, Heroes::Tank, 3);
    UIHero* partner = f.Card(2, Heroes::Tank, 1);
    f.DragTo(*low, partner->screenPosition, partner->gameObject());
    std::vector<int> levels;
    for (const GameUnit& u : f.game().field().FieldUnitList(Team::blue)) levels.push_back(u.level);
    // The list starts as 1, 3, 1. The merge removes the last two entries, 1 and then 3, and
    // appends 2, leaving 1, 2 while the cards on the board are at 3 and 2.
    EXPECT_EQ(levels, (std::vector<int>{1, 2}));
}

TEST(Board, DuringTheTutorialTheFieldOpensAtTheMergeResultStep) {
    struct Case {
        bool finished;
        StepId step;
        bool released;
    };
    // The field is shut at mergeResult and open from the description step; with the tutorial
    // finished, the stored step no longer matters, as the last case shows.
    for (Case c : {Case{false, StepId::mergeResult, false}, Case{false, StepId::mergeResultDescr, true},
                   Case{false, StepId::castle, true}, Case{true, StepId::firstBattleIntro, true}}) {
        BoardFixture f;
        // The fixture has already run its first frame with the tutorial finished, so the case's
        // state is set afterwards.
        f.session.tutorial.isTutorialFinished = c.finished;
        f.session.tutorial.currentStepId = c.step;
        UIHero* card = f.Card(0, Heroes::Tank);
        f.DragTo(*card, f.ScreenOf({1, 0, -3}), f.board().field);
        f.Step();
        // A release moves the hero from one list to the other: one fighting unit, no card and no
        // board entry. A refusal leaves exactly the opposite.
        EXPECT_EQ(f.game().field().UnitList(Team::blue).size(), c.released ? 1u : 0u) << int(c.step);
        EXPECT_EQ(CardsOnBoard(f.board()), c.released ? 0 : 1);
        EXPECT_EQ(f.game().field().FieldUnitList(Team::blue).size(), c.released ? 0u : 1u);
    }
}

TEST(Board, TheTutorialsMergeYieldsTheRangerAndItsReleaseCompletesTheStep) {
    BoardFixture f({{Heroes::Tank, 1}, {Heroes::Ranger, 1}});
    f.session.tutorial.currentStepId = StepId::merge;
    // The deck could also yield a Tank; this flag fixes the result to the Ranger, and the merge
    // clears it. The tutorial itself still counts as finished here, so the flags and the step do
    // the work.
    f.session.tutorial.isMergedHeroReplaced = true;
    std::vector<StepId> completed;
    auto sub = f.session.tutorial.OnStepCompleted.Subscribe([&](StepId s) { completed.push_back(s); });
    UIHero* a = f.Card(0, Heroes::Tank);
    UIHero* b = f.Card(1, Heroes::Tank);
    f.DragTo(*a, b->screenPosition, b->gameObject());
    EXPECT_EQ(b->Kind(), Heroes::Ranger);
    EXPECT_FALSE(f.session.tutorial.isMergedHeroReplaced);

    // The step is set by hand, so the release is tested without playing the steps between. Each
    // action must report its own step once, in this order.
    f.session.tutorial.currentStepId = StepId::castle;
    f.session.tutorial.isHeroShouldBeReleased = true;
    f.DragTo(*b, f.ScreenOf({0, 0, -2}), f.board().field);
    EXPECT_FALSE(f.session.tutorial.isHeroShouldBeReleased);
    EXPECT_EQ(completed, (std::vector<StepId>{StepId::merge, StepId::castle}));
}

TEST(Board, TheTargetArrowPointsAtANearbyRedUnitElseAtTheNearestStructure) {
    struct Case {
        float unitDistance;
        bool atUnit;
    };
    for (Case c : {Case{2.0f, true}, Case{3.9f, true}, Case{4.2f, false}}) {
        BoardFixture f;
        const engine::Vec3 pointer{0, 0, 2};
        // The dummy has speed 0 and stays at this distance from the pointer. The cases bracket the
        // arrow's reach between 3.9 and 4.2.
        Unit* red = f.Dummy(Team::red, {0, 0, 2 + c.unitDistance});
        UIHero* card = f.Card(0, Heroes::Tank);
        card->OnBeginDrag(card->screenPosition);
        card->OnDrag(f.ScreenOf(pointer), f.board().field);
        f.Step();
        ASSERT_TRUE(f.board().overlay.targetArrowShown);
        // From the pointer at (0, 2) the tower is about 8.7 away and the gates 10.5.
        const engine::Vec3 at = f.board().overlay.targetArrowPosition;
        // Without a unit near the pointer the red tower (4.5, 9.5) is nearer than the gates.
        const engine::Vec3 expected = c.atUnit ? red->GetUnitPosition() : engine::Vec3{4.5f, 0, 9.5f};
        EXPECT_NEAR(at.x, expected.x, 1e-3) << c.unitDistance;
        EXPECT_NEAR(at.z, expected.z, 1e-3) << c.unitDistance;
        // Ending the drag over nothing deploys no hero, yet it still has to hide the arrow.
        card->OnEndDrag(f.ScreenOf(pointer), nullptr);
        EXPECT_FALSE(f.board().overlay.targetArrowShown);
    }
}
