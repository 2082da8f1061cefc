/*
 * Turns stored analytics events into an operations report. BuildReport reads the rows into memory
 * once and derives every section from that list into an ordered JSON object. ReportText,
 * ReportHtml and the chart helpers read only that object, by key, so a key renamed on one side
 * must be renamed on the other. RunReportCommand ties the steps together: options, leagues,
 * report, optional page, then text or JSON on standard output. Days are UTC day numbers counted
 * from 1970-01-01 until DayText formats them.
 */
#include "server/report.h"

#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace qb::server {

namespace {

using ojson = nlohmann::ordered_json;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day comes last. An era is 400 years, or 146097 days, after which the calendar repeats.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // (153 * month + 2) / 5 gives the days before a month counted from March = 0. January is month
    // 10, so (1530 + 2) / 5 = 306 days precede it.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 gives
    // 584388 and doe is 135080, which add up to 719468, so the result is 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// One event as the sections of BuildReport use it. day is the UTC day number, and event_id is
// empty when the database has none for the event.
struct Row {
    int64_t account = 0;
    std::string name;
    ojson params;  // key -> value (the intake's typed form unwrapped)
    int64_t day = 0;
    std::string event_id;
};

class Db {
public:
    explicit Db(const std::string& path) {
        // SQLite usually hands back a handle even when opening fails. The message is read from it
        // first, and then it has to be closed here, since the destructor does not run after a
        // throwing constructor.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
    }
    ~Db() { sqlite3_close(db_); }
    sqlite3* get() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// table_info yields one row per column with the name in field 1. A table that does not exist
// yields no rows, so the answer is false for any column.
bool HasColumn(sqlite3* db, const char* column) {
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(analytics_events)", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            found |= std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) == column;
    sqlite3_finalize(st);
    return found;
}

// Reads the events in id order, which need not be day order. The event_id and occurred_at columns
// are optional: the query is built from what the table has, with '' and received_at in their
// place.
std::vector<Row> ReadRows(const std::string& path, int64_t sinceDay) {
    Db db(path);
    const bool ids = HasColumn(db.get(), "event_id");
    const bool times = HasColumn(db.get(), "occurred_at");
    // "name" stands for the whole table here: when analytics_events is absent, this check fails
    // before the SELECT is prepared.
    if (!HasColumn(db.get(), "name"))
        throw std::runtime_error(path + " holds no analytics events (is it the services' database?)");
    std::string sql = std::string("SELECT account_id, name, params, ") +
                      (times ? "COALESCE(occurred_at, received_at)" : "received_at") + ", " +
                      (ids ? "COALESCE(event_id, '')" : "''") + " FROM analytics_events ORDER BY id";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot read " + path + ": " + sqlite3_errmsg(db.get()));
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        r.account = sqlite3_column_int64(st, 0);
        r.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // The false argument makes the parser return a discarded value instead of throwing. Text
        // that is not a JSON object leaves params empty, but the event still counts.
        auto typed = ojson::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), nullptr, false);
        r.params = ojson::object();
        if (typed.is_object())
            for (auto it = typed.begin(); it != typed.end(); ++it)
                r.params[it.key()] =
                    it.value().is_object() && it.value().contains("value") ? it.value()["value"] : it.value();
        int64_t t = sqlite3_column_int64(st, 3);
        // Division truncates toward zero, so times before 1970 are shifted to round down: -1 gives
        // (-1 - 86399) / 86400 = -1, the day before, where plain division would give 0.
        r.day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
        r.event_id = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        if (r.day >= sinceDay) rows.push_back(std::move(r));
    }
    // A step that ends in anything but SQLITE_DONE is a failure, not the end of the rows. The
    // message is copied before the statement is finalized.
    std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db.get());
    sqlite3_finalize(st);
    if (!error.empty()) throw std::runtime_error("cannot read " + path + ": " + error);
    return rows;
}

