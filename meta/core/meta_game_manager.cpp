/*
 * Moves the player's progress between the save record and the managers that hold it in play, and
 * sells houses and citadel levels. Start resets the controller, waits for the load, fills the
 * managers from the record, then calls SaveData about once a second, which copies the live values
 * back and asks for a write. Two fields guard that copy: profileLoaded_ holds it back until a
 * record is in the managers, and loadedSave_ tells when the save manager has since swapped in
 * another record, which is then loaded instead of overwritten.
 */
#include "meta/core/meta_game_manager.h"

#include <cmath>
#include <cstdio>

#include "analytics/analytics.h"
#include "engine/log.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/common_data.h"
#include "meta/core/save_manager.h"
#include "meta/core/scene_controller.h"
#include "meta/core/time_source.h"
#include "meta/daily/daily_features.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/daily/season_manager.h"
#include "meta/rating/rating_manager.h"
#include "meta/resources/resources_manager.h"
#include "meta/shop/shop_manager.h"
#include "meta/ui/popup_system.h"
#include "meta/village/factions.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {
// The rate prompt shows again only this long after it last showed.
constexpr int64_t kRatePromptCooldownSeconds = 14400;
}  // namespace

// One zero entry for each Params value, in enum order. LoadParameters compares entries index by
// index, so this order matters to stored lists too.
std::vector<ParametersValue> MetaGameManager::DefaultParams() {
    std::vector<ParametersValue> out;
    for (int i = 0; i < EnumNames<Params>::count; ++i) out.push_back({Params(i), 0});
    return out;
}

// Adds to the value instead of setting it: 3 changed by 2 becomes 5. A caller that runs twice for
// one event therefore counts it twice.
void MetaGameManager::ChangeParameterValue(Params type, float value) {
    for (size_t i = 0; i < paramsValues.size() && i < size_t(EnumNames<Params>::count); ++i)
        if (paramsValues[i].type == type) paramsValues[i].value += value;
}

// A stored value is taken only where the same index holds the same type; otherwise the current
// value stays. Reordering the parameters thus makes old saves lose values, while entries added at
// the end keep their starting value.
void MetaGameManager::LoadParameters(const std::vector<ParametersValue>& loadedValues) {
    for (size_t i = 0; i < loadedValues.size() && i < paramsValues.size(); ++i)
        if (paramsValues[i].type == loadedValues[i].type) paramsValues[i].value = loadedValues[i].value;
}

void MetaGameManager::AddParameterByBuilding(Faction faction) {
    Params p = GetParameterByFactionType(metaGameOptions, faction);
    ChangeParameterValue(p, GetParametersDeltaByType(metaGameOptions, p));
}

void MetaGameManager::BuyHouse(Faction faction) {
    if (!resources) return;
    // One house at a time: a second purchase would pay for a house the citadel cannot hold.
    if (board && !board->CanBuyHouse()) return;
    // The price is the same for every faction and does not grow with the number of houses.
    const int64_t cost = metaGameOptions.baseBuildingCost;
    // A balance equal to the cost is enough. This check comes before any change, so a refused
    // purchase costs nothing and sends no event.
    if (resources->Get(CurrencyType::currency_soft_core) < cost) {
        ShowPopup(popups, "You're out of gold. You can buy some gold in the Shop!", "Not enough gold!",
                  PopupButton::GoldShop);
        return;
    }
    std::string factionName(EnumName(faction));
    resources->AddCurrency(CurrencyType::currency_soft_core, -cost, "buy_House_" + factionName);
    if (board)
        board->SetBoughtHouse(faction);
    else
        engine::log::Info("House of " + factionName + " bought; it waits for the village");
    analytics::AnalyticsEvent e{"buildings", {}};
    e.parameters["type"] = "buy_house";
    e.parameters["faction"] = factionName;
    e.parameters["level_from"] = 0;
    e.parameters["level_to"] = 1;
    if (analytics) analytics->Send(std::move(e));
}

