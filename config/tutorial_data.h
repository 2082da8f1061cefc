// The tutorial's authored records: the guided steps in running order, with the guide's texts and
// what each step shows, and the table of the buy and release hints of a new player's first
// battles. Loaded and checked like every other record, so a designer's slip names its file and key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/battle_types.h"
#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// The tutorial steps. The numbers are stored in the profile and sent with analytics; the order
// steps run in is the authored list's.
enum class StepId {
    firstBattleIntro = 0,
    buy = 1,
    mana = 2,
    buyAgain = 3,
    merge = 4,
    mergeResult = 5,
    mergeResultDescr = 6,
    castle = 7,
    fight = 8,
    collection = 9,
    getReward = 10,
    newCard = 11,
    replaceCardButton = 12,
    replaceCard = 13,
    afterReplace = 14,
    goToFightTab = 15,
    lootboxClaimed = 16,
    goToBattle = 17,
    towers = 18,
    towersUpgradeButton = 19,
    towersUpgrade = 20,
    secondFight = 21,
    townTab = 22,
    aboutTown = 23,
    citadel = 24,
    buyHouse = 25,
    takeHouse = 26,
    resultBuilding = 27,
    finish = 28,
    townIntro = 29,
    waitForBuilding = 30,
    finishToFight = 31,
    getRewardOnRoad = 32,
};

// Where the guide stands.
enum class Pos { LeftTop = 0, RightTop = 1, LeftDown = 2, RightDown = 3 };
// What a tap on the guide does: ends the step, only sends the guide away (the step waits for a
// game event), or nothing (the guide is not shown or waits for a button).
enum class GuideTap { none, continueStep, dismiss };
enum class FingerState { none, press, slide };
// The scene a step belongs to, numbered as the scene ids of the game.
enum class StepScene { Meta = 0, Core = 1, FirstLoading = 2, NaScene = 3 };

#define QB_TUTORIAL_ENUM_NAMES(E, ...)                                 \
    template <>                                                        \
    struct EnumNames<E> {                                              \
        static constexpr std::string_view names[] = {__VA_ARGS__};     \
        static constexpr int count = sizeof(names) / sizeof(names[0]); \
    };

QB_TUTORIAL_ENUM_NAMES(StepId, "firstBattleIntro", "buy", "mana", "buyAgain", "merge", "mergeResult",
                       "mergeResultDescr", "castle", "fight", "collection", "getReward", "newCard",
                       "replaceCardButton", "replaceCard", "afterReplace", "goToFightTab", "lootboxClaimed",
                       "goToBattle", "towers", "towersUpgradeButton", "towersUpgrade", "secondFight",
                       "townTab", "aboutTown", "citadel", "buyHouse", "takeHouse", "resultBuilding", "finish",
                       "townIntro", "waitForBuilding", "finishToFight", "getRewardOnRoad")
QB_TUTORIAL_ENUM_NAMES(Pos, "LeftTop", "RightTop", "LeftDown", "RightDown")
QB_TUTORIAL_ENUM_NAMES(GuideTap, "none", "continue", "dismiss")
QB_TUTORIAL_ENUM_NAMES(FingerState, "none", "press", "slide")
QB_TUTORIAL_ENUM_NAMES(StepScene, "Meta", "Core", "FirstLoading", "NaScene")
#undef QB_TUTORIAL_ENUM_NAMES

// Every step the game knows, in the order the full guided tour would run them. A profile stored
// at a step the authored list leaves out resumes at the next listed step of this order.
inline constexpr StepId kStepRunningOrder[] = {
    StepId::firstBattleIntro,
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
    StepId::newCard,
    StepId::replaceCardButton,
    StepId::replaceCard,
    StepId::afterReplace,
    StepId::goToFightTab,
    StepId::getRewardOnRoad,
    StepId::lootboxClaimed,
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
    StepId::finish,
};

// One authored step.
struct TutorialStepRecord {
    StepId uid = StepId::firstBattleIntro;
    std::string text;
    bool isLastStep = false;
    bool isStartedAfterPrevious = false;
    bool isButtonTrigger = false;
    StepScene stepSceneId = StepScene::Core;
    // The meta screen it belongs to, by its name (the meta screens are the meta game's,
    // meta/ui/meta_screens.h; the reader is given their names).
    std::string metaScreenTab = "Fight";
    StepId startFromStepIfCrashed = StepId::firstBattleIntro;
    // What the step shows. No character: no guide at all.
    std::optional<Pos> character;
    GuideTap tap = GuideTap::none;
    bool paused = false;
    bool allButtonsOff = false;
    FingerState finger = FingerState::none;
};

// The hint settings of battles up to a fight count.
struct HintSettings {
    int maxFightCount = 0;  // this row holds for fight counts up to here (after the previous row's)
    int manaSize = 0;       // the buy hint needs more mana than this
    float timeToBuy = 0;    // seconds after the last buy before the buy hint
    float timeToDrop = 0;   // seconds with cards held and none released before the release hint
    float timeEnd = 0;      // no hints in the last seconds of a match
};

struct TutorialHintsOptions {
    std::vector<HintSettings> byFightCount;  // rising maxFightCount
    HintSettings otherwise;                  // fight counts above the last row
    int lastHintedFightCount = 4;            // after the tutorial, hints run up to this fight count
    float waitGrowth = 1.2f;                 // each answered hint makes the next wait this much longer
    int maxCardsForBuyHint = 5;              // no buy hint with more cards than this on the board
    int heroLeadToStop = 2;                  // no hints while the player leads by more heroes than this
    // The settings for a battle started at `fightCount`.
    const HintSettings& For(int fightCount) const;
};

struct TutorialData {
    std::vector<TutorialStepRecord> steps;  // running order, the last one finishes the tutorial
    TutorialHintsOptions hints;
};

inline constexpr const char* kTutorialStepsPath = "Tutorial/Steps";
inline constexpr const char* kTutorialHintsPath = "Tutorial/BuyAndDropHints";

std::vector<std::string> TutorialDataFiles();
// Loads and checks both records; nullopt with every fault in `errors`. A step's screen must be one
// of `metaScreens`, by name.
std::optional<TutorialData> LoadTutorialData(const engine::AssetProvider& assets, DataErrors& errors,
                                             std::span<const std::string_view> metaScreens);
// The step list alone from JSON text already read (tests and tools); `file` names it in errors.
std::optional<std::vector<TutorialStepRecord>> ReadTutorialSteps(
    const std::string& text, const std::string& file, DataErrors& errors,
    std::span<const std::string_view> metaScreens);

}  // namespace qb
