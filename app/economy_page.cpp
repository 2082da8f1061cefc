/*
 * Turns a JSON lab summary into one HTML string, in page order: targets table, daily progress,
 * currency flows, weekly win rate, unlocks. For the daily charts, DailyMean reduces a persona's
 * players to one number per day, and those numbers become a Series that Chart draws as inline SVG.
 * The persona names are listed once, and a persona's position in that list picks its colour, so it
 * keeps the same colour from chart to chart. Text taken from the summary passes through Esc before
 * it enters the markup. Nothing is kept between calls.
 */
#include "app/economy_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace qb::app {

namespace {

using nlohmann::ordered_json;

// Picked with k % 6, so a seventh persona gets the first colour again. The 6 written at those
// places must follow the length of this list.
const char* const kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

// Replaces characters in one pass, so the & of an entity it has just written is not escaped again:
// "a<b" becomes "a&lt;b". A single quote passes unchanged, so the result fits element text or a
// double-quoted attribute, not a single-quoted one.
std::string Esc(const std::string& text) {
    std::string out;
    for (char c : text) switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    return out;
}

// Shortens a number for axis labels and the source table: 1234567 gives "1.2M", 12345 gives "12k",
// 250.4 gives "250", 3 gives "3" and 0.5 gives "0.50".
std::string Num(double v) {
    char text[32];
    // The size is tested without its sign, so -25000 takes the same branch as 25000 and prints
    // "-25k".
    const double a = std::fabs(v);
    if (a >= 1e6)
        std::snprintf(text, sizeof text, "%.1fM", v / 1e6);
    else if (a >= 1e4)
        std::snprintf(text, sizeof text, "%.0fk", v / 1e3);
    else if (a >= 100 || v == std::floor(v))
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// One line or one set of bars in a chart. values[i] belongs to day or week i + 1, and dashed is
// read only when lines are drawn.
struct Series {
    std::string name;
    std::string color;
    bool dashed = false;
    std::vector<double> values;
};

// A line chart over days (or weeks, with `bars`), with an optional band of good values.
std::string Chart(const std::string& id, const std::string& title, const std::vector<Series>& series,
                  const std::string& xName, bool bars = false, double bandLow = NAN, double bandHigh = NAN,
                  double fixedMax = NAN) {
    // The margins leave a plot area 398 wide and 160 high, from (52, 26) to (450, 186), with the
    // title above it and the labels to the left and below.
    const double W = 460, H = 220, L = 52, R = 10, T = 26, B = 34;
    // The longest series sets the number of places on the x axis; shorter ones simply end earlier.
    size_t n = 0;
    double top = 0;
    for (const auto& s : series) {
        n = std::max(n, s.values.size());
        for (double v : s.values) top = std::max(top, v);
    }
    // The band's upper edge counts towards the scale, so the band fits even when every value lies
    // below it. A fixed maximum then overrides whatever was found.
    if (!std::isnan(bandHigh)) top = std::max(top, bandHigh);
    if (!std::isnan(fixedMax)) top = fixedMax;
    // y divides by top, so a chart with no data or only zeros needs a scale other than zero.
    if (top <= 0) top = 1;
    // An automatic scale gets 8 % of headroom (a peak of 50 gives a top of 54); a fixed one is
    // kept exact, so that 1.0 puts the gridlines at quarters.
    top *= std::isnan(fixedMax) ? 1.08 : 1.0;
    // A single point goes to the middle of the plot, which also avoids dividing by n - 1 = 0.
    auto x = [&](double i) { return L + (n <= 1 ? 0.5 : i / double(n - 1)) * (W - L - R); };
    // Left edge of bar k in slot i. The bars of a slot share 80 % of its width after a 10 % gap:
    // with 4 weeks and 2 series a slot is 99.5 wide and each bar 39.8.
    auto xb = [&](size_t i, size_t k) {
        const double slot = (W - L - R) / double(std::max<size_t>(n, 1));
        const double bar = slot * 0.8 / double(std::max<size_t>(series.size(), 1));
        return L + slot * double(i) + slot * 0.1 + bar * double(k);
    };
    // SVG's y grows downwards, so the value is flipped: 0 lands at 186 and top at 26.
    auto y = [&](double v) { return T + (1 - v / top) * (H - T - B); };
    std::ostringstream s;
    // The id is written as it is, without Esc, so callers pass plain names such as "flow-0".
    s << "<svg class=\"chart\" id=\"" << id << "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W
      << "\" height=\"" << H << "\" viewBox=\"0 0 " << W << " " << H << "\">";
    s << "<text x=\"" << L << "\" y=\"16\" font-size=\"13\" font-weight=\"bold\">" << Esc(title) << "</text>";
    // Only bandLow is tested, so a band needs both bounds. It is written before the gridlines and
    // the data because SVG paints later elements on top.
    if (!std::isnan(bandLow))
        s << "<rect x=\"" << L << "\" y=\"" << y(bandHigh) << "\" width=\"" << (W - L - R) << "\" height=\""
          << (y(bandLow) - y(bandHigh)) << "\" fill=\"#dfd\"/>";
    for (int g = 0; g <= 4; ++g) {
        const double v = top * g / 4;
        s << "<line x1=\"" << L << "\" x2=\"" << (W - R) << "\" y1=\"" << y(v) << "\" y2=\"" << y(v)
          << "\" stroke=\"#eee\"/><text x=\"" << (L - 4) << "\" y=\"" << (y(v) + 4)
          << "\" font-size=\"10\" text-anchor=\"end\">" << Num(v) << "</text>";
    }
    for (size_t i = 0; i < n; ++i) {
        // Up to 12 places are all labelled; beyond that every fifth and the last. 30 days show 1,
        // 6, 11, 16, 21, 26 and 30.
        const bool label = n <= 12 || i % 5 == 0 || i + 1 == n;
        if (!label) continue;
        const double at =
            bars ? xb(i, 0) + (W - L - R) / double(n) * 0.4 - (W - L - R) / double(n) * 0.1 : x(double(i));
        s << "<text x=\"" << at << "\" y=\"" << (H - B + 14) << "\" font-size=\"10\" text-anchor=\"middle\">"
          << (i + 1) << "</text>";
    }
    s << "<text x=\"" << ((W + L) / 2) << "\" y=\"" << (H - 4)
      << "\" font-size=\"10\" text-anchor=\"middle\">" << Esc(xName) << "</text>";
    for (size_t k = 0; k < series.size(); ++k) {
        const auto& ser = series[k];
        if (bars) {
            // Must match the slot and bar sizes in xb, or the bars would overlap or drift apart.
            const double slot = (W - L - R) / double(std::max<size_t>(n, 1));
            const double bar = slot * 0.8 / double(std::max<size_t>(series.size(), 1));
            for (size_t i = 0; i < ser.values.size(); ++i)
                s << "<rect x=\"" << xb(i, k) << "\" y=\"" << y(ser.values[i]) << "\" width=\"" << bar
                  << "\" height=\"" << (y(0) - y(ser.values[i])) << "\" fill=\"" << ser.color << "\"/>";
        } else {
            s << "<polyline fill=\"none\" stroke=\"" << ser.color << "\" stroke-width=\"2\""
              << (ser.dashed ? " stroke-dasharray=\"5,3\"" : "") << " points=\"";
            for (size_t i = 0; i < ser.values.size(); ++i)
                s << x(double(i)) << "," << y(ser.values[i]) << " ";
            s << "\"/>";
        }
        // The legend runs three entries to a row inside the top of the plot. Entry k = 4 is the
        // second of the second row, at x = 52 + 8 + 140 = 200 and y = 26 + 12 + 13 = 51.
        const double lx = L + 8 + double(k % 3) * 140, ly = T + 12 + double(k / 3) * 13;
        s << "<rect x=\"" << lx << "\" y=\"" << (ly - 8) << "\" width=\"10\" height=\"3\" fill=\""
          << ser.color << "\"/><text x=\"" << (lx + 14) << "\" y=\"" << ly << "\" font-size=\"10\">"
          << Esc(ser.name) << "</text>";
    }
    s << "</svg>";
    return s.str();
}

// The mean over a persona's players of one figure of each day.
std::vector<double> DailyMean(const ordered_json& players,
                              const std::function<double(const ordered_json&)>& of) {
    // The player with the most days sets the length. No players gives an empty result, which Chart
    // accepts.
    size_t days = 0;
    for (const auto& p : players) days = std::max(days, p["days"].size());
    std::vector<double> out(days, 0);
    for (size_t d = 0; d < days; ++d) {
        double sum = 0;
        int count = 0;
        for (const auto& p : players)
            if (d < p["days"].size()) {
                // A player who has no such day is left out of both sum and count rather than
                // counted as zero. With runs of 3 and 2 days, the third day is the first player's
                // figure alone.
                sum += of(p["days"][d]);
                ++count;
            }
        out[d] = count ? sum / count : 0;
    }
    return out;
}

// Mean level over the day's deck: levels 3, 4 and 5 give 4. An empty deck gives 0 instead of a
// division by zero.
double DeckLevel(const ordered_json& day) {
    double sum = 0;
    for (const auto& h : day["deck"]) sum += h["level"].get<double>();
    return day["deck"].empty() ? 0 : sum / double(day["deck"].size());
}

// Share of the entries in unlocks that are not empty: [[a], [], [b, c]] gives 2/3. A day with no
// entries gives 0, which still counts in the mean over players.
double NewShare(const ordered_json& day) {
    double with = 0;
    for (const auto& u : day["unlocks"]) with += !u.empty();
    return day["unlocks"].empty() ? 0 : with / double(day["unlocks"].size());
}

}  // namespace

// Only command, seconds and stopped have defaults. The other keys are read with the const
// operator[], which requires them to exist, and get throws when a value has a type it cannot
// convert.
std::string EconomyPage(const ordered_json& summary) {
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quillbarrow economy "
         "lab</title><style>body{font-family:sans-serif;margin:20px;color:#222;max-width:1000px}"
         "h2{margin-top:28px;border-bottom:1px solid #ccc}table{border-collapse:collapse}"
         "td,th{padding:3px 8px;border-bottom:1px solid "
         "#eee;text-align:left;vertical-align:top;font-size:13px}"
         ".pass{color:#080;font-weight:bold}.fail{color:#c00;font-weight:bold}.note{color:#666}"
         "svg.chart{margin:4px}</style></head><body>\n";
    h << "<h1>Economy lab</h1><p class=\"note\">" << Esc(summary.value("command", std::string()))
      << " &middot; " << summary.value("seconds", 0.0) << " s"
      << (summary.value("stopped", false) ? " &middot; stopped early: what was played" : "") << "</p>\n";
    const ordered_json& personas = summary["personas"];
    std::vector<std::string> names;
    // ordered_json keeps insertion order, so table rows, legends and colours follow the order of
    // the personas in the summary.
    for (auto it = personas.begin(); it != personas.end(); ++it) names.push_back(it.key());

    h << "<h2>Targets</h2><table><tr><th>persona</th><th>target</th><th>wanted</th><th>measured</th>"
         "<th></th></tr>";
    for (const auto& name : names)
        for (const auto& t : personas[name]["summary"]["targets"]) {
            std::string measured;
            // The measured value may have any JSON shape. Strings are taken with get because dump
            // would add quotes; an array ["a", 2] reads "a; 2" and an object {"x": 5} reads "x 5".
            const ordered_json& m = t["measured"];
            if (m.is_string()) {
                measured = m.get<std::string>();
            } else if (m.is_array()) {
                for (const auto& e : m)
                    measured +=
                        (measured.empty() ? "" : "; ") + (e.is_string() ? e.get<std::string>() : e.dump());
            } else if (m.is_object()) {
                for (auto it = m.begin(); it != m.end(); ++it)
                    measured += (measured.empty() ? "" : ", ") + it.key() + " " +
                                (it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
            } else {
                measured = m.dump();
            }
            h << "<tr><td>" << Esc(name) << "</td><td>" << Esc(t["name"].get<std::string>()) << "</td><td>"
              << Esc(t["target"].get<std::string>()) << "</td><td>" << Esc(measured) << "</td><td class=\""
              << (t["pass"].get<bool>() ? "pass\">pass" : "fail\">FAIL") << "</td></tr>";
        }
    h << "</table>\n";

    // Builds one solid line per persona from a figure of a day. It captures names and personas by
    // reference, so it is usable only inside this call.
    auto perPersona = [&](const std::function<double(const ordered_json&)>& of) {
        std::vector<Series> out;
        for (size_t k = 0; k < names.size(); ++k)
            out.push_back({names[k], kColors[k % 6], false, DailyMean(personas[names[k]]["players"], of)});
        return out;
    };
    h << "<h2>Progress over days</h2>";
    h << Chart("rating", "Rating (mean of the players)",
               perPersona([](const ordered_json& d) { return d["rating"].get<double>(); }), "day");
    h << Chart("heroes", "Heroes found",
               perPersona([](const ordered_json& d) { return d["heroesFound"].get<double>(); }), "day");
    h << Chart("deck", "Mean deck level", perPersona(DeckLevel), "day");
    h << Chart("citadel", "Citadel level",
               perPersona([](const ordered_json& d) { return d["citadel"]["level"].get<double>(); }), "day");
    h << Chart("road", "Trophy road claimed to",
               perPersona([](const ordered_json& d) { return d["road"]["claimedTo"].get<double>(); }), "day");
    h << Chart("season", "Season level",
               perPersona([](const ordered_json& d) { return d["season"]["level"].get<double>(); }), "day");

    h << "<h2>Currency flows</h2><p class=\"note\">Income (solid) and spending (dashed) a day, and the "
         "balance "
         "at the day's end; means of the players.</p>";
    // Numbers the chart ids in the order of the currency list: flow-0 and balance-0 are gold, 1 is
    // silver, 2 is gems.
    int chart = 0;
    for (const char* currency : {"gold", "silver", "gems"}) {
        std::vector<Series> flows, balances;
        for (size_t k = 0; k < names.size(); ++k) {
            const auto& players = personas[names[k]]["players"];
            // Income and spending of a persona share one colour, and the dashes tell them apart.
            // The lambda holds currency by reference, which is fine because DailyMean calls it
            // before returning.
            flows.push_back(
                {names[k] + " income", kColors[k % 6], false, DailyMean(players, [&](const ordered_json& d) {
                     return d["income"][currency]["total"].get<double>();
                 })});
            flows.push_back(
                {names[k] + " spending", kColors[k % 6], true, DailyMean(players, [&](const ordered_json& d) {
                     return d["spending"][currency]["total"].get<double>();
                 })});
            // Balances go to a separate chart, whose axis is scaled without regard to the flows.
            balances.push_back(
                {names[k], kColors[k % 6], false, DailyMean(players, [&](const ordered_json& d) {
                     return d["balances"][currency].get<double>();
                 })});
        }
        h << Chart("flow-" + std::to_string(chart), std::string(currency) + ": income and spending a day",
                   flows, "day");
        h << Chart("balance-" + std::to_string(chart), std::string(currency) + ": balance", balances, "day");
        ++chart;
    }
    // Where each currency came from and went, over the whole run.
    h << "<table><tr><th>persona</th><th>currency</th><th>income by source</th><th>spending by "
         "source</th></tr>";
    for (const auto& name : names)
        for (const char* currency : {"gold", "silver", "gems"}) {
            // These are totals over all players and days, not means as in the charts: two players
            // earning 100 and 50 a day from one source for 2 days show 300. The map sorts the
            // sources by name.
            std::map<std::string, double> in, out;
            for (const auto& p : personas[name]["players"])
                for (const auto& d : p["days"]) {
                    for (auto it = d["income"][currency]["bySource"].begin();
                         it != d["income"][currency]["bySource"].end(); ++it)
                        in[it.key()] += it.value().get<double>();
                    for (auto it = d["spending"][currency]["bySource"].begin();
                         it != d["spending"][currency]["bySource"].end(); ++it)
                        out[it.key()] += it.value().get<double>();
                }
            auto list = [](const std::map<std::string, double>& m) {
                std::string t;
                for (const auto& [k, v] : m) t += (t.empty() ? "" : ", ") + k + " " + Num(v);
                return t.empty() ? std::string("none") : t;
            };
            h << "<tr><td>" << Esc(name) << "</td><td>" << currency << "</td><td>" << Esc(list(in))
              << "</td><td>" << Esc(list(out)) << "</td></tr>";
        }
    h << "</table>";

    h << "<h2>Weekly win rate</h2>";
    {
        std::vector<Series> rates;
        for (size_t k = 0; k < names.size(); ++k) {
            // Weekly rates come ready from the persona's summary, so they do not pass through
            // DailyMean.
            Series s{names[k], kColors[k % 6], false, {}};
            for (const auto& w : personas[names[k]]["summary"]["weeks"])
                s.values.push_back(w["winRate"].get<double>());
            rates.push_back(s);
        }
        // With the scale fixed at 1.0, the band from 0.65 to 0.50 always covers y = 82 to 106,
        // whatever the rates are.
        h << Chart("winrate", "Share of fights won (the band: 50 % to 65 %)", rates, "week", true, 0.50, 0.65,
                   1.0);
    }
    h << "<h2>Unlocks per session</h2>";
    // The band from 0.5 to 1.0 shades the upper half of the plot.
    h << Chart("unlocks", "Share of sessions that brought something new", perPersona(NewShare), "day", false,
               0.5, 1.0, 1.0);
    // Counts the items in the entries, where NewShare counts the entries that have any: [[a], [],
    // [b, c]] gives 3 / 3 = 1 here.
    h << Chart("unlock-count", "Unlocks per session", perPersona([](const ordered_json& d) {
                   double n = 0;
                   for (const auto& u : d["unlocks"]) n += double(u.size());
                   return d["unlocks"].empty() ? 0.0 : n / double(d["unlocks"].size());
               }),
               "day");
    // Marks each chart the browser laid out with a size, so a check of the page can tell.
    h << "<script>window.addEventListener('load',function(){var n=0;document.querySelectorAll('svg.chart')"
         ".forEach(function(s){var "
         "b=s.getBBox();if(b.width>0&&b.height>0){s.setAttribute('data-drawn','yes');"
         "n++;}});document.body.setAttribute('data-charts-drawn',String(n));});</script>\n</body></html>\n";
    return h.str();
}

}  // namespace qb::app