void MetaGameManager::UpgradeCitadel() {
    if (!resources) return;
    // The interface offers no upgrade at the highest level; refusing here as well keeps the
    // price and flag look-ups inside their lists whoever calls.
    if (citadelLevel >= sceneOptions.maxCitadelLevel) return;
    // Levels count from 1 and the price list from 0: going from level 1 to 2 costs entry 0. A
    // level of 0 would wrap to a huge index and be turned away by the size check below.
    size_t priceIndex = size_t(citadelLevel - 1);
    if (priceIndex >= metaGameOptions.citadelPricesByLevel.size()) return;
    const int64_t price = metaGameOptions.citadelPricesByLevel[priceIndex];
    if (resources->Get(CurrencyType::currency_soft_buildings) < price) {
        ShowPopup(popups, "You're out of silver. You can buy some silver in the Shop!", "Not enough silver!",
                  PopupButton::SilverShop);
        return;
    }
    // Payment comes after the last check that can refuse, so silver is never taken without the
    // level going up.
    resources->AddCurrency(CurrencyType::currency_soft_buildings, -price, "upgrade_Citadel");
    citadelLevel += 1;
    // Read after the increment, so the flag belongs to the level just reached: arriving at level 2
    // looks at entry 1. A list too short for the level means no merge bonus.
    size_t flag = size_t(citadelLevel - 1);
    if (flag < metaGameOptions.mergeUpgradeLevels.size() && metaGameOptions.mergeUpgradeLevels[flag])
        ChangeParameterValue(Params::MaxMergeLevel,
                             GetParametersDeltaByType(metaGameOptions, Params::MaxMergeLevel));
    // Unlike the merge level, which needs its flag, the damage bonus comes with every upgrade.
    ChangeParameterValue(Params::AllDmg, GetParametersDeltaByType(metaGameOptions, Params::AllDmg));
    analytics::AnalyticsEvent e{"upgrade", {}};
    e.parameters["type"] = "citadel";
    // The level has already been raised here, so the old one is one less.
    e.parameters["level_from"] = citadelLevel - 1;
    e.parameters["level_to"] = citadelLevel;
    if (analytics) analytics->Send(std::move(e));
}

// A refusal leaves appRated false, so the prompt may come back after the cooldown; acceptance
// stops it for good. Saved at once instead of at the next tick.
void MetaGameManager::RateUsResult(bool isAccepted) {
    appRated = isAccepted;
    SaveData();
}

// With no server time yet the cooldown counts as over. The comparison is strict: shown at 1000,
// the prompt is still held back at 15400 and free from 15401.
bool MetaGameManager::IsResultCooldowned() const {
    int64_t shown = saveManager ? saveManager->save->rateUsShowedStamp : rateUsShowedStamp;
    return currentServerTimestamp == 0 || currentServerTimestamp - shown > kRatePromptCooldownSeconds;
}

// LoadData calls this before it tells new profiles from existing ones, so an existing profile
// without a name gets one too.
void MetaGameManager::InitializationName() {
    if (saveManager) NameNewPlayer(*saveManager->save, config, random);
}

void MetaGameManager::ResetOwnState() {
    // A meta scene starts with a controller as newly built; the profile's values come next.
    lastSavedTimestamp = 0;
    citadelLevel = 1;
    fightCount = 0;
    loseStreak = 0;
    lastGameIsWin = false;
    // CreateNewProfile adds to these values and LoadParameters only fills entries already present,
    // so the list must be in place before either runs.
    paramsValues = sceneOptions.paramsValues.empty() ? DefaultParams() : sceneOptions.paramsValues;
    appRated = false;
    rateUsShowedStamp = 0;
    profileLoaded_ = false;
    loadFinished = false;
}

void MetaGameManager::ShowNotices() {
    if (!saveManager) return;
    for (const auto& notice : saveManager->notices)
        ShowPopup(popups, notice, kProgressTitle, PopupButton::None);
    // SaveData comes here every second; without the clearing each notice would pop up again each
    // time.
    saveManager->notices.clear();
}

