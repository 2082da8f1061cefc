// The meta records' reader: every record goes through the validating JSON reader, so a fault
// names its file and key like the battle's faults do.
#include <map>
#include <set>

#include "config/battle_data_loader.h"
#include "config/daily_options.h"
#include "config/json_reader.h"
#include "config/meta_data.h"
#include "config/village_data.h"
#include "engine/assets.h"

namespace qb {

// Upper bounds of the meta numbers: currencies and prices are added up in a profile's ints.
static constexpr double kMaxMetaAmount = 1e7;
// Applied to parameterDelta alone; the lower bound there is 0, so a faction's delta can only raise
// a parameter.
static constexpr double kMaxMetaPercent = 10000;

// Record readers found by argument-dependent lookup from the list reader; file-local by `static`.
static bool ReadValue(const JsonNode& node, FactionInfo& out) {
    // Every ReadValue here follows one pattern: refuse a node that is not an object, then read
    // each key and fold the result into ok. Required stands to the left of `&& ok` on purpose:
    // written the other way round, the first fault would short-circuit the later reads and hide
    // their faults from the same run.
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("faction", out.faction);
    ok = r.Required("parameter", out.parameter) && ok;
    ok = r.Required("parameterDelta", out.parameterDelta, Between(0, kMaxMetaPercent)) && ok;
    return ok;
}

static bool ReadValue(const JsonNode& node, FactionName& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("faction", out.faction);
    return r.Required("factionName", out.factionName) && ok;
}

static bool ReadValue(const JsonNode& node, ParametersValue& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("type", out.type);
    return r.Required("value", out.value) && ok;
}

static bool ReadValue(const JsonNode& node, CardsLevel& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    // An entry holds the cost of reaching its level, and a card starts below the first upgrade, so
    // the lowest level accepted is 2.
    bool ok = r.Required("level", out.level, Between(2, kMaxHeroCardLevel));
    ok = r.Required("cardsRequired", out.cardsRequired, Between(0, kMaxMetaAmount)) && ok;
    return r.Required("softRequired", out.softRequired, Between(0, kMaxMetaAmount)) && ok;
}

static bool ReadValue(const JsonNode& node, CardsUpgrade& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("hero", out.hero);
    // Leaves early because the rise check below compares neighbours and needs a list that was read
    // without faults. A fault in the hero does not stop it, so both kinds of fault can show up
    // together.
    if (!r.Required("levelRequirements", out.levelRequirements)) return false;
    // Each level once and in rising order: the upgrade takes the entry of the next level, and a
    // repeated level would hide the second price from the designer.
    for (size_t i = 1; i < out.levelRequirements.size(); ++i)
        if (out.levelRequirements[i].level <= out.levelRequirements[i - 1].level)
            r.Member("levelRequirements")
                .Element(i)
                .Member("level")
                .Error("levels must rise: " + std::to_string(out.levelRequirements[i].level) + " after " +
                       std::to_string(out.levelRequirements[i - 1].level));
    // A level out of order is reported but does not clear ok. For levels 2, 3, 3 the fault lands
    // on element 2, and it is the error count in LoadMetaData that then refuses the data.
    return ok;
}

static bool ReadValue(const JsonNode& node, League& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("leagueId", out.leagueId, AtLeast(0));
    ok = r.Required("rating_min", out.rating_min, Between(0, kRatingCeiling)) && ok;
    ok = r.Required("rating_max", out.rating_max, Between(0, kRatingCeiling)) && ok;
    ok = r.Required("winRatingDelta", out.winRatingDelta, Between(0, kRatingCeiling)) && ok;
    // The one delta here that may be negative: the sign of a loss comes from the data, while
    // winRatingDelta must be 0 or more.
    ok = r.Required("loseRatingDelta", out.loseRatingDelta, Between(-kRatingCeiling, kRatingCeiling)) && ok;
    r.Optional("leagueIcon", out.leagueIcon);
    ok = r.Required("name", out.name) && ok;
    // Compared only once every required key was read, since a bound that failed to read would give
    // a second, misleading fault. Equal bounds pass: 200 to 200 is a league of one rating, 300 to
    // 200 is an error.
    if (ok && out.rating_min > out.rating_max)
        node.Error("rating_min " + std::to_string(out.rating_min) + " is above rating_max " +
                   std::to_string(out.rating_max));
    return ok;
}

static bool ReadValue(const JsonNode& node, TrophyRoadItem& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("rating", out.rating, Between(0, kRatingCeiling));
    ok = r.Required("resourceType", out.resourceType) && ok;
    ok = r.Required("type", out.type, AtLeast(0)) && ok;
    ok = r.Required("amount", out.amount, Between(1, kMaxMetaAmount)) && ok;
    // The checks below pick the meaning of `type` by resourceType, so both must have been read
    // properly first.
    if (!ok) return false;
    // For cards `type` is a Heroes number. Only the upper end needs a test, as AtLeast(0) above
    // has already refused negatives. A chest id is not looked at here; LoadMetaData hands the
    // finished road to LoadChestData.
    if (out.resourceType == ResourceType::cards && out.type >= kHeroKindCount)
        r.Member("type").Error("no hero kind has the number " + std::to_string(out.type));
    // The count is tested before the cast, so IsBalance only sees numbers that belong to the enum.
    // That leaves 0, 1, 2 and 5: the numbers 3 (real) and 4 (notCurrency) are in range but have no
    // balance to pay into.
    if (out.resourceType == ResourceType::currency &&
        (out.type >= EnumNames<CurrencyType>::count || !IsBalance(CurrencyType(out.type))))
        r.Member("type").Error(std::to_string(out.type) + " is not a currency with a balance");
    return true;
}

static bool ReadValue(const JsonNode& node, HeroesCardsView& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("hero", out.hero);
    ok = r.Required("rarity", out.rarity) && ok;
    r.Optional("heroSprite", out.heroSprite);
    r.Optional("condition", out.condition);
    return ok;
}

static bool ReadValue(const JsonNode& node, CurrenciesDropView& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("value", out.value, Between(0, kMaxMetaAmount));
    return r.Required("sprite_drop", out.sprite_drop) && ok;
}

static bool ReadValue(const JsonNode& node, CurrenciesView& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    // Only the type is demanded. The templates and pictures are optional, and their results do not
    // enter ok.
    bool ok = r.Required("type", out.type);
    r.Optional("templateSmall", out.templateSmall);
    r.Optional("templateBig", out.templateBig);
    r.Optional("sprite_drop", out.sprite_drop);
    r.Optional("sprite_price", out.sprite_price);
    return ok;
}

static bool ReadValue(const JsonNode& node, ButtonReward& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("type", out.type);
    // The kind is kept as a string rather than an enum, so its allowed words are compared by hand.
    // The test on ok keeps a missing type from being reported a second time as a wrong one.
    if (ok && out.type != "facebook" && out.type != "rateUs") {
        r.Member("type").Error("expected facebook or rateUs, got " + out.type);
        ok = false;
    }
    ok = r.Required("resourceType", out.resourceType) && ok;
    ok = r.Required("id", out.id, AtLeast(0)) && ok;
    return r.Required("amount", out.amount, Between(1, kMaxMetaAmount)) && ok;
}

namespace {

// The results of Required are mostly dropped in these section readers: faults gather in the shared
// error list, and reading on after one lets a single run show them all.
void ReadMetaGameOptions(ObjectReader& r, MetaGameOptions& o) {
    r.Required("startCurrencySoftCore", o.startCurrencySoftCore, Between(0, kMaxMetaAmount));
    r.Required("baseBuildingCost", o.baseBuildingCost, Between(0, kMaxMetaAmount));
    r.Required("citadelPricesByLevel", o.citadelPricesByLevel);
    r.Required("factionInfo", o.factionInfo);
    r.Required("mergeUpgradeLevels", o.mergeUpgradeLevels);
    // The list is indexed by the battle's result code 0, 1 or 2, so a shorter list would be read
    // past its end. The length is looked at only after a good read, which keeps a missing list
    // down to one fault.
    if (r.Required("incomeGoldFromBattle", o.incomeGoldFromBattle) && o.incomeGoldFromBattle.size() != 3)
        r.Member("incomeGoldFromBattle")
            .Error("expected 3 entries (defeat, win, draw), got " +
                   std::to_string(o.incomeGoldFromBattle.size()));
    if (r.Required("baseDeck", o.baseDeck)) {
        if (o.baseDeck.size() != size_t(kMetaDeckSize))
            r.Member("baseDeck")
                .Error("a deck has " + std::to_string(kMetaDeckSize) + " heroes, got " +
                       std::to_string(o.baseDeck.size()));
        // insert gives false in `second` when the hero is already in the set, so the fault points
        // at the repeat and not at the first use: in a deck of A, B, A it is element 2.
        std::set<Heroes> seen;
        for (size_t i = 0; i < o.baseDeck.size(); ++i)
            if (!seen.insert(o.baseDeck[i]).second)
                r.Member("baseDeck")
                    .Element(i)
                    .Error(std::string(EnumName(o.baseDeck[i])) + " is twice in the deck");
    }
    r.Optional("factionNames", o.factionNames);
    // The list is read without a range, so each price is held to the limits here. The index in the
    // fault is the entry's position, which is the citadel level minus one.
    for (size_t i = 0; i < o.citadelPricesByLevel.size(); ++i)
        if (o.citadelPricesByLevel[i] < 0 || o.citadelPricesByLevel[i] > kMaxMetaAmount)
            r.Member("citadelPricesByLevel")
                .Element(i)
                .Error("must be between 0 and " + FormatNumber(kMaxMetaAmount) + ", got " +
                       FormatNumber(o.citadelPricesByLevel[i]));
}

void ReadSceneOptions(ObjectReader& r, MetaSceneOptions& o) {
    r.Required("maxCitadelLevel", o.maxCitadelLevel, Between(1, 100));
    r.Required("defaultBuildingsLevel", o.defaultBuildingsLevel, Between(1, 100));
    r.Optional("dragOffsetForBuildings", o.dragOffsetForBuildings, AtLeast(0));
    r.Optional("waitingInTheHouseTime", o.waitingInTheHouseTime, AtLeast(0));
    // Without the list there is no order to judge, so the missing key stays the only fault.
    if (!r.Required("paramsValues", o.paramsValues)) return;
    // The controller adds parameter deltas by position, so the list must name every parameter
    // once, in member order.
    bool inOrder = int(o.paramsValues.size()) == EnumNames<Params>::count;
    // Equal length together with entry i having type i proves that each parameter is there exactly
    // once. The loop stops at the first mismatch, and one fault is given for the whole list: if
    // the first two entries had types 1 and 0, entry 0 would already fail.
    for (size_t i = 0; inOrder && i < o.paramsValues.size(); ++i)
        inOrder = int(o.paramsValues[i].type) == int(i);
    if (!inOrder) r.Member("paramsValues").Error("expected one entry per meta parameter, in member order");
}

void ReadConfigAsset(ObjectReader& r, ConfigAsset& o) {
    // The name list is the one required key; formatName and countNumbersInName have defaults in
    // ConfigAsset.
    r.Required("NamesGenerator", o.NamesGenerator);
    r.Optional("formatName", o.formatName);
    r.Optional("countNumbersInName", o.countNumbersInName, AtLeast(1));
}

void ReadRatingOptions(ObjectReader& r, RatingOptions& o) {
    // An empty list is still a valid read for Required, so it needs its own test: without a league
    // there is nothing to place a rating in.
    if (r.Required("leagues", o.leagues) && o.leagues.empty()) r.Member("leagues").Error("no leagues");
    if (!r.Required("trophyRoad", o.trophyRoad)) return;
    // Comparing each item with the one before is enough to prove the whole order. Equal ratings
    // count as a fault: 100, 200, 200 is reported at element 2. A road with no items or just one
    // passes.
    for (size_t i = 1; i < o.trophyRoad.size(); ++i)
        if (o.trophyRoad[i].rating <= o.trophyRoad[i - 1].rating)
            r.Member("trophyRoad")
                .Element(i)
                .Member("rating")
                .Error("the road must rise: " + std::to_string(o.trophyRoad[i].rating) + " after " +
                       std::to_string(o.trophyRoad[i - 1].rating));
}

// Used both by LoadMetaData and by ReadMetaResourcesOptions, so a record read alone meets the same
// rules as one read with the full set.
void ReadMetaResources(ObjectReader& r, MetaResourcesOptions& o) {
    if (r.Required("heroesCardsViewList", o.heroesCardsViewList)) {
        std::set<Heroes> seen;
        for (size_t i = 0; i < o.heroesCardsViewList.size(); ++i)
            if (!seen.insert(o.heroesCardsViewList[i].hero).second)
                r.Member("heroesCardsViewList")
                    .Element(i)
                    .Error(std::string(EnumName(o.heroesCardsViewList[i].hero)) + " has two views");
    }
    r.Required("currenciesViewList", o.currenciesViewList);
}

// Two entries for one hero would leave it open which costs hold, so the later one is reported. A
// hero that is not listed at all is no fault here.
void ReadCardsUpgrade(ObjectReader& r, CardsUpgradeOptions& o) {
    if (!r.Required("cardsUpgrade", o.cardsUpgrade)) return;
    std::set<Heroes> seen;
    for (size_t i = 0; i < o.cardsUpgrade.size(); ++i)
        if (!seen.insert(o.cardsUpgrade[i].hero).second)
            r.Member("cardsUpgrade")
                .Element(i)
                .Error(std::string(EnumName(o.cardsUpgrade[i].hero)) + " is listed twice");
}

void ReadSeason(ObjectReader& r, SeasonOptions& o) {
    r.Required("seasonPointByWin", o.seasonPointByWin, Between(0, kMaxMetaAmount));
    r.Required("seasonPointByDraw", o.seasonPointByDraw, Between(0, kMaxMetaAmount));
    r.Required("seasonPointsCap", o.seasonPointsCap, Between(0, kMaxMetaAmount));
    r.Required("seasonPointsAdd", o.seasonPointsAdd, Between(0, kMaxMetaAmount));
    // Above is strict, unlike the ranges before it: an interval of 0 is refused.
    r.Required("updateTime", o.updateTime, Above(0));
    if (r.Optional("seasonRoad", o.seasonRoad)) {
        // Level L sits at index L - 1, and the thresholds rise with the level.
        for (size_t i = 0; i < o.seasonRoad.size(); ++i) {
            // With levels 1, 2, 4 the entry at index 2 is reported, since level 3 belongs there.
            // Code that finds level L at index L - 1 relies on this.
            if (o.seasonRoad[i].level != int(i) + 1)
                r.Member("seasonRoad")
                    .Element(i)
                    .Member("level")
                    .Error("expected level " + std::to_string(i + 1) + " (levels 1, 2, 3... in order)");
            // The test on i protects the look back at i - 1. Thresholds must rise strictly, so two
            // levels can never be reached at the same number of points.
            if (i > 0 && o.seasonRoad[i].seasonPoints <= o.seasonRoad[i - 1].seasonPoints)
                r.Member("seasonRoad")
                    .Element(i)
                    .Member("seasonPoints")
                    .Error("must be above the previous level's " +
                           std::to_string(o.seasonRoad[i - 1].seasonPoints));
        }
    }
}

void ReadMetaUiOptions(ObjectReader& r, MetaUiOptions& o) {
    r.Required("maxFlyingResCount", o.maxFlyingResCount, Between(1, 200));
    r.Required("pauseBeforeNewItem", o.pauseBeforeNewItem, Between(0, 60));
    // Only web addresses: the browser is handed nothing else.
    for (int i = 0; i < EnumNames<Site>::count; ++i) {
        // The key is built from the enum's name, for example link_google_play, and i is also the
        // Site number by which Link finds the address. A new Site needs a longer links array too,
        // as that has exactly three places.
        const std::string key = "link_" + std::string(EnumNames<Site>::names[i]);
        std::string& link = o.links[size_t(i)];
        if (!r.Required(key, link)) continue;
        // rfind with start position 0 can match only at the very beginning, which makes it a
        // prefix test. The comparison is case-sensitive, so a scheme in capitals is refused.
        const bool web = link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0;
        const bool plain = link.find_first_of(" \t\r\n\"'`") == std::string::npos;
        if (!web || !plain) r.Member(key).Error("expected an http(s) address without spaces or quotes");
    }
    r.Required("buttonsList", o.buttonsList);
}

// Reads one record from JSON that is already parsed, where `file` only serves to name faults. The
// lambda binds the result to a two-argument section reader, and a fault yields nullopt instead of
// a half-filled record.
template <typename T, typename Fn>
std::optional<T> ReadOne(const nlohmann::json& value, const std::string& file, DataErrors& errors, Fn read) {
    T out;
    if (!ReadObjectFile(value, file, errors, [&](ObjectReader& r) { read(r, out); })) return std::nullopt;
    return out;
}

}  // namespace

// These ten paths mirror the files LoadMetaData opens itself, and the chest files are appended
// from their own list. A record added to one function must be added to the other.
std::vector<std::string> MetaDataFiles() {
    std::vector<std::string> files{kMetaGameOptionsPath, kMetaSceneOptionsPath, kConfigAssetPath,
                                   kMetaResourcesPath,   kRatingOptionsPath,    kSeasonOptionsPath,
                                   kCardsUpgradePath,    kBuildingsOptionsPath, kVillageLayoutPath,
                                   kMetaUiOptionsPath};
    for (const auto& f : ChestDataFiles()) files.push_back(f);
    return files;
}

std::optional<MetaData> LoadMetaData(const engine::AssetProvider& assets, DataErrors& errors) {
    // The caller's list may already hold faults from other loaders, so success is judged by growth
    // from this point and not by an empty list.
    size_t before = errors.size();
    MetaData d;
    // Must come before the scene options, whose reader checks the lengths of the lists filled
    // here. The result is kept so that the check is skipped when those lists cannot be relied on.
    const bool gameOptionsOk = LoadObjectFile(assets, kMetaGameOptionsPath, errors, [&](ObjectReader& r) {
        ReadMetaGameOptions(r, d.metaGameOptions);
    });
    LoadObjectFile(assets, kMetaSceneOptionsPath, errors, [&](ObjectReader& r) {
        ReadSceneOptions(r, d.sceneOptions);
        if (!gameOptionsOk) return;
        // The upgrade from level L is priced at entry L-1 and reaching L reads entry L-1 of the
        // merge flags, so both lists must reach the highest level.
        const auto& m = d.metaGameOptions;
        int max = d.sceneOptions.maxCitadelLevel;
        // With maxCitadelLevel 4 there are three upgrades, so 3 prices are needed, but 4 merge
        // flags, one per level reached. Longer lists pass. The faults go straight to `errors`
        // because r would name the scene file, while the short list is in the game options.
        if (int(m.citadelPricesByLevel.size()) < max - 1)
            errors.Add(
                DataFileName(kMetaGameOptionsPath), "citadelPricesByLevel",
                "needs " + std::to_string(max - 1) + " prices for maxCitadelLevel " + std::to_string(max));
        if (int(m.mergeUpgradeLevels.size()) < max)
            errors.Add(
                DataFileName(kMetaGameOptionsPath), "mergeUpgradeLevels",
                "needs " + std::to_string(max) + " entries for maxCitadelLevel " + std::to_string(max));
    });
    LoadObjectFile(assets, kConfigAssetPath, errors, [&](ObjectReader& r) { ReadConfigAsset(r, d.config); });
    LoadObjectFile(assets, kMetaResourcesPath, errors,
                   [&](ObjectReader& r) { ReadMetaResources(r, d.metaResourcesOptions); });
    LoadObjectFile(assets, kRatingOptionsPath, errors,
                   [&](ObjectReader& r) { ReadRatingOptions(r, d.ratingOptions); });
    LoadObjectFile(assets, kSeasonOptionsPath, errors,
                   [&](ObjectReader& r) { ReadSeason(r, d.seasonOptions); });
    LoadObjectFile(assets, kCardsUpgradePath, errors,
                   [&](ObjectReader& r) { ReadCardsUpgrade(r, d.cardsUpgradeOptions); });
    LoadObjectFile(assets, kBuildingsOptionsPath, errors,
                   [&](ObjectReader& r) { ReadBuildingsOptions(r, d.buildingsOptions); });
    LoadObjectFile(assets, kVillageLayoutPath, errors,
                   [&](ObjectReader& r) { ReadVillageLayout(r, d.villageLayout); });
    LoadObjectFile(assets, kMetaUiOptionsPath, errors,
                   [&](ObjectReader& r) { ReadMetaUiOptions(r, d.uiOptions); });
    // Runs last because it is given the resource views and the trophy road, which the calls above
    // must have filled.
    LoadChestData(assets, errors, d.metaResourcesOptions, d.ratingOptions.trophyRoad, d.chests);
    // The single gate for the whole set: one fault in any file and the caller gets no data at all.
    if (errors.size() != before) return std::nullopt;
    return d;
}

std::optional<MetaResourcesOptions> ReadMetaResourcesOptions(const nlohmann::json& value,
                                                             const std::string& file, DataErrors& errors) {
    // Checks this one record by itself; the comparisons between files in LoadMetaData are not made
    // here.
    return ReadOne<MetaResourcesOptions>(value, file, errors, ReadMetaResources);
}

std::optional<CardsUpgradeOptions> ReadCardsUpgradeOptions(const nlohmann::json& value,
                                                           const std::string& file, DataErrors& errors) {
    return ReadOne<CardsUpgradeOptions>(value, file, errors, ReadCardsUpgrade);
}

}  // namespace qb
