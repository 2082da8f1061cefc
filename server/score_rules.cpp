#include "server/score_rules.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace qb::server {

int64_t ScoreRules::Delta(int64_t rating, bool win) const {
    if (!win && rating == 0) return 0;
    int64_t league = 0;
    for (const auto& l : leagues)
        if (l.rating_min <= rating && rating <= l.rating_max) league = l.league_id;
    int64_t delta = 0;
    for (const auto& l : leagues)
        if (l.league_id == league) delta = win ? l.win_delta : l.lose_delta;
    return league == 0 ? 0 : delta;
}

int64_t ScoreRules::FightsIn(int64_t seconds) const {
    int64_t pace = std::max<int64_t>(1, min_fight_seconds);
    return 1 + std::max<int64_t>(0, seconds) / pace;
}

namespace {

// The bound of the league the rating stands in, in the direction of the move: while the rating
// stays inside it every fight makes the same change, so a run of fights is one multiplication.
int64_t LeagueEdge(const std::vector<LeagueRow>& leagues, int64_t rating, bool up) {
    const LeagueRow* holder = nullptr;
    for (const auto& l : leagues)
        if (l.rating_min <= rating && rating <= l.rating_max) holder = &l;
    if (!holder) return rating;
    return up ? holder->rating_max : holder->rating_min;
}

}  // namespace

std::pair<int64_t, int64_t> ScoreRules::Reach(int64_t from, int64_t fights) const {
    auto walk = [&](bool win) {
        int64_t rating = from, left = fights;
        // Each pass leaves one league (or stops where no fight changes anything), so the passes
        // are bounded by the table, however many fights there were.
        for (size_t pass = 0; left > 0 && pass <= 2 * leagues.size() + 2; ++pass) {
            int64_t d = Delta(rating, win);
            if (d == 0 || (win && d < 0)) break;
            int64_t edge = LeagueEdge(leagues, rating, d > 0);
            int64_t room = d > 0 ? edge - rating : rating - edge;
            int64_t step = d > 0 ? d : -d;
            int64_t inside = room / step + 1;  // fights until the rating leaves the league
            int64_t n = std::min(left, inside);
            rating += n * d;
            left -= n;
        }
        return rating;
    };
    int64_t low = walk(false), high = walk(true);
    return {std::min(low, from), std::max(high, from)};
}

std::optional<ScoreRules> LoadScoreRules(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the league table " + path;
        return std::nullopt;
    }
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("leagues") || !j["leagues"].is_array() ||
        j["leagues"].empty()) {
        error = path + " has no list of leagues";
        return std::nullopt;
    }
    ScoreRules rules;
    try {
        for (const auto& l : j["leagues"]) {
            LeagueRow row{l.at("leagueId").get<int64_t>(), l.at("rating_min").get<int64_t>(),
                          l.at("rating_max").get<int64_t>(), l.at("winRatingDelta").get<int64_t>(),
                          l.at("loseRatingDelta").get<int64_t>()};
            if (row.rating_max < row.rating_min) {
                error = path + ": a league ends below its start";
                return std::nullopt;
            }
            rules.leagues.push_back(row);
        }
    } catch (const nlohmann::json::exception& e) {
        error = path + ": " + e.what();
        return std::nullopt;
    }
    return rules;
}

}  // namespace qb::server