// Gives text for any kind of value: a missing key is "", a string is returned without quotes, and
// other values in their JSON form, so 7 becomes "7".
std::string Str(const ojson& p, const char* key) {
    auto it = p.find(key);
    if (it == p.end()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}
// Missing and non-numeric values both count as 0, so a number sent as the string "12" adds nothing
// to a sum.
double Num(const ojson& p, const char* key) {
    auto it = p.find(key);
    return it != p.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Separates currencies from hero cards in income events: a type that fails this test is counted as
// a hero.
bool IsCurrency(const std::string& type) {
    return type.rfind("currency_", 0) == 0 || type == "seasonPoints" || type == "real";
}

// Names the league whose inclusive range holds the rating. Without a match it falls back to bands
// of 500: 1234 gives "rating 1000-1499", and a negative rating falls in "rating 0-499".
std::string LeagueOf(const std::vector<ReportLeague>& leagues, int rating) {
    std::string name;
    for (const auto& l : leagues)
        if (l.rating_min <= rating && rating <= l.rating_max) name = l.name;  // the last match, as the game
    if (!name.empty()) return name;
    int band = (std::max(0, rating) / 500) * 500;
    return "rating " + std::to_string(band) + "-" + std::to_string(band + 499);
}

}  // namespace

// Accepts exactly YYYY-MM-DD and writes *day only on success. "2024-02-29" passes and "2023-02-29"
// does not.
bool ParseDay(const std::string& text, int64_t* day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // All eight positions must be digits before std::stoi runs; this keeps out signs and spaces,
    // which stoi would accept, and letters, on which it could throw.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The bool adds one day to February in a leap year.
    if (d > kDays[m - 1] + (m == 2 && leap)) return false;
    *day = DaysFromCivil(y, unsigned(m), unsigned(d));
    return true;
}

// Inverse of DaysFromCivil, again with years that start in March. For day 0, z becomes 719468, era
// is 4 and doe 135080; that gives yoe 369, doy 306 and mp 10, hence January 1 of 1969 + 1.
std::string DayText(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year of the era: 135080 - 92 + 3 -
    // 0 = 134991, and 134991 / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the year that began the March before, so the calendar
    // year is one higher.
    y += m <= 2;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(y), m, d);
    return buf;
}

// Returns an empty list and fills *error, when given, if the file cannot be read or has no
// "leagues" array. Entries that are not objects are skipped, and absent fields default to 0 or to
// "league N".
std::vector<ReportLeague> LoadReportLeagues(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return {};
    }
    // Parses without exceptions; bad JSON comes back as a discarded value, which the test below
    // catches.
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::vector<ReportLeague> out;
    if (j.is_discarded() || !j.contains("leagues") || !j["leagues"].is_array()) {
        if (error) *error = path + " has no list of leagues";
        return {};
    }
    for (const auto& l : j["leagues"]) {
        if (!l.is_object()) continue;
        out.push_back({l.value("leagueId", 0), l.value("rating_min", 0), l.value("rating_max", 0),
                       l.value("name", std::string("league ") + std::to_string(l.value("leagueId", 0)))});
    }
    return out;
}

