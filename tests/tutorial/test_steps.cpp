// The authored step list: its running order and flags as the shipped data holds them, and the
// checks that refuse a list with which the tutorial could not end.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/check_data.h"
#include "meta/ui/meta_screens.h"
#include "tutorial_fixture.h"

namespace qb::tuttest {
namespace {

namespace fs = std::filesystem;

// The whole authored list is checked in three passes: first the exact order, then the scene and
// the end flag of each step, then the trigger, pause and restart values of selected steps. Moving,
// adding or removing a step in the shipped data means updating the order here, and the meta list
// too if the step belongs to that scene.
TEST(TutorialSteps, TheShippedListRunsBothGuidedBattlesAndThenFinishes) {
    const auto& steps = test::ShippedTutorialData().steps;
    std::vector<StepId> order;
    for (const auto& s : steps) order.push_back(s.uid);
    // Comparing whole vectors also fixes the length, so an extra, missing or repeated step fails
    // just as a swapped pair does.
    EXPECT_EQ(order, (std::vector<StepId>{StepId::firstBattleIntro,
                                          StepId::buy,
                                          StepId::mana,
                                          StepId::buyAgain,
                                          StepId::merge,
                                          StepId::mergeResult,
                                          StepId::mergeResultDescr,
                                          StepId::castle,
                                          StepId::fight,
                                          StepId::collection,
                                          StepId::getReward,
                                          StepId::lootboxClaimed,
                                          StepId::newCard,
                                          StepId::replaceCardButton,
                                          StepId::replaceCard,
                                          StepId::afterReplace,
                                          StepId::goToFightTab,
                                          StepId::getRewardOnRoad,
                                          StepId::goToBattle,
                                          StepId::towers,
                                          StepId::towersUpgradeButton,
                                          StepId::towersUpgrade,
                                          StepId::secondFight,
                                          StepId::townTab,
                                          StepId::townIntro,
                                          StepId::aboutTown,
                                          StepId::citadel,
                                          StepId::buyHouse,
                                          StepId::waitForBuilding,
                                          StepId::takeHouse,
                                          StepId::resultBuilding,
                                          StepId::finishToFight,
                                          StepId::finish}));
    // Only `finish` ends the tutorial; the steps between the battles, the village's and `finish`
    // belong to the meta scene.
    const std::vector<StepId> meta = {
        StepId::collection,        StepId::getReward,      StepId::lootboxClaimed, StepId::newCard,
        StepId::replaceCardButton, StepId::replaceCard,    StepId::afterReplace,   StepId::goToFightTab,
        StepId::getRewardOnRoad,   StepId::goToBattle,     StepId::townTab,        StepId::townIntro,
        StepId::aboutTown,         StepId::citadel,        StepId::buyHouse,       StepId::waitForBuilding,
        StepId::takeHouse,         StepId::resultBuilding, StepId::finishToFight,  StepId::finish};
    // Both flags are compared for equality, so a step fails when a flag is wrongly set as well as
    // when it is wrongly missing. A step absent from the meta list is expected to be Core; those
    // are the 13 steps BattleTutorial::Register marks in the battle scene.
    for (const auto& s : steps) {
        const bool inMeta = std::find(meta.begin(), meta.end(), s.uid) != meta.end();
        EXPECT_EQ(s.isLastStep, s.uid == StepId::finish) << StepName(s.uid);
        EXPECT_EQ(s.stepSceneId, inMeta ? StepScene::Meta : StepScene::Core) << StepName(s.uid);
    }

    // Which steps a button ends, which a tap, which pause, and where a restart resumes.
    struct Row {
        StepId id;
        // A row may have neither a button nor a tap. For instance, merge and mergeResultDescr are
        // completed by TutorialBattleGuide::OnMerged and OnReleased, from what the player does on
        // the board.
        bool button;
        GuideTap tap;
        bool paused;
        // The step a restart goes back to, so one that needs earlier steps replayed names an
        // earlier one: buy resumes at firstBattleIntro and secondFight at towers. In this table
        // only afterReplace points forward, to goToFightTab.
        StepId resume;
    };
    // The table covers 19 of the 33 steps. The others, such as mana, castle and the village steps,
    // have only their order, scene and end flag checked in this test.
    const Row rows[] = {
        {StepId::firstBattleIntro, false, GuideTap::continueStep, true, StepId::firstBattleIntro},
        {StepId::buy, true, GuideTap::none, true, StepId::firstBattleIntro},
        {StepId::merge, false, GuideTap::none, true, StepId::firstBattleIntro},
        {StepId::mergeResultDescr, false, GuideTap::none, true, StepId::firstBattleIntro},
        {StepId::fight, false, GuideTap::dismiss, true, StepId::firstBattleIntro},
        {StepId::towers, false, GuideTap::continueStep, true, StepId::towers},
        {StepId::towersUpgradeButton, true, GuideTap::none, true, StepId::towers},
        {StepId::secondFight, false, GuideTap::none, false, StepId::towers},
        {StepId::collection, true, GuideTap::none, false, StepId::collection},
        {StepId::getReward, true, GuideTap::none, true, StepId::collection},
        {StepId::lootboxClaimed, false, GuideTap::none, false, StepId::collection},
        {StepId::newCard, true, GuideTap::none, false, StepId::collection},
        {StepId::replaceCardButton, true, GuideTap::none, false, StepId::collection},
        {StepId::replaceCard, true, GuideTap::none, false, StepId::collection},
        {StepId::afterReplace, false, GuideTap::continueStep, false, StepId::goToFightTab},
        {StepId::goToFightTab, true, GuideTap::none, false, StepId::goToFightTab},
        {StepId::getRewardOnRoad, true, GuideTap::none, true, StepId::getRewardOnRoad},
        {StepId::goToBattle, true, GuideTap::none, false, StepId::goToBattle},
        {StepId::finish, true, GuideTap::none, false, StepId::finish},
    };
    for (const Row& r : rows) {
        auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.uid == r.id; });
        // A fatal check, because the lines below dereference the iterator. A missing step
        // therefore ends the test here, and the remaining rows are not tried.
        ASSERT_NE(it, steps.end()) << StepName(r.id);
        EXPECT_EQ(it->isButtonTrigger, r.button) << StepName(r.id);
        EXPECT_EQ(it->tap, r.tap) << StepName(r.id);
        EXPECT_EQ(it->paused, r.paused) << StepName(r.id);
        EXPECT_EQ(it->startFromStepIfCrashed, r.resume) << StepName(r.id);
        // A shown guide always has something to say.
        if (it->character) {
            EXPECT_FALSE(it->text.empty()) << StepName(r.id);
        }
    }
}