bool MetaGameManager::SaveData(bool force) {
    ++saveRequests;
    if (!profileLoaded_ || !saveManager) return false;
    ShowNotices();
    // Compares the record's address, not its contents. LoadExistingProfile updates loadedSave_ and
    // then calls SaveData itself, so that inner call passes this check and does the write.
    if (saveManager->save.get() != loadedSave_) {
        engine::log::Info("The profile in use was replaced; loading it into the game");
        LoadExistingProfile();
        return !saveManager->lastSaveFailed();
    }
    Save& s = *saveManager->save;
    int64_t now = time ? time->Now() : 0;
    lastSavedTimestamp = now;
    s.timestamp = now;
    if (resources) {
        s.currency_hard = resources->Get(CurrencyType::currency_hard);
        s.currency_soft_core = resources->Get(CurrencyType::currency_soft_core);
        s.currency_soft_buildings = resources->Get(CurrencyType::currency_soft_buildings);
        s.seasonPoints = resources->Get(CurrencyType::seasonPoints);
        s.claimedButtonsRewards = resources->claimedButtonsRewards;
        s.unopenedLootboxes = resources->lootboxesManager.unopened;
    }
    // With daily present it stores its own part of the record; the season fields are copied
    // directly only without it.
    if (daily) {
        daily->Store(s);
    } else if (seasonManager) {
        s.currentSeasonPointsBank = seasonManager->seasonPointsBank;
        // The record holds the time left, not the time passed: with an updateTime of 3600 and 600
        // passed, 3000 is stored.
        s.remainingSecondsPointsBank = seasonManager->seasonOptions.updateTime - seasonManager->currentTime;
        s.seasonLevel = float(seasonManager->currentLevel);
        s.lastClaimedLevel = seasonManager->lastClaimedLevel;
    }
    s.citadelLevel = citadelLevel;
    // Until the village has rebuilt the stored houses, the board is not the player's village:
    // the stored houses stay as they are.
    if (board && board->Rebuilt()) {
        s.buildingsData = board->Houses();
        s.buildingForClaimData = board->WaitingHouse();
        s.buildingsTimestamp = board->PaidUntil(now);
    }
    s.fightCount = fightCount;
    s.loseStreak = loseStreak;
    s.appRated = appRated;
    s.rateUsShowedStamp = rateUsShowedStamp;
    s.lastGameIsWin = lastGameIsWin;
    // The daily login's three fields join here with the daily login.
    s.paramsValues = paramsValues;
    if (heroCollectionManager) s.heroesCollection = heroCollectionManager->heroesList;
    if (tutorial) {
        s.isTutorialCompleted = tutorial->isTutorialFinished;
        s.currentStepId = tutorial->currentStepId;
    }
    if (statistics) {
        // The list is rebuilt from the live map; without the clearing it would grow by a full copy
        // at every save.
        s.dailyParams.clear();
        for (const auto& [id, value] : statistics->dailyParams) s.dailyParams.push_back({id, value});
    }
    // The daily tasks' claimed ids join here with them.
    if (shop) s.boughtedOffersId = shop->boughtedOffersId;
    if (ratingManager) {
        s.rating = ratingManager->Rating;
        s.lastClaimedRating = ratingManager->lastClaimedRaiting;
    }
    if (common) s.predifinedFightIndex = common->predifinedFightIndex;
    bool ok = saveManager->SaveData(force);
    // The flag keeps a lasting failure to one popup although saving is retried every second, and
    // lets the recovery message appear only after a failure was shown.
    if (!ok && !saveFailedShown_) {
        saveFailedShown_ = true;
        ShowPopup(popups,
                  "Your progress could not be saved (" + saveManager->lastSaveError() +
                      "). The game keeps it and tries again every second; free some disk space or check "
                      "the profile folder's permissions.",
                  kSaveFailedTitle, PopupButton::None);
    } else if (ok && saveFailedShown_) {
        saveFailedShown_ = false;
        ShowPopup(popups, "Your progress is saved again.", "Progress saved", PopupButton::None);
    }
    return ok;
}

void MetaGameManager::CreateNewProfile() {
    Save& s = *saveManager->save;
    engine::log::Info("Create new profile");
    if (heroCollectionManager) heroCollectionManager->InitBaseCollection();
    // Added on top of the starting value from ResetOwnState. Only a new profile gets it, because
    // an existing one carries the result in its stored parameters.
    ChangeParameterValue(Params::MaxMergeLevel, float(sceneOptions.defaultBuildingsLevel));
    if (ratingManager) ratingManager->Init(s.rating, s.lastClaimedRating);
    if (daily) {
        daily->CreateNew();
    } else if (seasonManager) {
        seasonManager->currentLevel = 1;
        seasonManager->lastClaimedLevel = 0;
        seasonManager->seasonPointsBank = seasonManager->seasonOptions.seasonPointsCap;
        seasonManager->currentTime = 0;
    }
    if (resources) {
        // The order is gold, silver, hard currency, season points, claimed rewards, as in
        // LoadExistingProfile.
        resources->Init(metaGameOptions.startCurrencySoftCore, 0, 0, 0, {});
        resources->lootboxesManager.unopened.clear();
    }
    if (shop) shop->boughtedOffersId.clear();
    if (common) common->LoadPredefinedFightIndex(s.predifinedFightIndex);
    s.lastGameIsWin = false;
    // Cleared before the save below, so the next load takes the existing-profile path instead of
    // starting over.
    s.isNewby = false;
    // This flag and loadedSave_ must be set before SaveData: without the first it writes nothing,
    // and without the second it would take the record for a replaced one.
    profileLoaded_ = true;
    loadedSave_ = &s;
    SaveData();
    if (sceneController && newProfileStartsInBattle) sceneController->LoadGameScene();
    engine::log::Info("Game Load");
}