// Builds the whole report in one go and throws std::runtime_error for a bad day or an unreadable
// database. Keys keep the order in which they are added here, which is also their order in the
// JSON output.
nlohmann::ordered_json BuildReport(const ReportOptions& options) {
    // With no start day, the smallest possible value lets every row through the filter in
    // ReadRows.
    int64_t since = INT64_MIN;
    if (options.since && !ParseDay(*options.since, &since))
        throw std::runtime_error("--since wants a day as YYYY-MM-DD, not '" + *options.since + "'");
    std::vector<Row> rows = ReadRows(options.db_path, since);

    ojson report;
    report["database"] = options.db_path;
    if (options.since) report["since"] = *options.since;
    report["events"] = int64_t(rows.size());

    // Event names, and ids seen more than once (the intake keeps one; a second would be a fault).
    // The game's nine events are always listed, so one that never arrives shows as 0.
    std::map<std::string, int64_t> byName;
    for (const char* name : {"fight_start", "fight_end", "income", "expense", "upgrade", "buildings",
                             "navigation", "onboarding", "iap_purchase"})
        byName[name] = 0;
    // Ids are counted per account, so the same id from two accounts is not a repeat. Rows without
    // an id are left out.
    std::map<std::pair<int64_t, std::string>, int> idCount;
    for (const auto& r : rows) {
        ++byName[r.name];
        if (!r.event_id.empty()) ++idCount[{r.account, r.event_id}];
    }
    ojson names = ojson::object();
    for (const auto& [n, c] : byName) names[n] = c;
    report["eventCounts"] = names;
    int64_t repeated = 0;
    // Counts the surplus copies, not the ids: an id seen three times adds 2.
    for (const auto& [k, c] : idCount) repeated += c > 1 ? c - 1 : 0;
    report["repeatedEventIds"] = repeated;

    // Daily active players.
    std::map<int64_t, std::set<int64_t>> active;
    std::map<int64_t, int64_t> firstDay;
    // active maps a day to its distinct players, so several events from one player on a day count
    // once. firstDay needs the comparison because a later row can carry an earlier day.
    for (const auto& r : rows) {
        active[r.day].insert(r.account);
        auto it = firstDay.find(r.account);
        if (it == firstDay.end() || r.day < it->second) firstDay[r.account] = r.day;
    }
    report["players"] = int64_t(firstDay.size());
    ojson dau = ojson::array();
    for (const auto& [day, who] : active)
        dau.push_back({{"day", DayText(day)}, {"players", int64_t(who.size())}});
    report["dailyActive"] = dau;

    // Retention: of the players whose first day lies at least N days before the last day of the
    // data, the share that played on their day N.
    int64_t lastDay = active.empty() ? 0 : active.rbegin()->first;
    ojson retention = ojson::array();
    for (int n : {1, 3, 7}) {
        int64_t cohort = 0, back = 0;
        for (const auto& [account, first] : firstDay) {
            // Leaves out players whose day N lies past the data, who could not have returned yet.
            // With last day 103, a player first seen on day 100 counts for N = 1 and 3 but not for
            // 7.
            if (first + n > lastDay) continue;
            ++cohort;
            auto it = active.find(first + n);
            // Tests for activity exactly on day N; playing on day 2 or 4 does not count as a
            // return on day 3.
            back += it != active.end() && it->second.count(account);
        }
        ojson one = {{"day", n}, {"cohort", cohort}, {"returned", back}};
        // An empty cohort gives null rather than a division by zero. ReportText and RetentionSvg
        // both test for that null.
        one["rate"] = cohort ? ojson(double(back) / double(cohort)) : ojson(nullptr);
        retention.push_back(one);
    }
    report["retention"] = retention;

    // The onboarding funnel: per tutorial step, the players who started and who completed it.
    struct Step {
        std::string name;
        std::set<int64_t> started, completed;
    };
    std::map<int64_t, Step> steps;
    for (const auto& r : rows) {
        if (r.name != "onboarding") continue;
        // Steps are keyed by myId and therefore listed in ascending id. If the step name varies
        // between events, the last row read decides it.
        auto& s = steps[int64_t(Num(r.params, "myId"))];
        s.name = Str(r.params, "step");
        (Str(r.params, "status") == "completed" ? s.completed : s.started).insert(r.account);
    }
    ojson funnel = ojson::array();
    for (const auto& [id, s] : steps)
        funnel.push_back({{"myId", id},
                          {"step", s.name},
                          {"started", int64_t(s.started.size())},
                          {"completed", int64_t(s.completed.size())}});
    report["onboardingFunnel"] = funnel;

    // Battles by the league the player was in when the battle began.
    struct Battles {
        int64_t win = 0, lose = 0, draw = 0;
        double duration = 0;
        int64_t n = 0;
        int minRating = 0;
    };
    std::map<std::string, Battles> battles;
    for (const auto& r : rows) {
        if (r.name != "fight_end") continue;
        // The event carries the rating after the battle, so the change is taken back: rating 1210
        // with ratingDelta 25 started at 1185.
        int before = int(Num(r.params, "rating") - Num(r.params, "ratingDelta"));
        std::string league = LeagueOf(options.leagues, before);
        auto& b = battles[league];
        // The n == 0 test lets the first battle set the minimum; otherwise the initial 0 would win
        // against any positive rating.
        if (b.n == 0 || before < b.minRating) b.minRating = before;
        std::string result = Str(r.params, "result");
        // A result other than these three still counts in battles and in the mean duration, so
        // win, lose and draw need not add up to the total.
        b.win += result == "win";
        b.lose += result == "lose";
        b.draw += result == "draw";
        b.duration += Num(r.params, "duration");
        ++b.n;
    }
    std::vector<std::pair<std::string, Battles>> ordered(battles.begin(), battles.end());
    // The map is in name order, which would put "rating 1000-1499" before "rating 500-999";
    // sorting by the lowest rating seen restores the ladder order.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.second.minRating < b.second.minRating; });
    ojson byLeague = ojson::array();
    for (const auto& [league, b] : ordered)
        byLeague.push_back({{"league", league},
                            {"battles", b.n},
                            {"win", b.win},
                            {"lose", b.lose},
                            {"draw", b.draw},
                            {"meanDuration", b.n ? b.duration / double(b.n) : 0.0}});
    report["battlesByLeague"] = byLeague;

    // Where each currency comes from and where it goes; hero cards apart.
    std::map<std::string, std::map<std::string, int64_t>> sources, sinks, cards;
    for (const auto& r : rows) {
        if (r.name != "income" && r.name != "expense") continue;
        std::string type = Str(r.params, "type");
        int64_t amount = int64_t(Num(r.params, "amount"));
        std::string source = Str(r.params, "source");
        if (r.name == "income")
            (IsCurrency(type) ? sources : cards)[type][source] += amount;
        else
            sinks[type][source] += -amount;
    }
    // The union of both sides, so a currency that was only earned or only spent still gets an
    // entry.
    std::set<std::string> currencies;
    for (const auto& [c, m] : sources) currencies.insert(c);
    for (const auto& [c, m] : sinks) currencies.insert(c);
    ojson flows = ojson::array();
    for (const auto& c : currencies) {
        ojson in = ojson::object(), out = ojson::object();
        int64_t tin = 0, tout = 0;
        // Indexing with [] creates an empty map for a currency without income, which leaves its
        // total at 0 and its list an empty object.
        for (const auto& [s, a] : sources[c]) in[s] = a, tin += a;
        for (const auto& [s, a] : sinks[c]) out[s] = a, tout += a;
        flows.push_back(
            {{"currency", c}, {"income", tin}, {"expense", tout}, {"sources", in}, {"sinks", out}});
    }
    report["currencyFlows"] = flows;
    ojson heroCards = ojson::array();
    for (const auto& [hero, m] : cards) {
        int64_t total = 0;
        ojson by = ojson::object();
        for (const auto& [s, a] : m) by[s] = a, total += a;
        heroCards.push_back({{"hero", hero}, {"cards", total}, {"sources", by}});
    }
    report["heroCardIncome"] = heroCards;

    // The shop: every purchase asked for, by item (a refused one counts as asked).
    struct Item {
        std::string type, priceType;
        int64_t id = 0, asked = 0, amount = 0;
        int64_t price = 0;
    };
    std::map<std::tuple<std::string, int64_t, std::string>, Item> items;
    for (const auto& r : rows) {
        if (r.name != "iap_purchase") continue;
        // The braces fill the fields in declaration order: type, priceType, id. The counters stay
        // 0.
        Item key{Str(r.params, "type"), Str(r.params, "price_type"), int64_t(Num(r.params, "myId"))};
        // The price type is part of the key, so one item sold for two currencies gives two lines.
        // The tuple also orders the list by type, then id, then price type.
        auto& it = items[{key.type, key.id, key.priceType}];
        it.type = key.type;
        it.priceType = key.priceType;
        it.id = key.id;
        ++it.asked;
        // Amount and price are overwritten, not summed: the report shows those of the last row
        // read for the item.
        it.amount = int64_t(Num(r.params, "amount"));
        it.price = int64_t(Num(r.params, "price"));
    }
    ojson shop = ojson::array();
    for (const auto& [k, it] : items)
        shop.push_back({{"myId", it.id},
                        {"type", it.type},
                        {"amount", it.amount},
                        {"price", it.price},
                        {"price_type", it.priceType},
                        {"purchases", it.asked}});
    report["shopPurchases"] = shop;
    return report;
}

