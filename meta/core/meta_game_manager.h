// The meta controller: loads the profile into the meta managers in a fixed order, creates a new
// profile on first start (straight into the first battle), saves the profile every second while
// the meta scene runs, owns the citadel level and the meta battle parameters, counts fights, and
// keeps the deck (`heroesForCore`) and the parameters the next battle takes over.
//
// One controller lives for the whole game (the session's) and runs again at every meta scene
// start. A battle never reads it: `MatchSetupFor` (`match_outcome.h`) hands the battle the
// profile's side of a match, and the result comes back through the session's match host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/battle_types.h"
#include "config/meta_options.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "meta/core/player_name.h"
#include "meta/core/save.h"

namespace qb {

namespace analytics {
class Analytics;
}
class CommonData;
class DailyFeatures;
class PopupSystem;
class HeroCollectionManager;
class RatingManager;
class ResourcesManager;
class SaveManager;
class SceneController;
class SeasonManager;
class ShopManager;
struct ChestData;
class TimeSource;
class TutorialManager;
class InGameStatistics;

// The village as the save needs it. Until the village exists there is none, and the stored
// houses are kept as they are.
class IVillage {
public:
    virtual ~IVillage() = default;
    // False until the houses were rebuilt from the profile; a save before that must not
    // replace the stored houses with an empty board.
    virtual bool Rebuilt() const = 0;
    virtual std::vector<BuildingSaveData> Houses() const = 0;
    virtual BuildingForClaim WaitingHouse() const = 0;
    // `since`: when the stored houses were last true (their time away counts from there).
    virtual void StartRebuild(const std::vector<BuildingSaveData>& houses, const BuildingForClaim& waiting,
                              int64_t since) = 0;
    virtual void SetBoughtHouse(Faction faction) = 0;
    // False while the citadel cannot take a purchase (one house at a time; not before the
    // village stands).
    virtual bool CanBuyHouse() const { return true; }
    // The time up to which the houses have earned, as their stored timestamp: `now`, or, while
    // the time away waits for the server's clock, the stored time moved on by what was played.
    virtual int64_t PaidUntil(int64_t now) const { return now; }
};

class MetaGameManager {
public:
    // Tuning.
    MetaGameOptions metaGameOptions;
    MetaSceneOptions sceneOptions;
    ConfigAsset config;

    // Wiring (the session sets these).
    RatingManager* ratingManager = nullptr;
    SeasonManager* seasonManager = nullptr;
    DailyFeatures* daily = nullptr;  // login track, daily tasks and deals, the season bank's clock
    HeroCollectionManager* heroCollectionManager = nullptr;
    ResourcesManager* resources = nullptr;
    SaveManager* saveManager = nullptr;
    TutorialManager* tutorial = nullptr;
    InGameStatistics* statistics = nullptr;
    CommonData* common = nullptr;  // the scene record and the predefined fights' index
    PopupSystem* popups = nullptr;
    analytics::Analytics* analytics = nullptr;  // the purchases' events
    const TimeSource* time = nullptr;
    engine::Random* random = nullptr;
    SceneController* sceneController = nullptr;  // the running meta scene's
    IVillage* board = nullptr;
    ShopManager* shop = nullptr;           // built at every meta load
    const ChestData* chestData = nullptr;  // the shop's catalogue, slots and offers

    // The server's Unix time as last fetched; 0 until the first fetch.
    int64_t currentServerTimestamp = 0;

    // Own state.
    int64_t lastSavedTimestamp = 0;
    int citadelLevel = 1;
    int fightCount = 0;
    int loseStreak = 0;
    bool lastGameIsWin = false;
    std::vector<ParametersValue> paramsValues = DefaultParams();
    std::vector<HeroesInfoForCore> heroesForCore;
    bool appRated = false;
    int64_t rateUsShowedStamp = 0;

    // What the meta screens show once they exist, recorded meanwhile.
    int rateUsPromptShown = 0;
    // A new profile goes into its first battle at once; off when the game is opened on a meta
    // screen to look at it (`play --open`).
    bool newProfileStartsInBattle = true;
    bool paused = false;
    // The last battle ended without a result (the game was killed in it) and was counted as a
    // loss at this start: the fight screen says so until the next battle starts.
    bool lastBattleCountedAsLoss = false;
    static constexpr const char* kBattleCountedAsLoss = "Your last battle was counted as a loss";
    // FIGHT was pressed while the stored day may have ended: the battle starts once the server's
    // time says which day it is.
    bool fightWaitsForDay = false;
    static constexpr const char* kCheckingTheDay = "Checking the day\xe2\x80\xa6";
    // Called once the profile is in the managers, before the meta start's first save: what a
    // killed run left unfinished is settled here.
    std::function<void()> afterProfileLoad;

    void FightCompleted() { ++fightCount; }
    void AddLoseStreak() { ++loseStreak; }
    void ResetLoseStreak() { loseStreak = 0; }
    void ChangeParameterValue(Params type, float value);
    void LoadParameters(const std::vector<ParametersValue>& loadedValues);
    void LoadCitadelLevel(int level) { citadelLevel = level; }
    int GetMaxBuildingsLevel() const { return sceneOptions.defaultBuildingsLevel + citadelLevel - 1; }
    void AddParameterByBuilding(Faction faction);
    void BuyHouse(Faction faction);
    void UpgradeCitadel();
    void RateUsResult(bool isAccepted);
    bool IsResultCooldowned() const;
    void InitializationName();

    // Copies the live state into the profile and writes it; false when the write failed (the
    // player is told once, and again after a save that worked). Before the profile has been
    // loaded into the managers it only counts the request: the live state is not the player's
    // yet. When the profile was replaced since (the cloud's copy was taken at a sign-in), the
    // managers load the new one instead of writing theirs over it. `force` writes even when
    // nothing changed (the last save at exit).
    bool SaveData(bool force = false);
    static constexpr const char* kSaveFailedTitle = "Progress not saved";
    static constexpr const char* kProgressTitle = "Your progress";
    int saveRequests = 0;
    bool profileLoaded() const { return profileLoaded_; }

    // The meta scene's start: the load, then the save every second, then the rate prompt. The
    // routine belongs to the scene's controller object and ends with the scene.
    engine::Routine Start();
    // True once the start's load has run in this meta scene.
    bool loadFinished = false;

    static std::vector<ParametersValue> DefaultParams();

private:
    void ResetOwnState();
    void LoadData();
    void CreateNewProfile();
    void LoadExistingProfile();
    bool ShouldShowRatePrompt() const;
    void ShowNotices();
    bool profileLoaded_ = false;
    const Save* loadedSave_ = nullptr;  // the record the managers were loaded from
    bool saveFailedShown_ = false;
};

}  // namespace qb