TEST(TutorialSteps, TheGuideCallsTheRatingWhatTheScreensCallIt) {
    // The screens show "Rating"; the road keeps its name, but nothing else is counted in trophies.
    for (const auto& step : test::ShippedTutorialData().steps) {
        // The search runs on a lower-case copy so that "Trophy" is found as well, while step.text
        // stays as authored for the failure message.
        std::string text = step.text;
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // The stem "troph" matches both "trophy" and "trophies", and the 11 characters from there
        // must spell "trophy road". "trophies" fails at its sixth letter, and a "trophy" at the
        // very end of the text fails because the compared piece is too short. Restarting at at + 1
        // reaches later matches in the same text.
        for (size_t at = text.find("troph"); at != std::string::npos; at = text.find("troph", at + 1))
            EXPECT_EQ(text.compare(at, 11, "trophy road"), 0) << step.text;
    }
}

TEST(TutorialSteps, ListsThatCouldNotEndAreRefusedWithTheirKey) {
    // A valid step that is not the last. It resumes at itself, so it brings no reference to a step
    // outside the list.
    const std::string one =
        R"({"uid": "fight", "text": "go", "stepSceneId": "Core", "startFromStepIfCrashed": "fight"})";
    // A valid closing step, added to most of the faulty lists so that a missing end is not what
    // gets them refused.
    const std::string last =
        R"({"uid": "finish", "text": "bye", "isLastStep": true, "stepSceneId": "Meta", "startFromStepIfCrashed": "finish"})";
    struct Case {
        std::string steps;
        // The text expected right after the file name and ": " in the report. It is matched as a
        // substring, so it may stop early, as "is not one of" does before the long list of step
        // names.
        std::string fault;
    };
    // The index in each message is that of the offending entry: with "fight" listed twice the
    // second copy, steps[1], is blamed, and with the closing step placed first it is steps[0]. The
    // misspelt "fihgt" resumes at "finish", so its only fault is its own name, while "towers" is a
    // real step that is merely absent from its list.
    const Case cases[] = {
        {"[]", "steps: the tutorial needs at least one step"},
        {"[" + one + "," + one + "," + last + "]", "steps[1].uid: 'fight' is listed twice"},
        {"[" + one + "]", "steps[0]: the last step must have \"isLastStep\": true"},
        {"[" + last + "," + one + "]", "steps[0]: only the last step may have \"isLastStep\""},
        {R"([{"uid": "fight", "text": "", "stepSceneId": "Core", "startFromStepIfCrashed": "towers"},)" +
             last + "]",
         "steps[0].startFromStepIfCrashed: 'towers' is not in the list"},
        {R"([{"uid": "fight", "text": "x", "stepSceneId": "Core", "startFromStepIfCrashed": "fight", "tap": "continue"},)" +
             last + "]",
         "steps[0]: a tap on the guide needs a guide"},
        {R"([{"uid": "fihgt", "text": "x", "stepSceneId": "Core", "startFromStepIfCrashed": "finish"},)" +
             last + "]",
         "steps[0].uid: 'fihgt' is not one of"},
        {R"([{"uid": "fight", "text": "x", "stepSceneId": "Meta", "metaScreenTab": "Vilage", "startFromStepIfCrashed": "fight"},)" +
             last + "]",
         "steps[0].metaScreenTab: 'Vilage' is not one of Shop, Cards, Fight, Village, Leaderboard"},
        {R"([{"uid": "fight", "text": "", "character": "LeftTop", "stepSceneId": "Core", "startFromStepIfCrashed": "fight"},)" +
             last + "]",
         "steps[0].text: a step that shows the guide needs a text"},
    };
    for (const Case& c : cases) {
        // A new collector for each case keeps one list's errors from satisfying the next case's
        // search.
        DataErrors errors;
        auto steps = ReadTutorialSteps(R"({"steps": )" + c.steps + "}", "Tutorial/Steps.json", errors,
                                       kMetaScreenNames);
        EXPECT_FALSE(steps) << c.fault;
        std::string all;
        for (const auto& e : errors.all()) all += e.ToString() + "\n";
        // All reported errors are joined and searched, so the reader may report further faults
        // besides the expected one.
        EXPECT_NE(all.find("Tutorial/Steps.json: " + c.fault), std::string::npos) << c.fault << "\ngot:\n"
                                                                                  << all;
    }
    // The same list without the faults reads.
    DataErrors errors;
    // This shows that the refusals above come from the faults and not from the two building
    // blocks. It also shows that the reader accepts a list of just two steps; the full order is a
    // matter for the shipped data.
    EXPECT_TRUE(ReadTutorialSteps(R"({"steps": [)" + one + "," + last + "]}", "Tutorial/Steps.json", errors,
                                  kMetaScreenNames));
}