// Renders the object from BuildReport as plain text. Streaming a JSON value prints its JSON form,
// so strings are fetched with get<std::string>() to avoid quotes while numbers are streamed
// directly.
std::string ReportText(const ojson& r) {
    std::ostringstream o;
    o << "Quillbarrow live operations: " << r["events"] << " events from " << r["players"]
      << (r["players"] == 1 ? " player" : " players");
    if (r.contains("since")) o << " since " << r["since"].get<std::string>();
    o << "\n\nEvents\n";
    for (auto it = r["eventCounts"].begin(); it != r["eventCounts"].end(); ++it)
        o << "  " << it.key() << ": " << it.value() << "\n";
    o << "  repeated event ids: " << r["repeatedEventIds"] << "\n\nDaily active players\n";
    for (const auto& d : r["dailyActive"])
        o << "  " << d["day"].get<std::string>() << ": " << d["players"] << "\n";
    o << "\nRetention\n";
    for (const auto& d : r["retention"]) {
        o << "  day " << d["day"] << ": ";
        if (d["rate"].is_null())
            o << "no players old enough yet\n";
        else
            o << d["returned"] << " of " << d["cohort"] << " ("
              << int(std::lround(d["rate"].get<double>() * 100)) << "%)\n";
    }
    o << "\nOnboarding funnel (started / completed)\n";
    for (const auto& s : r["onboardingFunnel"])
        o << "  " << s["myId"] << " " << s["step"].get<std::string>() << ": " << s["started"] << " / "
          << s["completed"] << "\n";
    o << "\nBattles by league (win / lose / draw, mean duration)\n";
    for (const auto& b : r["battlesByLeague"]) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.1f s", b["meanDuration"].get<double>());
        o << "  " << b["league"].get<std::string>() << ": " << b["battles"] << " battles, " << b["win"]
          << " / " << b["lose"] << " / " << b["draw"] << ", " << mean << "\n";
    }
    o << "\nCurrencies (sources and sinks)\n";
    for (const auto& c : r["currencyFlows"]) {
        // BuildReport has already turned the sign of expenses, so the minus is written here as
        // text.
        o << "  " << c["currency"].get<std::string>() << ": +" << c["income"] << " / -" << c["expense"]
          << "\n";
        for (auto it = c["sources"].begin(); it != c["sources"].end(); ++it)
            o << "      + " << it.key() << ": " << it.value() << "\n";
        for (auto it = c["sinks"].begin(); it != c["sinks"].end(); ++it)
            o << "      - " << it.key() << ": " << it.value() << "\n";
    }
    o << "\nShop purchases per item\n";
    if (r["shopPurchases"].empty()) o << "  none\n";
    for (const auto& s : r["shopPurchases"])
        o << "  " << s["type"].get<std::string>() << " " << s["myId"] << " (" << s["amount"] << " for "
          << s["price"] << " " << s["price_type"].get<std::string>() << "): " << s["purchases"] << "\n";
    return o.str();
}

