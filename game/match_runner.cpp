/*
 * Plays one battle from a set of options and sums up how it ended. The constructor makes the
 * session, guide and scene; Build copies the options into the scene's setup, builds it, sets the
 * frame cap and picks who plays blue. Step then advances one frame at a time, and Report reads the
 * figures off the scene. Build has to come before Step, because the cap stays 0 until then.
 * RunMatch does the whole sequence in one call, and OptionsFor goes the other way, from a setup
 * back to options.
 */
#include "game/match_runner.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

#include "battle/battle_scene.h"
#include "battle/board/blue_bot.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/game_manager.h"
#include "battle/opponent/ai_default.h"
#include "meta/core/session.h"
#include "tutorial/battle_tutorial.h"

namespace qb {

// The error text and the count of refused replay commands are not written, so a caller that needs
// them reads them from the report itself.
nlohmann::ordered_json MatchReport::ToJson() const {
    nlohmann::ordered_json j;
    j["result"] = result;
    j["timeFromStart"] = timeFromStart;
    j["blueGatesHp"] = blueGatesHp;
    j["redGatesHp"] = redGatesHp;
    j["blueCastleLevel"] = blueCastleLevel;
    j["redCastleLevel"] = redCastleLevel;
    j["blueMerges"] = blueMerges;
    j["redMerges"] = redMerges;
    j["blueReleases"] = blueReleases;
    j["redReleases"] = redReleases;
    j["frames"] = frames;
    char hash[32];
    // Text rather than a number, since many JSON readers hold numbers as doubles and lose digits
    // above 2^53. Zero padding keeps it at 16 digits: 255 becomes 00000000000000ff.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stateHash));
    j["stateHash"] = hash;
    return j;
}

std::string MatchReport::ToText() const {
    std::ostringstream o;
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stateHash));
    o << "result " << result << "  time " << timeFromStart << " s  gates blue " << blueGatesHp << " red "
      << redGatesHp << "  castle blue " << blueCastleLevel << " red " << redCastleLevel << "  merges blue "
      << blueMerges << " red " << redMerges << "  releases blue " << blueReleases << " red " << redReleases
      << "  hash " << hash;
    return o.str();
}

// A headless match keeps no profile: the player's side comes from the options, and the result
// goes nowhere but the report. The tutorial runs as in the game (its steps, with nobody but the
// bot to follow them), so a guided battle is simulated with its fixed buys, merges and locks.
struct HeadlessMatch::State {
    State(const BattleData& data, const MatchOptions& options)
        : guide(session.tutorial), scene(data, options.seed) {
        session.tutorial.isTutorialFinished = options.tutorialFinished;
    }
    // The member order matters: guide is constructed from session.tutorial, and the scene, whose
    // context points at the guide, is destroyed before it.
    Session session;
    TutorialBattleGuide guide;
    BattleScene scene;
    int cap = 0, played = 0;
};

// The data is kept by reference and must outlive the match. The options are copied, but their
// record and replay pointers still lead to the caller's vectors.
HeadlessMatch::HeadlessMatch(const BattleData& data, const MatchOptions& options)
    : data_(data), options_(options), s_(std::make_unique<State>(data, options)) {}

HeadlessMatch::~HeadlessMatch() = default;

