#include "meta/core/match_outcome.h"

#include <charconv>
#include <cstdlib>

#include "analytics/analytics.h"
#include "engine/log.h"
#include "meta/core/kill_point.h"
#include "meta/core/session.h"

namespace qb {

namespace {

nlohmann::json DeckJson(const std::vector<HeroesInfoForCore>& deck) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : deck) a.push_back({{"hero", int(e.hero)}, {"level", e.level}});
    return a;
}

// A float as the shortest decimal that reads back as it: the bare widening to a double would
// print sixteen digits of noise (0.100000001490116) into every event stored.
double Shortest(float v) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    *end = 0;
    return std::strtod(text, nullptr);
}

nlohmann::json ParamsJson(const std::vector<ParametersValue>& params) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& p : params) a.push_back({{"type", int(p.type)}, {"value", Shortest(p.value)}});
    return a;
}

// With no rating manager the rating is 0 both before and after, so the reported change is 0 too.
int RatingOf(const MetaGameManager& meta) {
    return meta.ratingManager ? meta.ratingManager->Rating : 0;
}

void SendFightEnd(Session& s, const MatchResult& m, int ratingBefore, const std::string& id) {
    analytics::AnalyticsEvent e{"fight_end", {}, id};
    const int ratingAfter = RatingOf(s.meta);
    e.parameters["rating"] = ratingAfter;
    e.parameters["ratingDelta"] = ratingAfter - ratingBefore;
    e.parameters["fightCount"] = s.meta.fightCount;
    e.parameters["result"] = std::string(EnumName(m.result));
    e.parameters["deck"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(m.deck));
    e.parameters["paramsFromMeta"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(ParamsJson(m.villageParameters));
    e.parameters["duration"] = Shortest(m.duration);
    e.parameters["countOfMerges"] = m.merges;
    e.parameters["maxMergeLevel"] = m.maxMergeLevel;
    e.parameters["avgMergeLevel"] = Shortest(m.avgMergeLevel);
    e.parameters["castleUpgrades"] = m.blueCastleLevel;
    e.parameters["castleHp"] = m.blueGatesHp;
    e.parameters["deck_bot"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(m.redDeck));
    e.parameters["countOfMerges_bot"] = m.redMerges;
    e.parameters["maxMergeLevel_bot"] = m.redMaxMergeLevel;
    e.parameters["avgMergeLevel_bot"] = Shortest(m.redAvgMergeLevel);
    e.parameters["castleUpgrades_bot"] = m.redCastleLevel;
    e.parameters["castleHp_bot"] = m.redGatesHp;
    e.parameters["helpCount_Buy"] = m.helpCountBuy;
    e.parameters["helpCount_Release"] = m.helpCountRelease;
    s.analytics.Send(std::move(e));
}

// The result into the profile's managers, its events raised; written by the caller.
MatchRewards CountMatchResult(Session& s, const MatchResult& m, const std::string& fightId);

}  // namespace

MatchSetup MatchSetupFor(const Session& s) {
    MatchSetup setup;
    setup.deck = s.meta.heroesForCore;
    setup.villageParameters = s.meta.paramsValues;
    setup.factionInfo = s.meta.metaGameOptions.factionInfo;
    setup.fightCount = s.meta.fightCount;
    setup.loseStreak = s.meta.loseStreak;
    setup.rating = RatingOf(s.meta);
    setup.predefinedFightIndex = s.commonData.predifinedFightIndex;
    return setup;
}

MatchRewards ApplyMatchResult(Session& s, const MatchResult& m) {
    MetaGameManager& meta = s.meta;
    // The fight's id, the one its fight_end carries: the one given at its start, so that a
    // fight settled again after a kill cannot be counted twice by the services.
    std::string fightId = s.saveManager.save->battleUnderWay;
    if (fightId.empty()) fightId = analytics::NewEventId();
    MatchRewards paid;
    std::vector<analytics::AnalyticsEvent> events;
    {
        // Everything the result changes and raises is written in one write below: no write of
        // half of it (the rating alone, the gold alone), and no event sent before the write that
        // counts it.
        SaveManager::WriteHold writes(s.saveManager);
        analytics::EventHold held(s.analytics);
        paid = CountMatchResult(s, m, fightId);
        events = held.Take();
    }
    KillPoint("result-applied");
    Save& save = *s.saveManager.save;
    save.battleUnderWay.clear();
    if (!save.eventsToQueue.is_array()) save.eventsToQueue = nlohmann::ordered_json::array();
    for (const auto& e : events) save.eventsToQueue.push_back(analytics::EventToJson(e));
    meta.SaveData();
    KillPoint("result-written");
    QueueWrittenEvents(s);
    return paid;
}

void QueueWrittenEvents(Session& s) {
    // A copy: the save below may replace the record.
    nlohmann::ordered_json list = s.saveManager.save->eventsToQueue;
    if (!list.is_array() || list.empty()) return;
    for (const auto& j : list) {
        analytics::AnalyticsEvent e;
        if (analytics::EventFromJson(j, &e))
            s.analytics.Send(std::move(e));
        else
            engine::log::Warn("An event written in the profile cannot be read; dropped: " + j.dump());
    }
    KillPoint("events-queued");
    s.saveManager.save->eventsToQueue = nlohmann::ordered_json::array();
    s.meta.SaveData();
}