namespace {

// Every text from the database is the players' devices' text: escaped before it meets markup.
std::string Esc(const std::string& s) {
    std::string out;
    // Works through the text once, character by character, so the & of an entity just written is
    // not escaped again: "<b>" becomes "&lt;b&gt;".
    for (char c : s) switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    return out;
}
// Takes a string's own text rather than its quoted JSON form; other values are dumped first and
// then escaped the same way.
std::string Esc(const ojson& v) {
    return Esc(v.is_string() ? v.get<std::string>() : v.dump());
}
// One decimal place, used for chart coordinates and the mean duration.
std::string F(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Draws the share of returning players against days 0 to 7. Points are joined in the order of the
// retention array, so that array must stay in ascending days.
std::string RetentionSvg(const ojson& r) {
    const double W = 520, H = 240, L = 50, B = 200, T = 20, R = 500;
    // Maps day 0 to 50 and day 7 to 500, the left and right edges of the plot.
    auto x = [&](double day) { return L + (R - L) * day / 7.0; };
    // SVG y grows downward, so a rate of 1 lands at 20, the top, 0.5 at 110 and 0 at 200.
    auto y = [&](double rate) { return B - (B - T) * rate; };
    std::ostringstream s;
    s << "<svg class=\"chart\" id=\"retention\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W
      << "\" height=\"" << H << "\" viewBox=\"0 0 " << W << " " << H
      << "\" role=\"img\" aria-label=\"Retention curve\">";
    for (int p = 0; p <= 100; p += 25)
        s << "<line x1=\"" << L << "\" x2=\"" << R << "\" y1=\"" << F(y(p / 100.0)) << "\" y2=\""
          << F(y(p / 100.0)) << "\" stroke=\"#ddd\"/><text x=\"" << L - 8 << "\" y=\"" << F(y(p / 100.0) + 4)
          << "\" text-anchor=\"end\" font-size=\"11\">" << p << "%</text>";
    // The curve starts at 100% on day 0, because each player was active on their own first day by
    // definition.
    std::string points = F(x(0)) + "," + F(y(1));
    // Collected apart and written after the polyline, since SVG paints later elements on top.
    std::ostringstream dots;
    dots << "<circle cx=\"" << F(x(0)) << "\" cy=\"" << F(y(1)) << "\" r=\"4\" fill=\"#2a6fdb\"/>";
    for (const auto& d : r["retention"]) {
        int day = d["day"];
        s << "<text x=\"" << F(x(day)) << "\" y=\"" << B + 18
          << "\" text-anchor=\"middle\" font-size=\"11\">day " << day << "</text>";
        // A day without a cohort keeps its axis label but gets no point, so the line runs straight
        // between its neighbours.
        if (d["rate"].is_null()) continue;
        double rate = d["rate"];
        points += " " + F(x(day)) + "," + F(y(rate));
        dots << "<circle cx=\"" << F(x(day)) << "\" cy=\"" << F(y(rate))
             << "\" r=\"4\" fill=\"#2a6fdb\"><title>day " << day << ": " << d["returned"] << " of "
             << d["cohort"] << "</title></circle>";
    }
    s << "<text x=\"" << F(x(0)) << "\" y=\"" << B + 18
      << "\" text-anchor=\"middle\" font-size=\"11\">day 0</text>";
    s << "<polyline fill=\"none\" stroke=\"#2a6fdb\" stroke-width=\"2.5\" points=\"" << points << "\"/>"
      << dots.str() << "</svg>";
    return s.str();
}

// Draws one row per tutorial step. Bar length shows completions, while the number of starts
// appears only in the tooltip.
std::string FunnelSvg(const ojson& r) {
    const auto& steps = r["onboardingFunnel"];
    // Starts at 1 so that the divisions below are defined when all counts are 0. Starts count
    // toward the scale too, so a full-length bar means completions equal to the largest count on
    // the chart.
    int64_t top = 1;
    for (const auto& s : steps)
        top = std::max({top, s["started"].get<int64_t>(), s["completed"].get<int64_t>()});
    const double rowH = 20, L = 200, W = 560;
    // The minimum of 40 leaves room for the message shown when there are no steps.
    double H = std::max(40.0, rowH * double(steps.size()) + 20);
    std::ostringstream s;
    s << "<svg class=\"chart\" id=\"funnel\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W
      << "\" height=\"" << F(H) << "\" viewBox=\"0 0 " << W << " " << F(H)
      << "\" role=\"img\" aria-label=\"Onboarding funnel\">";
    double yy = 10;
    for (const auto& st : steps) {
        double done = double(st["completed"].get<int64_t>()) / double(top);
        // The longest bar is 560 - 200 - 60 = 300 wide, and the 60 keeps space for the number
        // after it. With top = 40, 10 completions give 75; zero still leaves a sliver of 1.
        double w = std::max(1.0, (W - L - 60) * done);
        s << "<text x=\"" << L - 6 << "\" y=\"" << F(yy + 14) << "\" text-anchor=\"end\" font-size=\"11\">"
          << Esc(st["myId"]) << " " << Esc(st["step"]) << "</text><rect x=\"" << L << "\" y=\"" << F(yy + 2)
          << "\" width=\"" << F(w) << "\" height=\"" << rowH - 4 << "\" fill=\"#3aa76d\"><title>"
          << Esc(st["step"]) << ": " << st["completed"] << " completed, " << st["started"]
          << " started</title></rect><text x=\"" << F(L + w + 6) << "\" y=\"" << F(yy + 14)
          << "\" font-size=\"11\">" << st["completed"] << "</text>";
        yy += rowH;
    }
    if (steps.empty()) s << "<text x=\"10\" y=\"24\" font-size=\"12\">no onboarding events</text>";
    s << "</svg>";
    return s.str();
}

// Draws the sources and sinks of each currency as groups of bars. It runs in two passes, because
// the scale and the height depend on all groups.
std::string FlowsSvg(const ojson& r) {
    struct Bar {
        std::string label;
        int64_t value;
        bool in;
    };
    std::vector<std::pair<std::string, std::vector<Bar>>> groups;
    // One scale for all currencies, so bars can be compared between groups. It starts at 1 to keep
    // the division below defined.
    int64_t top = 1;
    for (const auto& c : r["currencyFlows"]) {
        std::vector<Bar> bars;
        for (auto it = c["sources"].begin(); it != c["sources"].end(); ++it)
            bars.push_back({it.key(), it.value().get<int64_t>(), true});
        for (auto it = c["sinks"].begin(); it != c["sinks"].end(); ++it)
            bars.push_back({it.key(), it.value().get<int64_t>(), false});
        for (const auto& b : bars) top = std::max(top, std::abs(b.value));
        groups.push_back({c["currency"].get<std::string>(), std::move(bars)});
    }
    const double rowH = 18, L = 220, W = 600;
    double rows = 0;
    // 1.5 rows of overhead per group must equal the 1.2 for the heading plus the 0.3 gap in the
    // drawing loop, or the last bars run past the viewBox. A single group of two bars needs 3.5 *
    // 18 + 20 = 83.
    for (const auto& g : groups) rows += 1.5 + double(g.second.size());
    double H = std::max(40.0, rows * rowH + 20);
    std::ostringstream s;
    s << "<svg class=\"chart\" id=\"flows\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W
      << "\" height=\"" << F(H) << "\" viewBox=\"0 0 " << W << " " << F(H)
      << "\" role=\"img\" aria-label=\"Currency sources and sinks\">";
    double yy = 10;
    for (const auto& [currency, bars] : groups) {
        s << "<text x=\"4\" y=\"" << F(yy + 13) << "\" font-size=\"12\" font-weight=\"bold\">"
          << Esc(currency) << "</text>";
        yy += rowH * 1.2;
        for (const auto& b : bars) {
            // The width uses the magnitude, because a negative width is invalid in SVG; the label
            // prints the value with its own sign. With top = 1000, a value of 250 gives 310 * 0.25
            // = 77.5.
            double w = std::max(1.0, (W - L - 70) * double(std::abs(b.value)) / double(top));
            s << "<text x=\"" << L - 6 << "\" y=\"" << F(yy + 12)
              << "\" text-anchor=\"end\" font-size=\"11\">" << (b.in ? "+ " : "- ") << Esc(b.label)
              << "</text><rect x=\"" << L << "\" y=\"" << F(yy + 2) << "\" width=\"" << F(w) << "\" height=\""
              << rowH - 5 << "\" fill=\"" << (b.in ? "#3aa76d" : "#d9534f") << "\"/><text x=\""
              << F(L + w + 6) << "\" y=\"" << F(yy + 12) << "\" font-size=\"11\">" << b.value << "</text>";
            yy += rowH;
        }
        yy += rowH * 0.3;
    }
    if (groups.empty()) s << "<text x=\"10\" y=\"24\" font-size=\"12\">no currency events</text>";
    s << "</svg>";
    return s.str();
}

}  // namespace

// Builds the page as one string with its styles, charts and script inline, so it needs no other
// file. Text values pass through Esc, while counts and amounts, which BuildReport stores as
// numbers, are streamed as they are.
std::string ReportHtml(const ojson& r) {
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quillbarrow live "
         "operations</title>"
         "<style>body{font-family:sans-serif;margin:24px;color:#222;max-width:1000px}h2{margin-top:32px;"
         "border-bottom:"
         "1px solid #ccc}table{border-collapse:collapse}td,th{padding:3px 10px;border-bottom:1px solid "
         "#eee;text-"
         "align:right}td:first-child,th:first-child{text-align:left}.note{color:#666}</style></head><body>\n";
    h << "<h1>Quillbarrow live operations</h1><p class=\"note\">" << r["events"] << " events from "
      << r["players"] << (r["players"] == 1 ? " player" : " players");
    if (r.contains("since")) h << " since " << Esc(r["since"]);
    h << "; repeated event ids: " << r["repeatedEventIds"] << "</p>\n";

    h << "<h2>Daily active players</h2><table><tr><th>day</th><th>players</th></tr>";
    for (const auto& d : r["dailyActive"])
        h << "<tr><td>" << Esc(d["day"]) << "</td><td>" << d["players"] << "</td></tr>";
    // Each chart comes from its own helper and reads the same arrays as the tables, so the two
    // show the same figures.
    h << "</table>\n<h2>Retention</h2>" << RetentionSvg(r)
      << "<table><tr><th>day</th><th>returned</th><th>of</th></tr>";
    // The table shows the counts behind the curve; a day without a cohort appears here as 0 of 0.
    for (const auto& d : r["retention"])
        h << "<tr><td>day " << d["day"] << "</td><td>" << d["returned"] << "</td><td>" << d["cohort"]
          << "</td></tr>";
    h << "</table>\n<h2>Onboarding funnel</h2>" << FunnelSvg(r)
      << "\n<h2>Battles by league</h2><table><tr><th>league"
      << "</th><th>battles</th><th>win</th><th>lose</th><th>draw</th><th>mean duration (s)</th></tr>";
    for (const auto& b : r["battlesByLeague"])
        h << "<tr><td>" << Esc(b["league"]) << "</td><td>" << b["battles"] << "</td><td>" << b["win"]
          << "</td><td>" << b["lose"] << "</td><td>" << b["draw"] << "</td><td>"
          << F(b["meanDuration"].get<double>()) << "</td></tr>";
    h << "</table>\n<h2>Currency sources and sinks</h2>" << FlowsSvg(r)
      << "\n<h2>Shop purchases per item</h2><table>"
      << "<tr><th>item</th><th>amount</th><th>price</th><th>purchases</th></tr>";
    for (const auto& s : r["shopPurchases"])
        h << "<tr><td>" << Esc(s["type"]) << " " << s["myId"] << "</td><td>" << s["amount"] << "</td><td>"
          << s["price"] << " " << Esc(s["price_type"]) << "</td><td>" << s["purchases"] << "</td></tr>";
    h << "</table>\n<h2>Events</h2><table><tr><th>event</th><th>count</th></tr>";
    // Event names are the keys of this object, so the loop needs iterators: a range-based for
    // would give only the counts.
    for (auto it = r["eventCounts"].begin(); it != r["eventCounts"].end(); ++it)
        h << "<tr><td>" << Esc(it.key()) << "</td><td>" << it.value() << "</td></tr>";
    h << "</table>\n";
    // Marks each chart the browser laid out with a size, so a check of the page can tell.
    h << "<script>window.addEventListener('load',function(){var n=0;document.querySelectorAll('svg.chart')"
         ".forEach(function(s){var "
         "b=s.getBBox();if(b.width>0&&b.height>0){s.setAttribute('data-drawn','yes');n++;}});"
         "document.body.setAttribute('data-charts-drawn',String(n));});</script>\n</body></html>\n";
    return h.str();
}

// Returns 0 on success and 2 when the report cannot be built or the page cannot be written; for
// command-line errors the code comes from CLI11.
int RunReportCommand(int argc, char** argv) {
    CLI::App app{"quillbarrow-server report: the live-operations figures of an analytics database"};
    ReportOptions options;
    std::string since, html, leagues;
    bool json = false;
    app.add_option("--db", options.db_path, "the services' SQLite database")->required();
    app.add_option("--since", since, "leave out the events before this day (YYYY-MM-DD, UTC)");
    app.add_flag("--json", json, "print the figures as JSON");
    app.add_option("--html", html, "also write one self-contained page with charts to this file");
    app.add_option("--leagues", leagues, "RatingOptions.json whose leagues group the battles")
        ->default_val(std::string(QB_REPORT_DATA_DIR) + "/Options/Meta/RatingOptions.json");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help also arrives here as an exception; exit prints the help or the error and picks
        // the matching code.
        return app.exit(e);
    }
    // An empty --since is the same as leaving it out. The format is checked later, in BuildReport,
    // whose exception is caught below.
    if (!since.empty()) options.since = since;
    std::string error;
    options.leagues = LoadReportLeagues(leagues, &error);
    // Running without leagues is allowed: LeagueOf then groups the battles by bands of 500.
    if (options.leagues.empty())
        std::cerr << "quillbarrow-server report: " << error << "; battles are grouped by rating band\n";
    ojson report;
    try {
        report = BuildReport(options);
    } catch (const std::exception& e) {
        std::cerr << "quillbarrow-server report: " << e.what() << "\n";
        return 2;
    }
    // The page is written before anything goes to standard output, so a failed write prints no
    // figures.
    if (!html.empty()) {
        std::ofstream out(html, std::ios::trunc);
        out << ReportHtml(report);
        // Closing flushes the buffer, so the check after it also catches errors, such as a full
        // disk, that show up only at that point.
        out.close();
        if (!out) {
            std::cerr << "quillbarrow-server report: cannot write " << html << "\n";
            return 2;
        }
    }
    std::cout << (json ? report.dump(2) + "\n" : ReportText(report));
    return 0;
}

}  // namespace qb::server