// The checker runs twice on a scratch copy, first untouched and then with one broken file, so the
// second result can be put down to that file and the source data is never written to.
TEST(TutorialSteps, CheckDataReadsTheTutorialRecords) {
    const fs::path src = fs::path(QB_TEST_SOURCE_DIR) / "data";
    const fs::path copy = fs::path(QB_TEST_BINARY_DIR) / "tutorial_check_data";
    // Clears what an interrupted run may have left. fs::copy without an overwrite option fails on
    // files that already exist, while remove_all accepts a missing directory.
    fs::remove_all(copy);
    fs::copy(src, copy, fs::copy_options::recursive);
    std::ostringstream ok;
    EXPECT_EQ(RunCheckData(copy, ok, kMetaScreenNames), 0) << ok.str();

    // The hints table must rise by fight count.
    {
        // The temporary stream truncates the copied file and closes at the end of this statement,
        // so the text is on disk before the checker reads it. The limits go 2 then 1, which makes
        // the second entry, byFightCount[1], the one reported.
        std::ofstream(copy / "Tutorial" / "BuyAndDropHints.json") << R"({
          "byFightCount": [
            {"maxFightCount": 2, "manaSize": 100, "timeToBuy": 10, "timeToDrop": 12, "timeEnd": 30},
            {"maxFightCount": 1, "manaSize": 150, "timeToBuy": 10, "timeToDrop": 13, "timeEnd": 30}
          ],
          "otherwise": {"manaSize": 250, "timeToBuy": 50, "timeToDrop": 60, "timeEnd": 60},
          "lastHintedFightCount": 4, "waitGrowth": 1.2, "maxCardsForBuyHint": 5, "heroLeadToStop": 2
        })";
    }
    std::ostringstream bad;
    EXPECT_EQ(RunCheckData(copy, bad, kMetaScreenNames), 1);
    EXPECT_NE(bad.str().find(
                  "Tutorial/BuyAndDropHints.json: byFightCount[1].maxFightCount: fight counts must rise"),
              std::string::npos)
        << bad.str();
    // Failed EXPECT checks do not leave the test, so the copy is removed after them too.
    fs::remove_all(copy);
}

TEST(TutorialSteps, TheHintTableIsChosenByFightCount) {
    const TutorialHintsOptions& h = test::ShippedTutorialData().hints;
    struct Case {
        // The values below are given by position, so the order of these fields must match the
        // order in the table.
        int fightCount, manaSize;
        float timeToBuy, timeToDrop, timeEnd;
    };
    // The counts sit on the edges of the ranges: 0 and 1 have settings of their own, 2 and 4 share
    // the 200 mana ones, and 5 is the first to get 250. 40 shows that high counts still find
    // settings. Whether hints are wanted at a given count is a separate question, which
    // BattleTutorial::FreePlay answers with lastHintedFightCount.
    for (Case c : {Case{0, 100, 10, 12, 30}, Case{1, 150, 10, 13, 30}, Case{2, 200, 15, 25, 60},
                   Case{4, 200, 15, 25, 60}, Case{5, 250, 50, 60, 60}, Case{40, 250, 50, 60, 60}}) {
        const HintSettings& s = h.For(c.fightCount);
        EXPECT_EQ(s.manaSize, c.manaSize) << c.fightCount;
        EXPECT_FLOAT_EQ(s.timeToBuy, c.timeToBuy) << c.fightCount;
        EXPECT_FLOAT_EQ(s.timeToDrop, c.timeToDrop) << c.fightCount;
        EXPECT_FLOAT_EQ(s.timeEnd, c.timeEnd) << c.fightCount;
    }
}

}  // namespace
}  // namespace qb::tuttest