bool SettleBattleUnderWay(Session& s) {
    const std::string id = s.saveManager.save->battleUnderWay;
    if (id.empty()) return false;
    if (!s.tutorial.isTutorialFinished) {
        // A guided battle is played again from its step; it never counts.
        s.saveManager.save->battleUnderWay.clear();
        s.meta.SaveData();
        return false;
    }
    engine::log::Info(MetaGameManager::kBattleCountedAsLoss);
    s.collection.UpdateHeroesForCore();
    MatchResult m;
    m.result = Result::lose;
    m.deck = s.meta.heroesForCore;
    m.villageParameters = s.meta.paramsValues;
    ApplyMatchResult(s, m);
    s.meta.lastBattleCountedAsLoss = true;
    return true;
}

namespace {

MatchRewards CountMatchResult(Session& s, const MatchResult& m, const std::string& fightId) {
    MetaGameManager& meta = s.meta;
    TutorialManager& tutorial = s.tutorial;
    RatingManager* rating = meta.ratingManager;
    const SeasonOptions* season = meta.seasonManager ? &meta.seasonManager->seasonOptions : nullptr;
    const int ratingBefore = RatingOf(meta);
    const Result r = m.result;
    MatchRewards paid;

    // The fight count: always after the tutorial, only for a win during it, where the first two
    // wins end the guided battles' steps.
    if (tutorial.isTutorialFinished) {
        meta.FightCompleted();
    } else if (r == Result::win) {
        meta.FightCompleted();
        if (meta.fightCount == 1) {
            tutorial.isFirstBattleCompleted = true;
            tutorial.CompleteStep(StepId::fight);
        }
        if (meta.fightCount == 2) tutorial.CompleteStep(StepId::secondFight);
    }

    // The gold of the result (saved at once), and the rating change the result screen shows.
    auto payGold = [&](int code, int seasonPoints) {
        const auto& income = meta.metaGameOptions.incomeGoldFromBattle;
        paid.gold = code < int(income.size()) ? income[size_t(code)] : 0;
        s.resources.AddCurrency(CurrencyType::currency_soft_core, paid.gold, "fight");
        if ((code == 0 || code == 1) && rating) paid.rating = rating->GetRatingDeltaByResult(code == 1);
        paid.seasonPoints = seasonPoints;
    };

    switch (r) {
        case Result::lose:
            s.commonData.ChangePredefinedFightIndex(-1);
            meta.AddLoseStreak();
            meta.lastGameIsWin = false;
            payGold(0, 0);
            if (rating) rating->RequestToChangeRating(false);
            break;
        case Result::win: {
            s.commonData.ChangePredefinedFightIndex(1);
            const int points = season ? season->seasonPointByWin : 0;
            meta.ResetLoseStreak();
            meta.lastGameIsWin = true;
            // What the bank pays (it may hold less, or nothing) is what the result shows.
            s.resources.AddSeasonPoints(points, "fight");
            payGold(1, s.commonData.seasonPointsFromBattle);
            if (rating) rating->RequestToChangeRating(true);
            s.statistics.IncrementParameter(InGameStat::win_n_games);
            break;
        }
        case Result::draw: {
            meta.lastGameIsWin = false;
            const int points = season ? season->seasonPointByDraw : 0;
            s.resources.AddSeasonPoints(points, "fight");
            payGold(2, s.commonData.seasonPointsFromBattle);
            break;
        }
    }

    // The change the rating made, which is less than the league's when it stops at 0.
    if (rating) paid.rating = RatingOf(meta) - ratingBefore;
    // The meta controller copies what the result changed into the record (the write waits).
    meta.SaveData();
    SendFightEnd(s, m, ratingBefore, fightId);
    return paid;
}

}  // namespace

void RecordBattleUnderWay(Session& s) {
    s.meta.lastBattleCountedAsLoss = false;
    // The battle is on disk before it is played: a game killed in the middle of it finds it at
    // the next start and counts it as lost. A guided battle is not counted either way.
    if (!s.tutorial.isTutorialFinished || !s.saveManager.Loaded()) return;
    s.saveManager.save->battleUnderWay = analytics::NewEventId();
    s.meta.SaveData();
    KillPoint("battle-started");
}

void SessionMatchHost::OnMatchStarted(const MatchSetup& setup, const MatchStart& start) {
    analytics::AnalyticsEvent e{"fight_start", {}};
    e.parameters["rating"] = setup.rating;
    e.parameters["fightCount"] = setup.fightCount;
    e.parameters["deck"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(start.deck));
    // The start's bonuses go as they are widened, as they always have (fight_end shortens its own).
    nlohmann::json params = nlohmann::json::array();
    for (const auto& p : start.metaParameters) params.push_back({{"type", int(p.type)}, {"value", p.value}});
    e.parameters["paramsFromMeta"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(params);
    session_.analytics.Send(std::move(e));
    session_.statistics.IncrementParameter(InGameStat::play_n_games);
}

void SessionMatchHost::OnMerge() {
    session_.statistics.IncrementParameter(InGameStat::merge_n_times);
}

void SessionMatchHost::OnRelease() {
    session_.statistics.IncrementParameter(InGameStat::release_n_times);
}

// Call once per match: each call applies the whole result again, gold included.
MatchRewards SessionMatchHost::OnMatchEnded(const MatchResult& result) {
    return ApplyMatchResult(session_, result);
}

}  // namespace qb
