/*
 * Plays one simulated player through a run of days and returns a JSON report of how their economy
 * went. PlayLabPlayer owns the clock and the optional services, and calls PlaySession for each
 * session hour; that runs the whole game from start to close on the simulated clock. While it
 * runs, Count sums the game's analytics events into the day's DayFlows. Afterwards Unlocks
 * compares the saves around the session, and DayJson joins flows, unlocks and the last save into
 * the day's entry. Sessions share the clock and the profile folder, so they must run one after
 * another.
 */
#include "game/economy_lab.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "analytics/services_analytic.h"
#include "engine/assets.h"
#include "engine/wall_clock.h"
#include "game/game_app.h"
#include "game/online_services.h"
#include "game/simulated_clock.h"
#include "meta/core/autoplay_spending.h"

namespace qb {

namespace {

using nlohmann::ordered_json;

constexpr double kFrameSeconds = 1.0 / 60.0;
// A session that runs out of time in the middle of a fight plays the fight out: a player does
// not walk away from one. This bounds the wait.
constexpr int64_t kMaxExtraFrames = 20 * 60 * 60;
// The uploads and events of a session's end get this many frames to land.
constexpr int kFlushFrames = 600;

// Null tells Count to skip the event. The keys must match the list in FlowsJson: a currency added
// only here would be summed but not reported.
const char* CurrencyKey(const std::string& type) {
    if (type == "currency_hard") return "gems";
    if (type == "currency_soft_core") return "gold";
    if (type == "currency_soft_buildings") return "silver";
    if (type == "seasonPoints") return "seasonPoints";
    return nullptr;
}

// What one day brought, summed from the game's own analytics events as they were sent.
struct DayFlows {
    std::map<std::string, std::map<std::string, double>> income, spending;  // currency -> source
    int won = 0, lost = 0, drawn = 0;
};

void Count(DayFlows& d, const analytics::AnalyticsEvent& e) {
    const auto& p = e.parameters;
    if (e.name == "income" || e.name == "expense") {
        const char* key = CurrencyKey(p.value("type", std::string()));
        if (!key) return;
        // The event's name decides the direction, so the sign is dropped: an expense of -50 and
        // one of 50 both add 50 to spending.
        const double amount = std::fabs(p.value("amount", 0.0));
        const std::string source = p.value("source", std::string("unknown"));
        (e.name == "income" ? d.income : d.spending)[key][source] += amount;
    } else if (e.name == "fight_end") {
        const std::string result = p.value("result", std::string());
        if (result == "win")
            ++d.won;
        else if (result == "lose")
            ++d.lost;
        else if (result == "draw")
            ++d.drawn;
    }
}

ordered_json FlowsJson(const std::map<std::string, std::map<std::string, double>>& flows) {
    ordered_json out = ordered_json::object();
    // A fixed list rather than the map's own keys, so a day without any gems still reports a total
    // of 0 and an empty bySource.
    for (const char* c : {"gems", "gold", "silver", "seasonPoints"}) {
        ordered_json sources = ordered_json::object();
        double total = 0;
        if (auto it = flows.find(c); it != flows.end())
            for (const auto& [source, amount] : it->second) {
                sources[source] = std::llround(amount);
                // The total adds the unrounded amounts, so it can differ from the sum of the
                // printed sources: two sources of 0.4 print as 0 and 0, with a total of 1.
                total += amount;
            }
        out[c] = {{"total", std::llround(total)}, {"bySource", sources}};
    }
    return out;
}

// Takes the last league whose minimum is reached, so the list must run from low to high: with
// minimums 0, 100 and 300, a rating of 150 gives the second. Null when the rating is below all of
// them; otherwise the pointer is good only while the options live.
const League* LeagueOf(const RatingOptions& rating, int value) {
    const League* found = nullptr;
    for (const auto& l : rating.leagues)
        if (value >= l.rating_min) found = &l;
    return found;
}

// The enum's number is the level, so the order of the house types matters. Callers leave the
// Citadel out first, as its level is kept in citadelLevel.
int HouseLevel(const BuildingSaveData& b) {
    return int(b.type);
}

// What a session brought that the player did not have before it.
std::vector<std::string> Unlocks(const Save& before, const Save& after, const MetaData& meta) {
    std::vector<std::string> out;
    for (const auto& h : after.heroesCollection) {
        auto old = std::find_if(before.heroesCollection.begin(), before.heroesCollection.end(),
                                [&](const HeroesCollectionData& e) { return e.hero == h.hero; });
        // A hero missing from the earlier save counts as not found. One found during the session
        // gives only the "new hero" line, even if it was also upgraded.
        const bool wasFound = old != before.heroesCollection.end() && old->isFound;
        const std::string name(EnumName(h.hero));
        if (h.isFound && !wasFound)
            out.push_back("new hero " + name);
        else if (h.isFound && old != before.heroesCollection.end() && h.level > old->level)
            out.push_back("hero upgrade " + name + " to " + std::to_string(h.level));
    }
    // Only the end point is compared, so claims at 100, 200 and 300 in one session give a single
    // line, for 300.
    if (after.lastClaimedRating > before.lastClaimedRating)
        out.push_back("road reward at " + std::to_string(after.lastClaimedRating));
    // Only a rise is reported, and only the league reached at the end; dropping to a lower league
    // adds nothing.
    const League* was = LeagueOf(meta.ratingOptions, before.rating);
    const League* now = LeagueOf(meta.ratingOptions, after.rating);
    if (now && (!was || now->rating_min > was->rating_min)) out.push_back("league " + now->name);
    if (after.citadelLevel > before.citadelLevel)
        out.push_back("citadel level " + std::to_string(after.citadelLevel));
    // Comparing the best house of each faction means that raising a weaker one is not news: levels
    // 2 and 3 becoming 3 and 3 add no line. A faction without a house before starts from 0.
    std::map<int, int> bestBefore, bestAfter;  // faction -> highest house level
    for (const auto& b : before.buildingsData)
        if (b.type != BuildingType::Citadel)
            bestBefore[int(b.faction)] = std::max(bestBefore[int(b.faction)], HouseLevel(b));
    for (const auto& b : after.buildingsData)
        if (b.type != BuildingType::Citadel)
            bestAfter[int(b.faction)] = std::max(bestAfter[int(b.faction)], HouseLevel(b));
    for (const auto& [faction, level] : bestAfter)
        if (level > bestBefore[faction])
            out.push_back("house " + std::string(EnumName(Faction(faction))) + " level " +
                          std::to_string(level));
    // The season level carries a fraction, so whole levels are compared: 2.9 to 3.1 reports level
    // 3, while 3.1 to 3.9 reports nothing.
    if (int(std::floor(after.seasonLevel)) > int(std::floor(before.seasonLevel)))
        out.push_back("season level " + std::to_string(int(std::floor(after.seasonLevel))));
    return out;
}

// The last entry is taken as the road's end, so the road must be in rising order. An empty road
// ends at 0.
int LastRoadRating(const MetaData& meta) {
    return meta.ratingOptions.trophyRoad.empty() ? 0 : meta.ratingOptions.trophyRoad.back().rating;
}

// A hero without an upgrade entry tops out at level 1, so it counts as being at its top level as
// soon as it is found.
int MaxCardLevel(const MetaData& meta, Heroes hero) {
    for (const auto& u : meta.cardsUpgradeOptions.cardsUpgrade)
        if (u.hero == hero) {
            int top = 1;
            for (const auto& l : u.levelRequirements) top = std::max(top, l.level);
            return top;
        }
    return 1;
}

// Balances, deck, houses and progress are the state at the close of the day's last session, while
// income, spending and fights are sums over the whole day.
ordered_json DayJson(int day, int sessions, const Save& s, const MetaData& meta, const DayFlows& flows,
                     const std::vector<std::vector<std::string>>& sessionUnlocks) {
    ordered_json d;
    d["day"] = day;
    d["sessions"] = sessions;
    d["balances"] = {{"gems", std::llround(s.currency_hard)},
                     {"gold", std::llround(s.currency_soft_core)},
                     {"silver", std::llround(s.currency_soft_buildings)},
                     {"seasonPoints", std::llround(s.seasonPoints)}};
    d["income"] = FlowsJson(flows.income);
    d["spending"] = FlowsJson(flows.spending);
    const League* league = LeagueOf(meta.ratingOptions, s.rating);
    d["rating"] = s.rating;
    d["league"] = league ? league->name : "";
    d["fights"] = {{"won", flows.won}, {"lost", flows.lost}, {"drawn", flows.drawn}};
    ordered_json deck = ordered_json::array();
    int found = 0, maxed = 0;
    for (const auto& h : s.heroesCollection) {
        if (h.inDeck) deck.push_back({{"hero", std::string(EnumName(h.hero))}, {"level", h.level}});
        if (h.isFound) {
            ++found;
            if (h.level >= MaxCardLevel(meta, h.hero)) ++maxed;
        }
    }
    // The number of kinds comes from the game's data, not the save, so heroes the profile has no
    // entry for still stand between the player and a finished collection.
    const int kinds = int(meta.metaResourcesOptions.heroesCardsViewList.size());
    d["deck"] = deck;
    d["heroesFound"] = found;
    d["heroKinds"] = kinds;
    d["heroesAtTopLevel"] = maxed;
    ordered_json houses = ordered_json::array();
    for (const auto& b : s.buildingsData)
        if (b.type != BuildingType::Citadel)
            houses.push_back({{"faction", std::string(EnumName(b.faction))}, {"level", HouseLevel(b)}});
    d["houses"] = houses;
    d["citadel"] = {{"level", s.citadelLevel}, {"top", meta.sceneOptions.maxCitadelLevel}};
    d["road"] = {{"claimedTo", s.lastClaimedRating}, {"end", LastRoadRating(meta)}};
    d["season"] = {{"level", s.seasonLevel}, {"claimedTo", s.lastClaimedLevel}};
    d["login"] = {{"daysLogin", s.daysLogin}, {"claimedDay", s.claimedDayNumber}};
    ordered_json perSession = ordered_json::array();
    // One array for each session, even an empty one, so that an unlock's position tells which
    // session brought it.
    for (const auto& u : sessionUnlocks) perSession.push_back(u);
    d["unlocks"] = perSession;
    d["finished"] = {{"road", s.lastClaimedRating >= LastRoadRating(meta)},
                     {"collection", kinds > 0 && maxed >= kinds},
                     {"citadel", s.citadelLevel >= meta.sceneOptions.maxCitadelLevel}};
    return d;
}

// One start of the game to its close: the sign-in, the persona's minutes of play (a fight under
// way is played out), the last save and its upload. Returns what the profile held at the end,
// or nothing when the game did not start.
struct SessionEnd {
    Save atLoad;  // the profile as the session loaded it
    Save atClose;
};

// Builds a new GameApp over the same profile folder each time, so progress carries over as it
// would between real launches. The caller passes the same flows for all sessions of a day, and
// they add up there.
std::optional<SessionEnd> PlaySession(const LabPlayer& player, engine::SimulatedWallClock& clock,
                                      const std::string& url, uint64_t seed, DayFlows& flows,
                                      const LabHooks& hooks, std::string* error) {
    SessionEnd end;
    bool loaded = false;
    GameAppOptions o;
    o.dataDir = player.dataDir;
    o.profileDir = player.dir / "profile";
    o.autoplay = true;
    o.skipTutorial = true;
    o.seed = seed;
    o.clock = &clock;
    GameApp game(o);
    ApplySpending(player.persona.spending, game.session().spending);
    game.session().meta.newProfileStartsInBattle = true;
    std::unique_ptr<OnlineServices> online;
    // Declared after the game, so it is destroyed before it on every return. An empty url leaves
    // it null and the session plays offline.
    if (!url.empty()) online = ConnectServices(game, url, o.profileDir, 1);
    if (!game.Start(error)) return std::nullopt;
    if (auto* a = game.Analytics())
        a->observer = [&flows](const analytics::AnalyticsEvent& e) { Count(flows, e); };
    online::Task<void> signIn;
    if (online) {
        // The flag is shared with SignIn so that the save manager can tell a sign-in still under
        // way from one that ended without success; only the second makes the cloud unreachable.
        auto ended = std::make_shared<bool>(false);
        online::GameServices* services = online->services.get();
        game.session().saveManager.cloudUnreachable = [ended, services] {
            return !services->IsSignedIn() && *ended;
        };
        signIn = SignIn(*services, ended);
    }
    online::GameServices* services = online ? online->services.get() : nullptr;
    // Five minutes make 5 * 60 * 60 = 18000 frames.
    const int64_t frames = std::llround(double(player.persona.sessionMinutes) * 60.0 / kFrameSeconds);
    for (int64_t frame = 0;; ++frame) {
        if (hooks.stop && hooks.stop()) break;
        const bool inFight = game.CurrentSceneName() == kGameSceneName;
        // After 18000 planned frames the session closes at once outside a fight; inside one it
        // goes on until the fight scene is left, or to frame 90000 at the latest. The stop hook
        // above does not wait for a fight.
        if (frame >= frames && (!inFight || frame >= frames + kMaxExtraFrames)) break;
        StepOnSimulatedClock(game, services, clock);
        // The meta game's days and the village wait for the server's time, as in `play`.
        if (services) game.session().meta.currentServerTimestamp = services->Clock().currentServerTimestamp;
        // Copied once, on the first frame after loading finishes, before later frames of play can
        // change the profile.
        if (!loaded && game.session().meta.loadFinished) {
            loaded = true;
            end.atLoad = *game.session().saveManager.save;
        }
    }
    // A fight still under way when the player was told to stop counts as given up, as when the
    // window closes.
    game.AbandonBattle();
    // Follows AbandonBattle so that the save includes the outcome of giving up, and precedes the
    // flush loop so that its upload can still go out.
    game.session().meta.SaveData();
    if (online) {
        auto* sa = game.Analytics() ? game.Analytics()->servicesAnalytic() : nullptr;
        for (int i = 0; i < kFlushFrames; ++i) {
            // Events are waited for only when they can be sent: without a sign-in or consent they
            // would stay pending and use up all the flush frames.
            const bool events = sa && services->IsSignedIn() && !sa->waitingForConsent() &&
                                (sa->pendingCount() > 0 || sa->delivering());
            if (!online->cloud->Busy() && !events && services->Http().InFlight() == 0) break;
            while (services->Http().InFlight() > 0) game.ProcessWorld().RunPosted();
            // The clock moves only after the requests in flight are done, so slow replies cost no
            // simulated time and the flush adds at most 600 frames, ten simulated seconds.
            game.ProcessWorld().Step();
            if (sa) sa->Pump();
            clock.Advance(kFrameSeconds);
        }
        DisconnectServices(*online);
    }
    // The observer refers to the caller's flows; clearing it keeps events sent while the game is
    // torn down out of the day's sums.
    if (auto* a = game.Analytics()) a->observer = nullptr;
    end.atClose = *game.session().saveManager.save;
    // If loading never finished, both saves are the same, so a first session reports no unlocks
    // instead of comparing with an empty profile.
    if (!loaded) end.atLoad = end.atClose;
    return end;
}

}  // namespace

// Must run before the game starts, as PlaySession does. A new persona setting reaches the autoplay
// only once it is copied here too.
void ApplySpending(const PersonaSpending& from, AutoplaySpending& to) {
    to.order = from.order;
    to.buyChests = from.buyChests;
    to.gemsForGold = from.gemsForGold;
    to.housesPerVisit = from.housesPerVisit;
    to.saveGoldForCards = from.saveGoldForCards;
}

// Failures are returned in "error" rather than thrown where they are handled here; "complete" then
// stays false and the days already finished remain in the report.
ordered_json PlayLabPlayer(const LabPlayer& player, const LabHooks& hooks) {
    ordered_json out;
    out["persona"] = player.persona.name;
    out["player"] = player.index;
    out["seed"] = player.seed;
    out["days"] = ordered_json::array();
    out["complete"] = false;

    std::filesystem::create_directories(player.dir / "profile");
    engine::AssetProvider assets(player.dataDir.empty() ? engine::AssetProvider::DefaultRoot()
                                                        : player.dataDir);
    DataErrors errors;
    std::optional<MetaData> meta = LoadMetaData(assets, errors);
    if (!meta) {
        out["error"] = "the meta data does not load";
        return out;
    }
    // Declared before the services so that it outlives them: their time callback holds a reference
    // to it.
    engine::SimulatedWallClock clock(player.start);
    // The player's own services, on the player's clock, with their database in its folder: the
    // report reads the days as this player lived them.
    std::shared_ptr<void> services;
    std::string url;
    if (hooks.startServices) {
        try {
            services = hooks.startServices(
                player.dir / "profile", [&clock] { return clock.Now(); }, &url);
        } catch (const std::exception& e) {
            out["error"] = std::string("the in-process services did not start: ") + e.what();
            return out;
        }
    }
    // Seeded from the player alone, so the same seed gives the same start delays.
    std::mt19937_64 random(player.seed);
    std::uniform_real_distribution<double> jitter(0.0, double(player.persona.startJitterMinutes) * 60.0);
    Save last;
    uint64_t session = 0;
    bool stopped = false;
    for (int day = 0; day < player.days && !stopped; ++day) {
        DayFlows flows;
        std::vector<std::vector<std::string>> unlocks;
        for (float hour : player.persona.sessionHours) {
            // Day 1 at hour 8.5 is 86400 + 30600 = 117000 seconds after the start, plus a delay
            // from 0 up to the persona's jitter.
            const int64_t at = player.start + int64_t(day) * 86400 + std::llround(double(hour) * 3600.0) +
                               std::llround(jitter(random));
            // Sessions never overlap: a late one starts when the one before it has closed.
            if (at > clock.Now()) clock.Set(at);
            std::string error;
            // The multiplier keeps the sessions of neighbouring players apart: player seed 7
            // starts at 7000022 and seed 8 at 8000025, each rising by one a session.
            auto played =
                PlaySession(player, clock, url, player.seed * 1000003 + ++session, flows, hooks, &error);
            if (!played) {
                out["error"] = error;
                return out;
            }
            // The first session counts from the new profile as it loaded (its starting heroes are
            // no find); later ones from the close of the one before.
            unlocks.push_back(Unlocks(session == 1 ? played->atLoad : last, played->atClose, *meta));
            last = played->atClose;
            if (hooks.stop && hooks.stop()) {
                stopped = true;
                break;
            }
        }
        // A day cut short by the stop hook is still reported, with the sessions played so far;
        // only "complete" shows that the run ended early.
        out["days"].push_back(DayJson(day, int(unlocks.size()), last, *meta, flows, unlocks));
        if (hooks.dayDone) hooks.dayDone(day);
    }
    out["complete"] = !stopped;
    return out;
}

}  // namespace qb