bool HeadlessMatch::Build(std::string* error) {
    BattleScene& scene = s_->scene;
    scene.ctx.guide = &s_->guide;
    MatchSetup& setup = scene.ctx.setup;
    setup.fightCount = options_.fightCount;
    setup.loseStreak = options_.loseStreak;
    setup.rating = std::max(0, options_.rating);  // no league starts below 0
    setup.predefinedFightIndex =
        options_.predefinedFightIndex.value_or(int(data_.deckPatternsOptions.predefinedDecks.size()));
    setup.factionInfo = options_.factionInfo;
    setup.villageParameters = options_.villageParameters;
    setup.deck = options_.blueDeck.empty() ? data_.gameOptions.aiBaseDeck : options_.blueDeck;
    if (!scene.Build(error)) return false;
    // Worked out in double and kept inside int: a long match time must not wrap the cap round.
    const double frames = (double(data_.scene.endsInTimer) + 60) / scene.world.clock.fixedDeltaTime;
    // With a match time of 180 s and a step of 0.02 s the cap is (180 + 60) / 0.02 = 12000 frames.
    // A negative maxFrames counts as 0.
    s_->cap = options_.maxFrames > 0 ? options_.maxFrames
                                     : int(std::clamp(frames, 1.0, double(std::numeric_limits<int>::max())));
    scene.commands.record = options_.record;
    // The replay is tested first because blueBot is true by default; otherwise the bot would play
    // on top of the recorded commands.
    if (options_.replay) {
        scene.commands.Replay(*options_.replay);
    } else if (options_.blueBot) {
        scene.world.CreateObject("BlueBot")->AddComponent<BlueBot>(&scene.ctx, scene.board, options_.seed);
    }
    return true;
}

bool HeadlessMatch::Step() {
    if (s_->scene.IsOver() || s_->played >= s_->cap) return false;
    s_->scene.Step();
    ++s_->played;
    return true;
}

MatchReport HeadlessMatch::Report() const {
    return ReportOf(s_->scene, s_->played);
}

BattleScene& HeadlessMatch::scene() {
    return s_->scene;
}

MatchReport RunMatch(const BattleData& data, const MatchOptions& options) {
    HeadlessMatch match(data, options);
    std::string error;
    if (!match.Build(&error)) {
        // Only the error is filled in here, so the result stays empty, unlike the "none" of a
        // match that ran into its cap.
        MatchReport report;
        report.error = error;
        return report;
    }
    while (match.Step()) {
    }
    return match.Report();
}

MatchReport ReportOf(const BattleScene& scene, int frames) {
    MatchReport report;
    const GameManager* game = scene.game;
    report.frames = frames;
    if (!game) return report;
    report.result = game->match().Outcome() ? std::string(EnumName(*game->match().Outcome())) : "none";
    report.timeFromStart = game->match().TimeFromStart();
    report.blueGatesHp = game->field().GatesHp(Team::blue);
    report.redGatesHp = game->field().GatesHp(Team::red);
    report.blueCastleLevel = game->match().CastleLevel(Team::blue);
    report.redCastleLevel = game->match().CastleLevel(Team::red);
    report.blueMerges = game->match().CountOfMerges();
    report.redMerges = game->peers.opponent ? game->peers.opponent->MergeCount() : 0;
    // The red count taken here stands only when the opponent is not an AIDefault; otherwise it is
    // replaced just below.
    if (scene.heroSpawnManager) {
        report.blueReleases = scene.heroSpawnManager->blueReleases;
        report.redReleases = scene.heroSpawnManager->redReleases;
    }
    // The opponent counts its own releases, the ones its deployment refused too.
    if (auto* ai = dynamic_cast<const AIDefault*>(game->peers.opponent))
        report.redReleases = ai->releaseCount;
    report.stateHash = game->StateHash();
    report.replayFailures = scene.commands.replayFailures();
    return report;
}

// The frame cap, bot flag and record and replay pointers keep their defaults, so a caller that
// wants a replay sets it afterwards.
MatchOptions OptionsFor(const MatchSetup& setup, uint64_t seed, bool tutorialFinished) {
    MatchOptions o;
    o.seed = seed;
    o.rating = setup.rating;
    o.fightCount = setup.fightCount;
    o.loseStreak = setup.loseStreak;
    o.predefinedFightIndex = setup.predefinedFightIndex;
    o.tutorialFinished = tutorialFinished;
    o.blueDeck = setup.deck;
    o.villageParameters = setup.villageParameters;
    o.factionInfo = setup.factionInfo;
    return o;
}

}  // namespace qb
