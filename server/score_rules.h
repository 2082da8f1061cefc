// What a rating can plausibly be: it moves only by the league table's win and loss changes, one
// fight at a time, and fights take time. The services keep the last stored rating and when it was
// stored; a new one further away than the fights since could carry it is refused (and logged), so
// a client cannot write itself to the top of the board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qb::server {

// One row of the league table (RatingOptions.json's `leagues`).
struct LeagueRow {
    int64_t league_id = 0;
    int64_t rating_min = 0;
    int64_t rating_max = 0;
    int64_t win_delta = 0;
    int64_t lose_delta = 0;
};

struct ScoreRules {
    // The statistic that holds the rating; other statistics are not bounded.
    std::string statistic = "PlayerScore";
    std::vector<LeagueRow> leagues;
    // A fight is never shorter than this (gates fall after a walk and a siege, at the earliest).
    int64_t min_fight_seconds = 20;
    // Where a new player's rating stands before the first fight.
    int64_t start_rating = 0;

    // The change one fight of that outcome makes at `rating`, as the game works it out: the last
    // league holding the rating names the league; the last row of that league gives the change; a
    // loss at exactly 0 changes nothing.
    int64_t Delta(int64_t rating, bool win) const;
    // The lowest and highest rating `fights` fights can lead to from `from` (all lost, all won).
    std::pair<int64_t, int64_t> Reach(int64_t from, int64_t fights) const;
    // How many fights fit in `seconds` (at least one: the fight this update reports).
    int64_t FightsIn(int64_t seconds) const;
};

// The league table from a RatingOptions.json; nullopt with error set when it cannot be read or
// holds no league.
std::optional<ScoreRules> LoadScoreRules(const std::string& rating_options_path, std::string& error);

}  // namespace qb::server
