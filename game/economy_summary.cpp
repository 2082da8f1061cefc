/*
 * Turns the day records of one persona's players into weekly figures and a pass or fail verdict.
 * SummarizePersona first cuts the runs to the days they all share, then pools fights and sessions
 * over the players week by week. The unrounded weekly rates feed the first targets, and the later
 * ones read the balances, income and spending up to the last shared day. Target gives each verdict
 * the same shape, and the overall pass is the AND of them.
 */
#include "game/economy_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qb {

namespace {

using nlohmann::ordered_json;

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
    return text;
}

ordered_json Target(const std::string& name, const std::string& target, ordered_json measured, bool pass) {
    return {{"name", name}, {"target", target}, {"measured", std::move(measured)}, {"pass", pass}};
}

}  // namespace

// Reads the records through const operator[], which does not create missing keys, so each day must
// already hold the fields used below.
ordered_json SummarizePersona(const ordered_json& players) {
    // The days every player played: a run stopped early is judged on what all of them reached.
    size_t days = players.empty() ? 0 : SIZE_MAX;
    // The shortest run sets the length: runs of 30, 30 and 12 days give 12 days, hence one whole
    // week, and days 8 to 12 count only in the last-day targets.
    for (const auto& p : players) days = std::min(days, p["days"].size());
    const size_t weeks = days / 7;

    ordered_json weekList = ordered_json::array();
    std::vector<double> winRates, newShares;
    for (size_t w = 0; w < weeks; ++w) {
        long won = 0, lost = 0, drawn = 0, sessions = 0, withNew = 0;
        for (const auto& p : players)
            for (size_t d = w * 7; d < w * 7 + 7; ++d) {
                const auto& day = p["days"][d];
                won += day["fights"]["won"].get<long>();
                lost += day["fights"]["lost"].get<long>();
                drawn += day["fights"]["drawn"].get<long>();
                // Each entry of "unlocks" stands for one session; an empty one is a session that
                // brought nothing new.
                for (const auto& u : day["unlocks"]) {
                    ++sessions;
                    if (!u.empty()) ++withNew;
                }
            }
        // Draws count as fights, so 6 won, 3 lost and 1 drawn is a rate of 0.6. The sums span all
        // players, so one who fights more weighs more.
        const long fights = won + lost + drawn;
        const double rate = fights > 0 ? double(won) / double(fights) : 0;
        const double share = sessions > 0 ? double(withNew) / double(sessions) : 0;
        // Kept unrounded for the verdicts: 0.8004 is reported as 0.8 but fails the 80 % limit.
        winRates.push_back(rate);
        newShares.push_back(share);
        weekList.push_back({{"week", w + 1},
                            {"fights", fights},
                            {"won", won},
                            {"lost", lost},
                            {"drawn", drawn},
                            {"winRate", std::round(rate * 1000) / 1000},
                            {"sessions", sessions},
                            {"sessionsWithNew", withNew},
                            {"shareWithNew", std::round(share * 1000) / 1000}});
    }

    ordered_json targets = ordered_json::array();
    if (weeks >= 1) {
        targets.push_back(
            Target("week 1 win rate", "at most 80 %", Percent(winRates[0]), winRates[0] <= 0.80));
    }
    if (weeks >= 2) {
        bool ok = true;
        ordered_json measured = ordered_json::array();
        // Indices 1 to 3 are weeks 2 to 4; a shorter run is judged on the weeks it has.
        for (size_t w = 1; w < std::min<size_t>(weeks, 4); ++w) {
            measured.push_back("week " + std::to_string(w + 1) + ": " + Percent(winRates[w]));
            ok = ok && winRates[w] >= 0.50 && winRates[w] <= 0.65;
        }
        targets.push_back(Target("weekly win rate, weeks 2 to 4", "50 % to 65 %", measured, ok));
    }
    if (weeks >= 1) {
        bool ok = true;
        ordered_json measured = ordered_json::array();
        for (size_t w = 0; w < weeks; ++w) {
            measured.push_back("week " + std::to_string(w + 1) + ": " + Percent(newShares[w]));
            ok = ok && newShares[w] >= 0.5;
        }
        targets.push_back(
            Target("sessions that bring something new, every week", "at least 50 %", measured, ok));
    }
    // Needs no whole week, so a 5-day run still gets these three targets.
    if (days > 0) {
        // On the last day: nobody has finished the road, the collection and the citadel all three.
        long allDone = 0, road = 0, collection = 0, citadel = 0;
        // No balance above its last 7 days of income, and a sink in use for each currency.
        double worst = 0;
        std::string worstWhat;
        std::vector<double> spent(std::size(kSpentCurrencies), 0);
        for (const auto& p : players) {
            const auto& last = p["days"][days - 1];
            const auto& f = last["finished"];
            road += f["road"].get<bool>();
            collection += f["collection"].get<bool>();
            citadel += f["citadel"].get<bool>();
            // Counted per player: the three single counts can all be above zero while nobody has
            // finished everything.
            allDone += f["road"].get<bool>() && f["collection"].get<bool>() && f["citadel"].get<bool>();
            for (size_t c = 0; c < std::size(kSpentCurrencies); ++c) {
                const char* name = kSpentCurrencies[c];
                double income = 0;
                // With 30 days this sums indices 23 to 29. Below 7 days it starts at 0, as the
                // unsigned subtraction would wrap.
                for (size_t d = days >= 7 ? days - 7 : 0; d < days; ++d)
                    income += p["days"][d]["income"][name]["total"].get<double>();
                for (size_t d = 0; d < days; ++d)
                    spent[c] += p["days"][d]["spending"][name]["total"].get<double>();
                const double balance = last["balances"][name].get<double>();
                // A balance of 500 on an income of 400 gives 1.25 and fails. With no income, any
                // positive balance gets a huge finite ratio, since JSON has no infinity.
                const double ratio = income > 0 ? balance / income : (balance > 0 ? 1e9 : 0);
                // The empty check records the first pair even at ratio 0, so "where" is filled
                // whenever there is a player.
                if (ratio > worst || worstWhat.empty()) {
                    worst = ratio;
                    char text[160];
                    std::snprintf(text, sizeof text, "%s, player %d: balance %.0f, last 7 days' income %.0f",
                                  name, p["player"].get<int>(), balance, income);
                    worstWhat = text;
                }
            }
        }
        targets.push_back(Target("last day: road, collection and citadel not all finished", "no player",
                                 {{"allFinished", allDone},
                                  {"road", road},
                                  {"collection", collection},
                                  {"citadel", citadel},
                                  {"players", players.size()}},
                                 allDone == 0));
        targets.push_back(Target("last day: no balance above its last 7 days of income", "ratio at most 1",
                                 {{"worstRatio", std::round(worst * 100) / 100}, {"where", worstWhat}},
                                 worst <= 1.0));
        ordered_json sinks = ordered_json::object();
        bool allSunk = true;
        for (size_t c = 0; c < std::size(kSpentCurrencies); ++c) {
            sinks[kSpentCurrencies[c]] = std::llround(spent[c]);
            // Tests the unrounded sum over all players and days: one player's spending is enough.
            allSunk = allSunk && spent[c] > 0;
        }
        targets.push_back(Target("every currency has a sink in use", "each spent", sinks, allSunk));
    }
    // Without a shared day there are no targets, and that is a fail, not a pass by default.
    bool pass = !targets.empty();
    for (const auto& t : targets) pass = pass && t["pass"].get<bool>();
    return {{"days", days}, {"weeks", weekList}, {"targets", targets}, {"pass", pass}};
}

}  // namespace qb
