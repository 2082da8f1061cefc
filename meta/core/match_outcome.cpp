/*
 * Turns a finished match into changes of the player's progress and reports it. MatchSetupFor
 * copies the session's state for a fight; when the fight ends, ApplyMatchResult counts it, pays
 * gold and season points, moves the rating, saves, and sends the fight_end event. The order
 * matters: the old rating is read first, and the event goes last so that it carries the new
 * totals. SessionMatchHost links match callbacks to this and to the statistics.
 */
#include "meta/core/match_outcome.h"

#include "analytics/analytics.h"
#include "meta/core/session.h"

namespace qb {

namespace {

nlohmann::json DeckJson(const std::vector<HeroesInfoForCore>& deck) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : deck) a.push_back({{"hero", int(e.hero)}, {"level", e.level}});
    return a;
}

nlohmann::json ParamsJson(const std::vector<ParametersValue>& params) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& p : params) a.push_back({{"type", int(p.type)}, {"value", p.value}});
    return a;
}

// With no rating manager the rating is 0 both before and after, so the reported change is 0 too.
int RatingOf(const MetaGameManager& meta) {
    return meta.ratingManager ? meta.ratingManager->Rating : 0;
}

// Runs after the result is applied: the session's rating already includes this fight, so the old
// one has to be passed in. Going from 100 to 130 sends rating 130 and ratingDelta 30.
void SendFightEnd(const Session& s, const MatchResult& m, int ratingBefore) {
    analytics::AnalyticsEvent e{"fight_end", {}};
    const int ratingAfter = RatingOf(s.meta);
    e.parameters["rating"] = ratingAfter;
    e.parameters["ratingDelta"] = ratingAfter - ratingBefore;
    e.parameters["fightCount"] = s.meta.fightCount;
    e.parameters["result"] = std::string(EnumName(m.result));
    e.parameters["deck"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(m.deck));
    e.parameters["paramsFromMeta"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(ParamsJson(m.villageParameters));
    e.parameters["duration"] = m.duration;
    e.parameters["countOfMerges"] = m.merges;
    e.parameters["maxMergeLevel"] = m.maxMergeLevel;
    e.parameters["avgMergeLevel"] = m.avgMergeLevel;
    e.parameters["castleUpgrades"] = m.blueCastleLevel;
    e.parameters["castleHp"] = m.blueGatesHp;
    e.parameters["deck_bot"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(m.redDeck));
    e.parameters["countOfMerges_bot"] = m.redMerges;
    e.parameters["maxMergeLevel_bot"] = m.redMaxMergeLevel;
    e.parameters["avgMergeLevel_bot"] = m.redAvgMergeLevel;
    e.parameters["castleUpgrades_bot"] = m.redCastleLevel;
    e.parameters["castleHp_bot"] = m.redGatesHp;
    e.parameters["helpCount_Buy"] = m.helpCountBuy;
    e.parameters["helpCount_Release"] = m.helpCountRelease;
    analytics::Send(std::move(e));
}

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
    TutorialManager& tutorial = s.tutorial;
    RatingManager* rating = meta.ratingManager;
    const SeasonOptions* season = meta.seasonManager ? &meta.seasonManager->seasonOptions : nullptr;
    // Taken before the switch below changes the rating. With 10 points left and a league loss of
    // 25, the rating stops at 0 and the result shows -10.
    const int ratingBefore = RatingOf(meta);
    const Result r = m.result;
    MatchRewards paid;

    // The fight count: always after the tutorial, only for a win during it, where the first two
    // wins end the guided battles' steps.
    if (tutorial.isTutorialFinished) {
        meta.FightCompleted();
    } else if (r == Result::win) {
        meta.FightCompleted();
        // Checked after FightCompleted, so the count includes this win. Losses are not counted
        // here: lose, win, lose, win completes fight on the first win and secondFight on the
        // second.
        if (meta.fightCount == 1) {
            tutorial.isFirstBattleCompleted = true;
            tutorial.CompleteStep(StepId::fight);
        }
        if (meta.fightCount == 2) tutorial.CompleteStep(StepId::secondFight);
    }

    // The gold of the result (saved at once), and the rating change the result screen shows.
    auto payGold = [&](int code, int seasonPoints) {
        const auto& income = meta.metaGameOptions.incomeGoldFromBattle;
        // The code is the index into the income list: 0 loss, 1 win, 2 draw. A list too short pays
        // 0, so with two entries a draw earns no gold.
        paid.gold = code < int(income.size()) ? income[size_t(code)] : 0;
        s.resources.AddCurrency(CurrencyType::currency_soft_core, float(paid.gold), "fight");
        meta.SaveData();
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
            s.resources.AddSeasonPoints(float(points), "fight");
            // Must follow AddSeasonPoints, since the points shown are read from the session at
            // this call.
            payGold(1, s.commonData.seasonPointsFromBattle);
            if (rating) rating->RequestToChangeRating(true);
            s.statistics.IncrementParameter(InGameStat::win_n_games);
            break;
        }
        // A draw leaves the lose streak and the predefined fight index alone and requests no
        // rating change, so its rating change comes out as 0.
        case Result::draw: {
            meta.lastGameIsWin = false;
            const int points = season ? season->seasonPointByDraw : 0;
            s.resources.AddSeasonPoints(float(points), "fight");
            payGold(2, s.commonData.seasonPointsFromBattle);
            break;
        }
    }

    // The change the rating made, which is less than the league's when it stops at 0.
    if (rating) paid.rating = RatingOf(meta) - ratingBefore;
    // payGold saved before the rating request, so this save covers what changed after it.
    meta.SaveData();
    SendFightEnd(s, m, ratingBefore);
    return paid;
}

// Counted at the start, so a match that never reaches OnMatchEnded still counts as played.
void SessionMatchHost::OnMatchStarted(const MatchSetup&) {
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
