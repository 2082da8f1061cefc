// The profile's side of a battle: the match's inputs taken from the profile, and the match's
// reports and result written back to it (fight count, lose streak, the opponent index, gold,
// season points, rating, the daily counters, the guided battles' steps) and saved.
#pragma once

#include "battle/match_setup.h"

namespace qb {

class Session;

// The player's side of the next match as the profile has it now.
MatchSetup MatchSetupFor(const Session& session);

// Writes a finished match into the profile and saves it; returns what it paid. The result and
// its events go into the profile in one write, then the events into the analytics queue.
MatchRewards ApplyMatchResult(Session& session, const MatchResult& result);

// The events a write of the profile holds that are not known to be queued yet, queued (each
// with its own id, so a copy already queued or delivered is dropped), then cleared.
void QueueWrittenEvents(Session& session);

// As a battle is made, before its first frame: the profile records it as under way, on disk.
void RecordBattleUnderWay(Session& session);

// At the meta start: a battle the profile says is under way never ended (the game was killed in
// it). It counts as lost, with its events, and the fight screen says so once. A guided battle is
// only forgotten: the tutorial plays it again. True when a battle was counted.
bool SettleBattleUnderWay(Session& session);

// A running match's host in the game: the reports go into the session's profile.
class SessionMatchHost : public IMatchHost {
public:
    explicit SessionMatchHost(Session& session) : session_(session) {}
    // Sends fight_start and counts the game played.
    void OnMatchStarted(const MatchSetup& setup, const MatchStart& start) override;
    void OnMerge() override;
    void OnRelease() override;
    MatchRewards OnMatchEnded(const MatchResult& result) override;

private:
    Session& session_;
};

}  // namespace qb
