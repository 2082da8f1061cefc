/*
 * Keeps one match's state from start to result. BuildDecks copies the player's side from the setup
 * and picks the red deck, AdvanceClock counts down, and a time-out or a departure ends in
 * ResultScreenTurnOn. That method locks the outcome, builds the result record from the clock,
 * decks, counters and peers, and hands it to the host. Field, host, opponent and deployer may each
 * be absent; neutral values then stand in.
 */
#include "battle/match_state.h"

#include <algorithm>

#include "battle/board/hero_spawn_manager.h"
#include "battle/field_lists.h"
#include "engine/log.h"
#include "engine/world.h"

namespace qb {

MatchState::MatchState(BattleContext& ctx, engine::World& world, const MatchPeers& peers)
    : ctx_(ctx), world_(world), peers_(peers), endsInTimer(ctx.data->scene.endsInTimer) {}

// Each call divides the time again, so one call per match is expected. From 120 seconds, 0 fights
// completed leaves 60, 1 leaves 80, and 2 or more leave 120.
void MatchState::ShortenForTutorial(int fightsCompleted) {
    if (fightsCompleted == 0) endsInTimer /= 2;
    if (fightsCompleted == 1) endsInTimer /= 1.5f;
}

void MatchState::AdvanceClock(float dt) {
    endsInTimer -= dt;
    timeFromStart += dt;
    if (endsInTimer <= 0) {
        const FieldLists* field = ctx_.field;
        const float red = field ? field->GatesHp(Team::red) : 0,
                    blue = field ? field->GatesHp(Team::blue) : 0;
        // Seen from blue, the player: red gates at 300 against blue at 200 give a loss, equal
        // totals a draw. Without a field both are 0, again a draw.
        Result r = red > blue ? Result::lose : (red < blue ? Result::win : Result::draw);
        ResultScreenTurnOn(r);
        ctx_.feedback.onCameraShake.Invoke();
    }
}

void MatchState::ShowManaBoost(float finalCountdownFrom) {
    display.doubleManaShown = true;
    // Tested only at the moment of the call, so a caller has to keep calling after the boost
    // starts for the countdown to appear.
    if (endsInTimer <= finalCountdownFrom) display.finalCountdownShown = true;
}

int MatchState::RaiseCastleLevel(Team team) {
    int& level = team == Team::red ? redCastleLevel : blueCastleLevel;
    level += 1;
    return level;
}

void MatchState::BuildDecks(IAIDeckBuilder* deckBuilder) {
    // The player's side as the game handed it in.
    masterFromMetaParameters = ctx_.setup.villageParameters;
    masterFromMetaHeroesList = ctx_.setup.deck;
    // Must precede ChooseRedDeck: AIDeckManager loads the patterns it draws from in Init, and
    // without them it returns no deck.
    if (deckBuilder) deckBuilder->Init();
    blueHeroDeckData = masterFromMetaHeroesList;
    BuildDeckTemplates(blueHeroDeckData, Team::blue, blueHeroDeck);

    // The opponent's deck.
    ChooseRedDeck(deckBuilder);
    BuildDeckTemplates(redHeroDeckData, Team::red, redHeroDeck);
}

void MatchState::SetHeroDeckData(Team team, const std::vector<HeroesInfoForCore>& deck) {
    (team == Team::red ? redHeroDeckData : blueHeroDeckData) = deck;
    BuildDeckTemplates(deck, team, team == Team::red ? redHeroDeck : blueHeroDeck);
}

void MatchState::SetMetaParameters(Team team, const std::vector<ParametersValue>& parameters) {
    (team == Team::red ? clientFromMetaParameters : masterFromMetaParameters) = parameters;
}

void MatchState::ChooseRedDeck(IAIDeckBuilder* deckBuilder) {
    redHeroDeckData.clear();
    bool chosen = false;
    if (ctx_.TutorialFinished()) {
        const auto& predefined = ctx_.data->deckPatternsOptions.predefinedDecks;
        const int index = ctx_.setup.predefinedFightIndex;
        // The index serves first as a bound, then as a key matched against each entry's own index.
        // With 3 predefined decks, 0 to 2 take the entry carrying that number, or the first entry
        // when none carries it; 3 goes to the deck builder.
        if (index < int(predefined.size())) {
            const PredefinedDecks* pick = nullptr;
            for (const auto& d : predefined)
                if (d.index == index) {
                    pick = &d;
                    break;
                }
            if (!pick && !predefined.empty()) pick = &predefined.front();
            if (pick) {
                redHeroDeckData = pick->heroes;
                chosen = true;
            }
        } else if (deckBuilder) {
            if (auto deck = deckBuilder->GetAIDeckHeroes(ctx_.setup.rating)) {
                redHeroDeckData = *deck;
                chosen = true;
            }
        }
    }
    if (!chosen) {
        engine::log::Info("Not Possible to build deck. Used Basic Deck");
        redHeroDeckData = ctx_.data->gameOptions.aiBaseDeck;
    }
}

// Entries whose kind or side-specific template isn't found are skipped, so the output can be
// shorter than the deck and positions in the two need not correspond.
void MatchState::BuildDeckTemplates(const std::vector<HeroesInfoForCore>& deck, Team team,
                                    std::vector<const ObjectTemplate*>& out) const {
    out.clear();
    for (const auto& entry : deck)
        for (const auto& h : ctx_.data->gameOptions.allHeroesTransforms)
            if (h.hero == entry.hero)
                if (const auto* t = ctx_.data->templates.Find(team == Team::blue ? h.heroTransformBlue
                                                                                 : h.heroTransformRed))
                    out.push_back(t);
}

void MatchState::ListenToMerges(IPlayerBoard* board) {
    if (board)
        mergeSubscription_ = board->MergeEvents().Subscribe([this](int level) { ChangeMergeCount(level); });
}

void MatchState::ChangeMergeCount(int newMergeLevel) {
    countOfMerges += 1;
    sumOfMergeLevels += newMergeLevel;
    avgMergeLevel = float(sumOfMergeLevels / countOfMerges);
}

void MatchState::CountHelp(bool buyHintShown, bool releaseHintShown) {
    if (buyHintShown) helpCount_Buy += 1;
    if (releaseHintShown) helpCount_Release += 1;
}

MatchResult MatchState::ResultRecord(Result r) const {
    const FieldLists* field = ctx_.field;
    MatchResult m;
    m.result = r;
    m.duration = timeFromStart;
    // The cast drops fractions, while the time-out compares uncast values: 100.6 against 100.2
    // decides a match, yet both are recorded as 100.
    m.blueGatesHp = field ? int(field->GatesHp(Team::blue)) : 0;
    m.redGatesHp = field ? int(field->GatesHp(Team::red)) : 0;
    m.blueCastleLevel = blueCastleLevel;
    m.redCastleLevel = redCastleLevel;
    m.merges = countOfMerges;
    m.maxMergeLevel = maxMergeLevel;
    m.avgMergeLevel = avgMergeLevel;
    m.releases = peers_.heroSpawnManager ? peers_.heroSpawnManager->blueReleases : 0;
    const IOpponent* opponent = peers_.opponent;
    m.redMerges = opponent ? opponent->MergeCount() : 0;
    m.redMaxMergeLevel = opponent ? opponent->MaxMergeLevel() : 1;
    m.redAvgMergeLevel = opponent ? opponent->AvgMergeLevel() : 0.0f;
    m.deck = blueHeroDeckData;
    m.redDeck = redHeroDeckData;
    m.villageParameters = masterFromMetaParameters;
    m.helpCountBuy = helpCount_Buy;
    m.helpCountRelease = helpCount_Release;
    return m;
}

void MatchState::ResultScreenTurnOn(Result r) {
    if (result) return;  // decided once
    // Set before the host is called, so a second call made from inside OnMatchEnded returns at the
    // guard above.
    result = r;
    gameIsOver = true;
    mergeSubscription_.Reset();

    // The host pays the rewards and keeps the profile; a headless match pays nothing.
    MatchRewards paid;
    if (ctx_.host) paid = ctx_.host->OnMatchEnded(ResultRecord(r));

    world_.clock.timeScale = 0;
    display.rewards = paid;
}

void MatchState::LeaveMatch() {
    // Checked here too so that leaving after the end doesn't log a loss.
    if (result) return;
    engine::log::Info("The player left the battle; it counts as lost");
    ResultScreenTurnOn(Result::lose);
}

}  // namespace qb
