// The player's profile: the one record that survives a restart. The declaration order below is
// the order of the keys in the stored JSON text, and enums are stored as their numbers, so stored
// profiles depend on both: add fields at the end, never renumber.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/battle_types.h"
#include "config/tutorial_data.h"
#include "config/village_options.h"
#include "meta/daily/in_game_statistics.h"

namespace qb {

// One-time reward buttons (the social page, the store page...).
enum class ButtonWithRewardType { facebook = 0, rateUs = 1 };

struct BuildingSaveData {
    BuildingType type = BuildingType::House_Level_1;
    Faction faction = Faction::White;
    GridCoords minCoords;
    GridCoords maxCoords;
    int level = 0;
    float remainingSeconds = 0;
    bool operator==(const BuildingSaveData&) const = default;
};

struct HeroesCollectionData {
    Heroes hero = Heroes::Tank;
    int level = 0;
    int cardsAmount = 0;
    bool inDeck = false;
    int slotNumberInDeck = 0;
    bool newFlag = false;
    bool isFound = false;
    bool operator==(const HeroesCollectionData&) const = default;
};

struct SettingsData {
    float soundSliderValue = 0.5f;
    float musicSliderValue = 0.5f;
    bool operator==(const SettingsData&) const = default;
};

struct BuildingForClaim {
    Faction _faction = Faction::White;
    float _remainingSeconds = 0;
    bool operator==(const BuildingForClaim&) const = default;
};

struct DailyParamSavedData {
    InGameStat id = InGameStat::open_game;
    int value = 0;
    bool operator==(const DailyParamSavedData&) const = default;
};

// The daily deals' stored state, as the daily deals write it (meta/daily/daily_deals.h reads and
// writes the records inside): the day's start as a date record and the two offer lists. Kept as
// JSON here so that a record this version cannot read is carried along untouched.
struct DailyDealsSaveData {
    nlohmann::ordered_json TimerStartTime = nlohmann::ordered_json::object();
    nlohmann::ordered_json FreeOffers = nlohmann::ordered_json::array();
    nlohmann::ordered_json Offers = nlohmann::ordered_json::array();
    bool operator==(const DailyDealsSaveData&) const = default;
};

struct Save {
    static constexpr const char* kTypeFullName = "Save";

    bool isNewby = true;
    bool isTutorialCompleted = false;
    StepId currentStepId = StepId::firstBattleIntro;
    int fightCount = 0;
    int loseStreak = 0;
    bool appRated = false;
    int64_t rateUsShowedStamp = 0;
    bool lastGameIsWin = false;
    std::string Name;
    int64_t timestamp = 0;
    int rating = 0;
    // Balances in whole units. Older profiles stored them as floats; those read as the whole
    // number below (see SaveFromJson).
    int64_t currency_hard = 0;
    int64_t currency_soft_core = 0;
    int64_t currency_soft_buildings = 0;
    int64_t seasonPoints = 0;
    int64_t currentSeasonPointsBank = 0;
    float remainingSecondsPointsBank = -1;  // -1: never saved
    int citadelLevel = 1;
    int lastClaimedRating = 0;
    int64_t lastLoginDayDateTimestamp = 0;
    float seasonLevel = 1;
    int lastClaimedLevel = 0;
    int claimedDayNumber = 0;
    int daysLogin = 0;
    std::vector<BuildingSaveData> buildingsData;
    std::vector<ParametersValue> paramsValues;
    std::vector<HeroesCollectionData> heroesCollection;
    SettingsData settingsData;
    BuildingForClaim buildingForClaimData;  // faction 0 with 0 seconds: no pending house
    DailyDealsSaveData DailyDealsData;
    std::vector<ButtonWithRewardType> claimedButtonsRewards;
    std::vector<DailyParamSavedData> dailyParams;
    std::vector<int> claimedDailyTaskRewardIds;
    int predifinedFightIndex = 0;
    std::vector<int> boughtedOffersId;
    // The profile's line of history: every write of the profile raises the counter by one and
    // names the device that made it. A copy whose device and counter another copy has seen is an
    // older state of that copy. Older profiles lack both (0 and empty).
    int64_t saveCounter = 0;
    std::string saveDevice;
    // When the village's houses and the citadel's waiting house were last true as stored: their
    // time away counts from here. The village writes it with them, so a save made while no
    // village runs (during a battle, or before the houses were rebuilt) moves `timestamp` on
    // without eating into the silver the houses earn meanwhile. 0 (an older profile): `timestamp`.
    int64_t buildingsTimestamp = 0;
    // The server time at which the season bank's clock (`remainingSecondsPointsBank`) was
    // stored, so the refills missed while the game was closed count from the server clock
    // alone. 0 in older profiles: `timestamp` stands in.
    int64_t seasonBankTimestamp = 0;
    // Chests the player holds and has not opened yet, oldest first (chest ids). A chest stays
    // here until its contents are granted, in the same write.
    std::vector<int> unopenedLootboxes;
    // The battle that has started and not been written back yet: the id its `fight_end` event
    // will carry. A game killed in the middle of it leaves it here, and the next start counts the
    // battle as lost. Empty: no battle under way.
    std::string battleUnderWay;
    // Events written with the change they belong to (a fight counted), until they are in the
    // analytics queue: {"id","name","params"} each. A start sends whatever is still here; the
    // ids make a second copy harmless.
    nlohmann::ordered_json eventsToQueue = nlohmann::ordered_json::array();
    // Daily counts made while the day was not known (no server time yet): they go to the day
    // the server's time says once it comes, never to the stored day by guess.
    std::vector<DailyParamSavedData> dailyParamsHeld;

    bool operator==(const Save&) const = default;
};

// True when the record holds anything a player earned (fights, rating, heroes, currencies
// beyond a new profile's, tutorial steps).
bool HasProgress(const Save& save);

// The stored text form: keys in declaration order, enums as numbers, every list as an array.
nlohmann::ordered_json SaveToJson(const Save& save);

// Reads a stored record. A key that is absent keeps the field's initial value (an older
// profile). Every value the record cannot take as it is, is listed in `faults` with its key, so
// the caller can log it and keep the original text aside:
// - a value of the wrong kind keeps the initial value ("fightCount: expected a whole number");
// - a balance stored as a real number (older profiles) reads as its whole number: 1238170.0
//   and 1.14e10 exactly, a fraction rounded down and listed;
// - a number outside its type or its sensible range (negative counts or balances, a citadel or
//   season level below 1) is clamped into it;
// - an enum value the game does not know falls back to the initial value, and a list entry
//   with an unknown hero kind, faction or statistic is dropped, as is a second entry of the
//   same hero;
// - a hero entry keeps its hero when another of its fields is mistyped (that field starts from
//   a sound value: level 1 for a found hero);
// - a missing or mistyped `isNewby` on a record with progress reads as false: it is not a new
//   profile.
Save SaveFromJson(const nlohmann::json& json, std::vector<std::string>* faults = nullptr);

// The same through nlohmann's conversions, as the cloud profile registers records.
void to_json(nlohmann::json& j, const Save& save);
void from_json(const nlohmann::json& j, Save& save);

}  // namespace qb
