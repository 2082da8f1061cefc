// The profile's side of a battle: the match's inputs taken from the profile, and the match's
// reports and result written back to it (fight count, lose streak, the opponent index, gold,
// season points, rating, the daily counters, the guided battles' steps) and saved.
#pragma once

#include "battle/match_setup.h"

namespace qb {

class Session;

// The player's side of the next match as the profile has it now.
MatchSetup MatchSetupFor(const Session& session);

// Writes a finished match into the profile and saves it; returns what it paid.
MatchRewards ApplyMatchResult(Session& session, const MatchResult& result);

// A running match's host in the game: the reports go into the session's profile.
class SessionMatchHost : public IMatchHost {
public:
    explicit SessionMatchHost(Session& session) : session_(session) {}
    void OnMatchStarted(const MatchSetup& setup) override;
    void OnMerge() override;
    void OnRelease() override;
    MatchRewards OnMatchEnded(const MatchResult& result) override;

private:
    Session& session_;
};

}  // namespace qb