// Runs at the meta start and also from SaveData when the record was swapped during play, so values
// here are set, not added. The closing SaveData stamps the record with the current time, so
// whatever needs the old timestamps must read them before it.
void MetaGameManager::LoadExistingProfile() {
    Save& s = *saveManager->save;
    lastSavedTimestamp = s.timestamp;
    if (ratingManager) ratingManager->Init(s.rating, s.lastClaimedRating);
    if (daily) {
        daily->Load(s);
    } else if (seasonManager) {
        seasonManager->currentLevel = s.seasonLevel;
        seasonManager->lastClaimedLevel = s.lastClaimedLevel;
        seasonManager->seasonPointsBank = s.currentSeasonPointsBank;
    }
    if (resources)
        resources->Init(s.currency_soft_core, s.currency_soft_buildings, s.currency_hard, s.seasonPoints,
                        s.claimedButtonsRewards);
    // Sets the level alone. The bonuses UpgradeCitadel gave are already in the stored parameters
    // loaded below, and adding them again would double them.
    LoadCitadelLevel(s.citadelLevel);
    // The village rebuilds its houses on its own time (it waits for the server clock).
    if (board)
        board->StartRebuild(s.buildingsData, s.buildingForClaimData,
                            s.buildingsTimestamp != 0 ? s.buildingsTimestamp : s.timestamp);
    LoadParameters(s.paramsValues);
    lastGameIsWin = s.lastGameIsWin;
    fightCount = s.fightCount;
    loseStreak = s.loseStreak;
    appRated = s.appRated;
    rateUsShowedStamp = s.rateUsShowedStamp;
    if (tutorial) {
        // A restart while the guide waited for a house that has been built since resumes at
        // taking it.
        StepId step = s.currentStepId;
        const BuildingForClaim& claim = s.buildingForClaimData;
        const int64_t since = s.buildingsTimestamp != 0 ? s.buildingsTimestamp : s.timestamp;
        // Without a time source no time counts as passed.
        const int64_t now = time ? time->Now() : since;
        // Example: 60 seconds left at time 1000 and a restart at 1070 gives 60 - 70 = -10, so the
        // house is done and the step moves on. At 1050 ten seconds remain and the step stays.
        if (step == StepId::waitForBuilding && claim._faction != Faction::White &&
            double(claim._remainingSeconds) - (double(now) - double(since)) <= 0)
            step = StepId::takeHouse;
        tutorial->Init(s.isTutorialCompleted, step);
    }
    // The daily tasks' claims load here, with the daily tasks.
    if (heroCollectionManager) heroCollectionManager->LoadHeroesListFromSave(s.heroesCollection);
    // The daily login's first count, the season bank's timer (from remainingSecondsPointsBank)
    // and the daily login bonus load here, with the season and the daily login.
    if (statistics) {
        for (const auto& d : s.dailyParams) statistics->dailyParams[d.id] = d.value;
        // The daily tasks follow the statistics here, told whether a new day has begun.
    }
    if (common) common->LoadPredefinedFightIndex(s.predifinedFightIndex);
    if (resources) resources->lootboxesManager.unopened = s.unopenedLootboxes;
    if (shop) shop->boughtedOffersId = s.boughtedOffersId;
    profileLoaded_ = true;
    // Must come before SaveData, which would otherwise see a replaced record and load it again
    // without end.
    loadedSave_ = &s;
    SaveData();
}

// Needs a save manager with its load completed; Start sees to both.
void MetaGameManager::LoadData() {
    InitializationName();
    if (saveManager->save->isNewby)
        CreateNewProfile();
    else
        LoadExistingProfile();
    // Counted after the load, which would otherwise overwrite it, and only when coming from the
    // first loading scene, so returning from a battle does not count as opening the game.
    if (common && common->previousSceneId == SceneId::FirstLoading && statistics)
        statistics->IncrementParameter(InGameStat::open_game);
    if (shop && chestData) shop->Init(*chestData);
    if (afterProfileLoad) afterProfileLoad();
}

// Asks after a win at fight counts 3, 6, 9 and so on. The lower bound matters for 0, which also
// divides by 3.
bool MetaGameManager::ShouldShowRatePrompt() const {
    return fightCount >= 2 && !appRated && IsResultCooldowned() && common &&
           common->previousSceneId != SceneId::FirstLoading && fightCount % 3 == 0 && lastGameIsWin;
}

engine::Routine MetaGameManager::Start() {
    ResetOwnState();
    SaveManager* sm = saveManager;
    // Without a save manager the routine ends here, loadFinished stays false and the saving loop
    // never starts.
    if (!sm) co_return;
    // The cloud reload decides which record is the profile; wait for it a frame at a time.
    while (!sm->LoadReady()) co_await engine::NextFrame{};
    sm->CompleteLoad();
    LoadData();
    loadFinished = true;
    engine::log::Info("Meta start complete");
    if (ShouldShowRatePrompt()) {
        // Stamped before the save below, so the cooldown is on record even if the game closes
        // straight after the prompt.
        rateUsShowedStamp = currentServerTimestamp;
        ++rateUsPromptShown;
        engine::log::Info("Rate prompt shown");
    }
    SaveData();
    // Every second for as long as the scene lives, on real time so that a stopped game clock
    // never stops the saving.
    for (;;) {
        co_await engine::WaitForSecondsRealtime(1);
        SaveData();
    }
}

}  // namespace qb
