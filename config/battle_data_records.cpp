// The battle data reader, second half: GameOptions with the hero catalogue, the card-level growth,
// the upgrade and row records, the opponent's deck patterns and the battle scene.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "config/battle_data_reader.h"

namespace qb {

// Readers of small records that the list reader finds by argument-dependent lookup; they must be
// in namespace qb itself for that, so they are file-local by `static` rather than by an unnamed
// namespace.
static bool ReadValue(const JsonNode& node, BoxArea& out) {
    // A return of false means only that the node is no object. Faults inside the fields go to the
    // error list while the box still counts as read, so one bad number does not also turn into a
    // complaint about the whole element.
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    r.Required("center", out.center);
    // Each half extent is checked by itself, so a fault names the exact element. Zero is refused
    // on every axis: the footprint tests later compare strictly against these numbers, and a box
    // of no width would contain nothing.
    if (r.Required("halfExtents", out.halfExtents))
        for (size_t i = 0; i < 3; ++i)
            r.Member("halfExtents")
                .Element(i)
                .CheckLimits(out.halfExtents[i], detail::AboveUpTo(0, detail::kMaxFieldHalfSize));
    return true;
}

namespace detail {

// Reads the options straight into data_, faults and all: Run hands out no data once an error was
// added, so a half-filled record never gets out. It must come after LoadTemplates, because the
// wave units and the catalogue are checked against the loaded templates, and before
// LoadDeckPatterns, which uses the catalogue and the base deck.
void BattleLoader::LoadGameOptions() {
    auto value = Load(kGameOptionsPath);
    if (!value) return;
    const std::string file = DataFileName(kGameOptionsPath);
    JsonNode root = Root(*value, kGameOptionsPath);
    ObjectReader r(root);
    if (!r.IsObject()) return;
    GameOptions& g = data_.gameOptions;
    r.Optional("maxHeroLevel", g.maxHeroLevel, UpTo(1, kMaxMergeLevel));
    r.Optional("startManaCount", g.startManaCount, UpTo(0, kMaxStartMana));
    r.Optional("manaPerTime", g.manaPerTime, UpTo(1, kMaxManaAmount));
    r.Optional("manaTime", g.manaTime, UpTo(kMinTimerSeconds, kMaxMatchSeconds));
    r.Optional("heroPrice", g.heroPrice, UpTo(1, kMaxManaAmount));
    r.Optional("tickTime", g.tickTime, UpTo(0, kMaxMatchSeconds));
    r.Optional("buyCoolDown", g.buyCoolDown, UpTo(0, kMaxMatchSeconds));
    bool deltaOk = r.Optional("coolDownDeltaByUpgrade", g.coolDownDeltaByUpgrade, UpTo(0, kMaxMatchSeconds));
    r.Optional("searchingRadius", g.searchingRadius, AboveUpTo(0, kMaxDistance));
    const bool maxLevelOk = r.Optional("castleMaxLevel", g.castleMaxLevel, UpTo(2, kMaxCastleLevel));
    // Castles start at level 1, so a highest level of 4 means 3 upgrades. The same count serves
    // the cooldown check here and the price list check further down.
    const int upgrades = g.castleMaxLevel - 1;
    // The cooldown at the last upgrade is the lowest one. With buyCoolDown 5, a delta of 2 and 3
    // upgrades it would be 5 - 6 = -1, which is refused; exactly 0 passes. Both flags are needed
    // so that a value already reported as faulty is not used in the sum.
    if (deltaOk && maxLevelOk && g.buyCoolDown - upgrades * g.coolDownDeltaByUpgrade < 0)
        r.Member("coolDownDeltaByUpgrade")
            .Error(std::to_string(upgrades) + " castle upgrades would take buyCoolDown (" +
                   FormatNumber(g.buyCoolDown) + ") below 0");

    // Only a catalogue that read without a fault is judged as a whole and checked against:
    // a broken entry would otherwise come back as a missing kind, here and in every file that
    // names heroes.
    if (r.Expect("allHeroesTransforms")) {
        // ReadCatalogue returns nothing, so its success is measured by whether the error count
        // grew. Any fault in any entry, including a bad template reference, leaves
        // catalogueLoaded_ false.
        const size_t before = errors_.size();
        ReadCatalogue(r.Member("allHeroesTransforms"));
        catalogueLoaded_ = errors_.size() == before;
    }
    // Relies on the hero kinds being numbered from 0 without gaps up to kHeroKindCount. A missing
    // kind does not clear the flag, so the loop goes on and names each missing kind in one run.
    for (int i = 0; i < kHeroKindCount && catalogueLoaded_; ++i) {
        auto hero = static_cast<Heroes>(i);
        if (!data_.FindHero(hero))
            Error(file, "allHeroesTransforms", "no catalogue entry for " + HeroName(hero));
    }

    // Both sides go through the same checks; the tuple carries a pointer so that the list is read
    // into the record itself and not into a copy.
    for (auto [key, team, list] :
         {std::tuple{"waveRed", Team::red, &g.waveRed}, std::tuple{"waveBlue", Team::blue, &g.waveBlue}}) {
        // A false result with the key present means a faulty list, which needs no second report.
        // When the key is absent, the list keeps the value it had and is still checked below, so
        // an empty default is reported as well.
        if (!r.Optional(key, *list) && r.Has(key)) continue;  // its type fault is reported
        if (list->empty()) {
            Error(file, key, "no wave units: this side's gates would send no waves");
            continue;
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string k = std::string(key) + "[" + std::to_string(i) + "]";
            // The lookup below is dereferenced without a null check. That holds as long as
            // CheckTemplateRef returns true only for names the template table can find, so keep
            // the two in step.
            if (CheckTemplateRef(file, k, (*list)[i], Bit(TemplateKind::Unit), "a Unit (wave unit)")) {
                const ObjectTemplate* t = data_.templates.Find((*list)[i]);
                if (t->team != team)
                    Error(file, k, "'" + t->name + "' is a " + std::string(EnumName(t->team)) + " unit");
            }
        }
    }

    // The loop looks at whatever the list holds after the read and reports each bad price under
    // its own index, without stopping at the first.
    bool costsRead = r.Optional("castleUpgradeCosts", g.castleUpgradeCosts);
    for (size_t i = 0; i < g.castleUpgradeCosts.size(); ++i)
        if (g.castleUpgradeCosts[i] < 1 || g.castleUpgradeCosts[i] > kMaxManaAmount)
            Error(file, "castleUpgradeCosts[" + std::to_string(i) + "]",
                  "must be between 1 and " + FormatNumber(kMaxManaAmount) + ", got " +
                      std::to_string(g.castleUpgradeCosts[i]));
    // One price is needed per upgrade: castleMaxLevel 4 takes exactly 3 prices, and a list of 4 is
    // refused just like a list of 2. A list that is present but failed to read is left out, since
    // its length would say nothing about what was written.
    if (maxLevelOk && (costsRead || !r.Has("castleUpgradeCosts")) &&
        int(g.castleUpgradeCosts.size()) != upgrades)
        Error(file, "castleUpgradeCosts",
              "needs " + std::to_string(upgrades) + " prices, for castle levels 1 to " +
                  std::to_string(upgrades) + " (castleMaxLevel " + std::to_string(g.castleMaxLevel) +
                  "); has " + std::to_string(g.castleUpgradeCosts.size()));

    // ReadDeck works on the bare node and not through the reader's own Optional or Required, so
    // the key is marked as read by hand.
    if (r.Has("aiBaseDeck")) {
        r.MarkRead("aiBaseDeck");
        ReadDeck(r.Member("aiBaseDeck"), g.aiBaseDeck);
    } else {
        Error(file, "aiBaseDeck",
              "the opponent needs a base deck of " + std::to_string(kDeckSize) + " heroes");
    }
}

// Builds the catalogue with at most one entry per hero kind. Later checks count on that:
// CheckPatternBuildable counts entries as distinct heroes, and CheckBracketsReachable adds up one
// power per entry.
void BattleLoader::ReadCatalogue(const JsonNode& list) {
    if (!list.value().is_array()) {
        list.Error(std::string("expected a list, got ") + list.value().type_name());
        return;
    }
    auto& catalogue = data_.gameOptions.allHeroesTransforms;
    // Maps a kind to its position in the written list, not in the catalogue vector. The two drift
    // apart as soon as an entry is skipped, and the message must point at the file.
    std::map<Heroes, size_t> seen;
    for (size_t i = 0; i < list.value().size(); ++i) {
        JsonNode element = list.Element(i);
        ObjectReader r(element);
        if (!r.IsObject()) continue;
        HeroesTransforms h;
        // All fields are read before the first decision to skip, so an entry with several faults
        // reports them together. The flags then keep each reference check away from a value that
        // was not read.
        bool heroOk = r.Required("hero", h.hero);
        bool blueOk = r.Required("heroTransformBlue", h.heroTransformBlue);
        bool redOk = r.Required("heroTransformRed", h.heroTransformRed);
        r.Required("faction", h.faction);
        bool unitsOk = r.Required("unitOptions", h.unitOptions);
        r.Required("heroRole", h.heroRole);
        r.Required("availableForAiRating", h.availableForAiRating, UpTo(0, kRatingCeiling));
        // Without a valid kind the entry can be neither compared with the others nor matched to
        // its templates.
        if (!heroOk) continue;
        // The first entry for a kind wins. The repeated one is dropped before it can register a
        // use of its unit record or have its templates checked.
        if (auto it = seen.find(h.hero); it != seen.end()) {
            r.Member("hero").Error(HeroName(h.hero) +
                                   " already has a catalogue entry at allHeroesTransforms[" +
                                   std::to_string(it->second) + "]");
            continue;
        }
        seen[h.hero] = i;
        // Records that this unit record serves a hero that both attacks and walks. The demands
        // that follow from this are checked later in Run by CheckUnitsOptionsUses, once every user
        // of the record is known.
        if (unitsOk && CheckUnitsRef(element.file(), element.KeyPath("unitOptions"), h.unitOptions))
            UseUnits(h.unitOptions, true, true, h.hero);
        if (blueOk) CheckCatalogueTemplate(element, "heroTransformBlue", h.heroTransformBlue, Team::blue, h);
        if (redOk) CheckCatalogueTemplate(element, "heroTransformRed", h.heroTransformRed, Team::red, h);
        // The entry is moved from here, so this must stay after the template checks, which still
        // read its kind and unit record.
        catalogue.push_back(std::move(h));
    }
}

void BattleLoader::CheckCatalogueTemplate(const JsonNode& entry, const char* key, const std::string& name,
                                          Team team, const HeroesTransforms& h) {
    // Past the reference check, side, hero kind and unit record are compared independently, so a
    // template that is wrong in two ways gives two messages under the same key.
    const std::string path = entry.KeyPath(key);
    if (!CheckTemplateRef(entry.file(), path, name, Bit(TemplateKind::Hero), "a Hero")) return;
    const ObjectTemplate* t = data_.templates.Find(name);
    if (t->team != team)
        Error(entry.file(), path,
              "'" + name + "' is a " + std::string(EnumName(t->team)) + " hero, expected " +
                  std::string(EnumName(team)));
    // A template that names no hero kind is not compared here.
    if (t->hero && *t->hero != h.hero)
        Error(entry.file(), path,
              "'" + name + "' is a " + HeroName(*t->hero) + ", expected " + HeroName(h.hero));
    // An empty path means that unitOptions was not read, which would make this comparison a
    // follow-up fault.
    if (!h.unitOptions.empty() && t->unitsOptions != h.unitOptions)
        Error(entry.file(), path,
              "'" + name + "' uses " + t->unitsOptions + " but the catalogue says " + h.unitOptions);
}

// Fills the growth tables and decides growthLoaded_, which CheckBracketsReachable needs before it
// trusts any hero power. Each early return leaves the flag false. LoadDeckPatterns therefore has
// to run after this.
void BattleLoader::LoadGrowth() {
    auto value = Load(kHeroParametersByUpgradeOptionsPath);
    if (!value) return;
    const std::string file = DataFileName(kHeroParametersByUpgradeOptionsPath);
    JsonNode root = Root(*value, kHeroParametersByUpgradeOptionsPath);
    ObjectReader r(root);
    if (!r.IsObject()) return;
    if (!r.Expect("heroUpgrades")) return;
    JsonNode list = r.Member("heroUpgrades");
    if (!list.value().is_array()) {
        list.Error(std::string("expected a list, got ") + list.value().type_name());
        return;
    }
    auto& upgrades = data_.heroParametersByUpgradeOptions.heroUpgrades;
    std::map<Heroes, size_t> seen;
    // Starts as true and can only fall. The loop still goes on after a fault, to report the rest
    // of the file.
    bool complete = true;
    for (size_t i = 0; i < list.value().size(); ++i) {
        JsonNode element = list.Element(i);
        ObjectReader e(element);
        if (!e.IsObject()) {
            complete = false;
            continue;
        }
        HeroesUpgrade upgrade;
        bool heroOk = e.Required("hero", upgrade.hero);
        // The table is read even when the hero kind was bad, and ReadLevels stands left of the &&
        // so that it still runs once complete is false. Swapping the operands would hide the
        // faults of all later tables.
        if (e.Expect("parameters"))
            complete = ReadLevels(e.Member("parameters"), upgrade.parameters) && complete;
        else
            complete = false;
        if (!heroOk) {
            complete = false;
            continue;
        }
        // The first table for a kind is kept and the repeated one is dropped, although its levels
        // have been read and checked by then.
        if (auto it = seen.find(upgrade.hero); it != seen.end()) {
            e.Member("hero").Error(HeroName(upgrade.hero) + " already has its growth at heroUpgrades[" +
                                   std::to_string(it->second) + "]");
            continue;
        }
        seen[upgrade.hero] = i;
        upgrades.push_back(std::move(upgrade));
    }
    // Only kinds whose entry named them properly are in the map, so an entry with an unreadable
    // kind shows up twice: at its own key and here as missing growth.
    for (int i = 0; i < kHeroKindCount; ++i)
        if (!seen.count(static_cast<Heroes>(i))) {
            Error(file, "heroUpgrades", "no growth for " + HeroName(static_cast<Heroes>(i)));
            complete = false;
        }
    growthLoaded_ = complete;
}

// One kind's table: levels 0 to 15, each at most once, and every card level 1 to 15 present.
// The hero's start takes the first entry of a level and the power model sums them all, so a
// doubled level would make the two disagree.
bool BattleLoader::ReadLevels(const JsonNode& list, std::vector<ParametersByLevel>& out) {
    if (!list.value().is_array()) {
        list.Error(std::string("expected a list, got ") + list.value().type_name());
        return false;
    }
    std::map<int, size_t> seen;
    bool ok = true;
    for (size_t j = 0; j < list.value().size(); ++j) {
        JsonNode element = list.Element(j);
        ObjectReader r(element);
        if (!r.IsObject()) {
            ok = false;
            continue;
        }
        ParametersByLevel p;
        // Level 0 may be given but is not demanded; the completeness check below starts at 1.
        bool levelOk = r.Required("level", p.level, Between(0, kHighestCardLevel));
        // The reads stand left of the && for the same reason as in LoadGrowth: each number is
        // checked even after an earlier one failed.
        ok = r.Required("damageDelta", p.damageDelta, UpTo(0, kMaxHitPoints)) && ok;
        ok = r.Required("hpDelta", p.hpDelta, UpTo(0, kMaxHitPoints)) && ok;
        if (!levelOk) {
            ok = false;
            continue;
        }
        // Only the first entry of a level reaches the output, so the finished table holds each
        // level at most once.
        if (auto it = seen.find(p.level); it != seen.end()) {
            r.Member("level").Error("level " + std::to_string(p.level) + " is already at parameters[" +
                                    std::to_string(it->second) + "]");
            ok = false;
            continue;
        }
        seen[p.level] = j;
        out.push_back(p);
    }
    // Gathers the gaps into one message: a table without levels 3 and 7 gives "3, 7" instead of
    // two separate errors. Entries skipped for a bad level count as gaps too.
    std::string missing;
    for (int level = 1; level <= kHighestCardLevel; ++level)
        if (!seen.count(level)) missing += (missing.empty() ? "" : ", ") + std::to_string(level);
    if (!missing.empty()) {
        list.Error("no entry for level " + missing + "; every card level 1 to " +
                   std::to_string(kHighestCardLevel) + " needs one");
        ok = false;
    }
    // The file may list the levels in any order; whoever reads the table gets them rising. Repeats
    // were dropped above, so there are no ties whose order could vary.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
    return ok;
}

void BattleLoader::LoadUpgradeOptions() {
    auto value = Load(kUpgradeOptionsPath);
    if (!value) return;
    ObjectReader r(Root(*value, kUpgradeOptionsPath));
    if (!r.IsObject()) return;
    // Bonuses that are added may be 0, which means no bonus. The coefficients with an open lower
    // limit may not, so a 0 there is reported.
    UpgradeOptions& u = data_.upgradeOptions;
    r.Required("WaveHpByTimesAdd", u.WaveHpByTimesAdd, UpTo(0, kMaxHitPoints));
    r.Required("WaveDmgByTimesAdd", u.WaveDmgByTimesAdd, UpTo(0, kMaxHitPoints));
    r.Required("WaveAttackSpeedByTimesAdd", u.WaveAttackSpeedByTimesAdd, UpTo(0, kMaxRate));
    r.Required("WaveDmgCoef", u.WaveDmgCoef, AboveUpTo(0, kMaxFactor));
    r.Required("WaveAttackSpeedCoef", u.WaveAttackSpeedCoef, AboveUpTo(0, kMaxFactor));
    r.Required("TowerDmgCoefAdd", u.TowerDmgCoefAdd, AboveUpTo(0, kMaxFactor));
    r.Required("TowerAttackSpeedCoef", u.TowerAttackSpeedCoef, AboveUpTo(0, kMaxFactor));
    r.Required("TowerRadiusDelta", u.TowerRadiusDelta, UpTo(0, kMaxDistance));
    r.Required("towerBuffTimeFirst", u.towerBuffTimeFirst, UpTo(0, kMaxMatchSeconds));
    r.Required("towerBuffTimeSecond", u.towerBuffTimeSecond, UpTo(0, kMaxMatchSeconds));
    // The outcome is kept in a member because the match length, which this time is compared with
    // in CheckAcrossFiles, comes from the scene file and is not loaded yet.
    upgradeBuffTimeOk_ = r.Required("buffManaTime", u.buffManaTime, UpTo(0, kMaxMatchSeconds));
    // The boost multiplies the mana interval; above 1 it would slow the mana down instead, and
    // near 0 it would hand out mana every frame.
    r.Required("manaBuffTimeCoef", u.manaBuffTimeCoef, UpTo(0.01, 1.0));
    // The countdown comes with the boost, so it cannot start before the boost does.
    const bool countdownOk =
        r.Optional("finalCountdownTime", u.finalCountdownTime, UpTo(0, kMaxMatchSeconds)) ||
        !r.Has("finalCountdownTime");
    // Both times count the seconds left in the match, so the larger one comes earlier. With
    // buffManaTime 60 a countdown of 60 is accepted and one of 90 is refused. An absent countdown
    // is still compared, by its default.
    if (countdownOk && upgradeBuffTimeOk_ && u.finalCountdownTime > u.buffManaTime)
        Error(DataFileName(kUpgradeOptionsPath), "finalCountdownTime",
              "the final countdown shows with the mana boost, which starts at buffManaTime (" +
                  FormatNumber(u.buffManaTime) + " s left); got " + FormatNumber(u.finalCountdownTime));
}

void BattleLoader::LoadRows() {
    auto value = Load(kUpgradesByRowOptionsPath);
    if (!value) return;
    ObjectReader r(Root(*value, kUpgradesByRowOptionsPath));
    if (!r.IsObject()) return;
    auto& rows = data_.upgradesByRowOptions;
    if (r.Expect("rowUpgrades")) {
        ObjectReader u(r.Member("rowUpgrades"));
        if (u.IsObject()) {
            // The lower limit is open for all four row coefficients: 0 is refused, while
            // kMaxFactor itself is allowed.
            u.Required("addDmgCoefFirstRow", rows.rowUpgrades.addDmgCoefFirstRow, AboveUpTo(0, kMaxFactor));
            u.Required("addHpCoefSecondRow", rows.rowUpgrades.addHpCoefSecondRow, AboveUpTo(0, kMaxFactor));
            u.Required("addAttackSpeedCoefThirdRow", rows.rowUpgrades.addAttackSpeedCoefThirdRow,
                       AboveUpTo(0, kMaxFactor));
            u.Required("addMovementSpeedCoefThirdRow", rows.rowUpgrades.addMovementSpeedCoefThirdRow,
                       AboveUpTo(0, kMaxFactor));
        }
    }
    if (r.Expect("rowSprites")) {
        ObjectReader s(r.Member("rowSprites"));
        // The count is compared only after a successful read, so a list with a faulty element is
        // not also blamed for its length.
        if (s.IsObject() && s.Required("spitesForRow", rows.rowSprites.spitesForRow) &&
            rows.rowSprites.spitesForRow.size() != kBoardRows)
            s.Member("spitesForRow")
                .Error("needs one image per board row (" + std::to_string(kBoardRows) + "), has " +
                       std::to_string(rows.rowSprites.spitesForRow.size()));
    }
}

// Reads the three lists that steer the opponent's deck. It depends on the results of
// LoadGameOptions and LoadGrowth: the catalogue for the patterns, and the base deck and growth as
// well for the brackets.
void BattleLoader::LoadDeckPatterns() {
    auto value = Load(kDeckPatternsOptionsPath);
    if (!value) return;
    const std::string file = DataFileName(kDeckPatternsOptionsPath);
    ObjectReader r(Root(*value, kDeckPatternsOptionsPath));
    if (!r.IsObject()) return;
    auto& d = data_.deckPatternsOptions;
    ForEachElement(r, "teamPatterns", [&](const JsonNode& element, ObjectReader& e) {
        DeckPatterns p;
        bool minOk = e.Required("ratingMin", p.ratingMin, UpTo(0, kRatingCeiling));
        bool patternOk = e.Required("pattern", p.pattern);
        // A pattern of the wrong length is not tested for buildability, since its role counts mean
        // little until it is corrected. The test also waits for a faultless catalogue, or heroes
        // lost to a broken entry would count as unavailable.
        if (patternOk && p.pattern.size() != kDeckSize)
            e.Member("pattern").Error("a pattern holds " + std::to_string(kDeckSize) +
                                      " roles, this one has " + std::to_string(p.pattern.size()));
        else if (patternOk && minOk && catalogueLoaded_)
            CheckPatternBuildable(element.KeyPath("pattern"), element.file(), p);
        d.teamPatterns.push_back(std::move(p));
    });
    // An empty list is caught here as well, because none_of is true for it. The Has test leaves a
    // missing key to the message it already got from ForEachElement.
    if (r.Has("teamPatterns") && std::none_of(d.teamPatterns.begin(), d.teamPatterns.end(),
                                              [](const auto& p) { return p.ratingMin <= 0; }))
        Error(file, "teamPatterns",
              "no pattern allows rating 0: new players would always meet the base deck");

    bool bracketsOk = true;
    ForEachElement(r, "decksPowersRatingPercent", [&](const JsonNode& element, ObjectReader& e) {
        DeckPowersDeltaByRating b;
        // A bracket may end above kRatingCeiling, up to 100 times as high, so the last one can be
        // written as a generous upper end instead of hitting the ceiling exactly.
        bool ratingOk = e.Required("rating", b.rating, UpTo(1, 100 * double(kRatingCeiling)));
        // The read comes first in the && chain so that each bracket is checked even after an
        // earlier one failed.
        bracketsOk =
            e.Required("deltaPercent", b.deltaPercent, UpTo(0, kMaxPercent)) && ratingOk && bracketsOk;
        // Equal ratings are refused too, since the second of two such brackets would cover no
        // rating of its own.
        if (ratingOk && !d.decksPowersRatingPercent.empty() &&
            b.rating <= d.decksPowersRatingPercent.back().rating) {
            e.Member("rating").Error("brackets must rise: " + std::to_string(b.rating) +
                                     " is not above the previous " +
                                     std::to_string(d.decksPowersRatingPercent.back().rating));
            bracketsOk = false;
        }
        (void)element;
        d.decksPowersRatingPercent.push_back(b);
    });
    // The coverage and power checks need a list that rises and read without fault. An empty list
    // counts as ending at 0 and so fails the coverage check.
    if (r.Has("decksPowersRatingPercent") && bracketsOk) {
        int last = d.decksPowersRatingPercent.empty() ? 0 : d.decksPowersRatingPercent.back().rating;
        if (last < kRatingCeiling)
            Error(file, "decksPowersRatingPercent",
                  "the last bracket ends at rating " + std::to_string(last) + "; ratings up to " +
                      std::to_string(kRatingCeiling) + " need a bracket");
        else
            CheckBracketsReachable(file);
    }

    std::map<int, size_t> indices;
    ForEachElement(r, "predefinedDecks", [&](const JsonNode& element, ObjectReader& e) {
        PredefinedDecks p;
        if (e.Required("index", p.index, AtLeast(0))) {
            // The size before the push is the position this deck is about to take, which is what a
            // later duplicate's message refers to.
            if (auto it = indices.find(p.index); it != indices.end())
                e.Member("index").Error("index " + std::to_string(p.index) +
                                        " is already used by predefinedDecks[" + std::to_string(it->second) +
                                        "]");
            else
                indices[p.index] = d.predefinedDecks.size();
        }
        if (e.Expect("heroes")) ReadDeck(e.Member("heroes"), p.heroes);
        (void)element;
        d.predefinedDecks.push_back(std::move(p));
    });
    // A predefined deck is picked while the fight index is below the number of decks, by an
    // index equal to it; a gap would silently hand that fight the first deck instead.
    for (size_t i = 0; i < d.predefinedDecks.size(); ++i)
        if (d.predefinedDecks[i].index >= static_cast<int>(d.predefinedDecks.size()))
            Error(file, "predefinedDecks[" + std::to_string(i) + "].index",
                  "with " + std::to_string(d.predefinedDecks.size()) +
                      " predefined decks the indices must be 0 to " +
                      std::to_string(d.predefinedDecks.size() - 1) + ", got " +
                      std::to_string(d.predefinedDecks[i].index));
}

// At its lowest rating a pattern must find a distinct hero for each role among the kinds the
// opponent may draw by then; otherwise that stretch of ratings gets the base deck.
void BattleLoader::CheckPatternBuildable(const std::string& key, const std::string& file,
                                         const DeckPatterns& p) {
    // Counts how often each role occurs, since one hero cannot fill two places. A pattern that
    // asks for a role twice fails if just one hero of that role is available at ratingMin. Higher
    // ratings need no test, because a hero that is available stays so as the rating grows.
    std::map<Role, int> wanted;
    for (Role role : p.pattern) ++wanted[role];
    for (auto [role, count] : wanted) {
        int available = 0;
        for (const auto& h : data_.gameOptions.allHeroesTransforms)
            if (h.heroRole == role && h.availableForAiRating <= p.ratingMin) ++available;
        if (available < count)
            Error(file, key,
                  "needs " + std::to_string(count) + " distinct heroes of role " +
                      std::string(EnumName(role)) + ", but the opponent may draw only " +
                      std::to_string(available) + " at rating " + std::to_string(p.ratingMin));
    }
}

// The opponent raises card levels until its deck reaches the bracket's target power and has
// no upper bound, so every target must be reachable at the highest card level, even by the
// weakest five kinds.
void BattleLoader::CheckBracketsReachable(const std::string& file) {
    // The sums below are only as good as all their inputs. HeroPowerAtCardLevel gives 0 for a
    // missing record, which would drag the reachable power down and blame brackets that are fine.
    if (!catalogueLoaded_ || !growthLoaded_ || !allUnitsLoaded_ || !faultyUnits_.empty()) return;
    for (const auto& h : data_.gameOptions.allHeroesTransforms)
        if (!data_.FindUnitsOptions(h.unitOptions)) return;  // reported at the catalogue
    const auto& base = data_.gameOptions.aiBaseDeck;
    if (base.size() != kDeckSize) return;
    double basePower = 0;
    // The base deck at card level 1 is the 100 percent mark for every bracket.
    for (const auto& entry : base) basePower += HeroPowerAtCardLevel(data_, entry.hero, 1);
    // Guards the division below; a base deck without power gives no scale to measure against.
    if (basePower <= 0) return;
    std::vector<double> top;
    for (const auto& h : data_.gameOptions.allHeroesTransforms)
        top.push_back(HeroPowerAtCardLevel(data_, h.hero, kHighestCardLevel));
    // The sum below reads the first kDeckSize entries without a bounds check.
    if (top.size() < kDeckSize) return;
    std::sort(top.begin(), top.end());
    double weakest = 0;
    for (int i = 0; i < kDeckSize; ++i) weakest += top[i];
    // If the base deck has power 200 and the five weakest kinds reach 1700 together at the highest
    // level, 850 percent is reachable: a bracket asking for 850 passes and one asking for 900 is
    // reported. The message rounds down so that it never promises more than can be reached.
    const double reachablePercent = 100.0 * weakest / basePower;
    const auto& brackets = data_.deckPatternsOptions.decksPowersRatingPercent;
    for (size_t i = 0; i < brackets.size(); ++i)
        if (brackets[i].deltaPercent > reachablePercent)
            Error(file, "decksPowersRatingPercent[" + std::to_string(i) + "].deltaPercent",
                  "asks for " + FormatNumber(brackets[i].deltaPercent) +
                      "% of the base deck's power, but the weakest five heroes reach only " +
                      FormatNumber(std::floor(reachablePercent)) + "% at card level " +
                      std::to_string(kHighestCardLevel) + "; the opponent's level search would never end");
}

void BattleLoader::LoadScene() {
    auto value = Load(kBattleScenePath);
    if (!value) return;
    ObjectReader r(Root(*value, kBattleScenePath));
    if (!r.IsObject()) return;
    BattleSceneData& s = data_.scene;
    // Says only that the file was read and its root is an object. Single fields may still turn out
    // faulty, which is why the match timer has a flag of its own.
    sceneLoaded_ = true;
    sceneTimerOk_ = r.Required("endsInTimer", s.endsInTimer, AboveUpTo(0, kMaxMatchSeconds));
    r.Required("respawnTime", s.respawnTime, UpTo(kMinTimerSeconds, kMaxMatchSeconds));
    r.Required("unitSpawnTime", s.unitSpawnTime, UpTo(0, kMaxMatchSeconds));
    // The field size must be read before the targets and spawn points, because CheckOnHalf takes
    // it from data_.scene. If either half is faulty, the position checks are skipped, or they
    // would measure against a wrong field.
    bool fieldOk = r.Required("fieldHalfWidth", s.fieldHalfWidth, AboveUpTo(0, kMaxFieldHalfSize));
    fieldOk = r.Required("fieldHalfLength", s.fieldHalfLength, AboveUpTo(0, kMaxFieldHalfSize)) && fieldOk;
    ReadMainTargets(r, "mainTargetsBlue", Team::blue, s.mainTargetsBlue, fieldOk);
    ReadMainTargets(r, "mainTargetsRed", Team::red, s.mainTargetsRed, fieldOk);
    for (auto [key, team, point] : {std::tuple{"waveRespawnBlue", Team::blue, &s.waveRespawnBlue},
                                    std::tuple{"waveRespawnRed", Team::red, &s.waveRespawnRed}})
        if (r.Required(key, *point) && fieldOk) CheckOnHalf(r.Member(key), *point, team);
    if (r.Required("restrictions", s.restrictions) && s.restrictions.empty())
        r.Member("restrictions").Error("the field needs its \"Restriction\" walls, or pushes can leave it");
    // Without obstacles the footprint checks in CheckReachAtStructures have nothing to compare and
    // report nothing.
    r.Optional("navObstacles", s.navObstacles);
    ReadCamera(r, "blueTeamCameraPos", s.blueTeamCameraPos);
    ReadCamera(r, "redTeamCameraPos", s.redTeamCameraPos);
}

// Inside the field and on the side's own half (blue z <= 0, red z >= 0).
void BattleLoader::CheckOnHalf(const JsonNode& node, const Vec3Data& p, Team team) {
    // Height plays no part. Points on the edge of the field count as inside, and z = 0 belongs to
    // both halves. On a field of half length 20, a blue point at z = 5 is on the wrong half, and
    // one at z = -21 is outside; only one of the two messages is given.
    const auto& s = data_.scene;
    if (std::abs(p[0]) > s.fieldHalfWidth || std::abs(p[2]) > s.fieldHalfLength)
        node.Error("lies outside the field");
    else if ((team == Team::blue && p[2] > 0) || (team == Team::red && p[2] < 0))
        node.Error(std::string("lies on the other side's half (") +
                   (team == Team::blue ? "blue is z <= 0" : "red is z >= 0") + ")");
}

void BattleLoader::ReadMainTargets(ObjectReader& r, const char* key, Team team,
                                   std::vector<PlacedObject>& out, bool fieldOk) {
    if (!r.Expect(key)) return;
    JsonNode list = r.Member(key);
    if (!list.value().is_array()) {
        list.Error(std::string("expected a list, got ") + list.value().type_name());
        return;
    }
    // A wrong count does not end the reading, so the entries that are there still get their own
    // checks.
    if (list.value().size() != 3)
        list.Error("a side has 3 main targets (its gates, then two towers), this one has " +
                   std::to_string(list.value().size()));
    for (size_t i = 0; i < list.value().size(); ++i) {
        JsonNode element = list.Element(i);
        ObjectReader e(element);
        if (!e.IsObject()) continue;
        PlacedObject p;
        bool nameOk = e.Required("templateName", p.templateName);
        if (e.Required("position", p.position) && fieldOk)
            CheckOnHalf(e.Member("position"), p.position, team);
        e.Optional("yaw", p.yaw);
        if (nameOk) {
            // The order in the list carries meaning: entry 0 is the gates and each later entry
            // must be a tower.
            const bool gates = i == 0;
            const std::string k = element.KeyPath("templateName");
            if (CheckTemplateRef(element.file(), k, p.templateName,
                                 Bit(gates ? TemplateKind::Gates : TemplateKind::Tower),
                                 gates ? "the Gates (entry 0 is the castle)" : "a Tower")) {
                const ObjectTemplate* t = data_.templates.Find(p.templateName);
                if (t->team != team)
                    Error(element.file(), k,
                          "'" + p.templateName + "' belongs to " + std::string(EnumName(t->team)));
            }
        }
        // Entries are kept even after a fault, so that CheckReachAtStructures can still look at
        // the targets; the errors already keep the data from being handed out.
        out.push_back(std::move(p));
    }
}

void BattleLoader::ReadCamera(ObjectReader& r, const char* key, CameraViewpoint& out) {
    if (!r.Expect(key)) return;
    ObjectReader c(r.Member(key));
    if (!c.IsObject()) return;
    bool ok = c.Required("position", out.position);
    ok = c.Required("target", out.target) && ok;
    // Both ends are excluded: 0 and 180 degrees give no usable perspective.
    c.Required("fovY", out.fovY, Limits{0.0, 180.0, true, true});
    // Two equal points leave the camera without a direction to look in. The test waits for both
    // reads, since two untouched defaults could be equal as well.
    if (ok && out.position == out.target)
        c.node().Error("the camera's position and target are the same point");
}

void BattleLoader::CheckAcrossFiles() {
    // Needs both times as written, or a default would be compared. A boost time equal to the match
    // length is accepted; only a larger one is reported.
    if (upgradeBuffTimeOk_ && sceneTimerOk_ && data_.upgradeOptions.buffManaTime > data_.scene.endsInTimer)
        Error(DataFileName(kUpgradeOptionsPath), "buffManaTime",
              "the mana boost would be on from the start: the match lasts " +
                  FormatNumber(data_.scene.endsInTimer) + " s (endsInTimer in " +
                  DataFileName(kBattleScenePath) + ")");
    CheckReachAtStructures();
}

// A walker stops where a castle footprint of navObstacles blocks it, at least the distance from
// the structure's centre to the nearest face plus its own agent radius. A unit whose attack
// radius is shorter would stand at a tower forever without hitting it.
void BattleLoader::CheckReachAtStructures() {
    // With a template file missing, the unit loop at the end would see only part of the walkers,
    // so the whole check is left out.
    if (!sceneLoaded_ || !allTemplatesLoaded_) return;
    const auto& s = data_.scene;
    // Tests the footprint from above, ignoring height. The comparison is strict, so a point
    // exactly on a face is outside.
    auto inside = [](const BoxArea& box, const Vec3Data& p) {
        return std::abs(p[0] - box.center[0]) < box.halfExtents[0] &&
               std::abs(p[2] - box.center[2]) < box.halfExtents[2];
    };
    for (size_t i = 0; i < s.navObstacles.size(); ++i)
        for (auto [key, point] : {std::pair{"waveRespawnBlue", &s.waveRespawnBlue},
                                  std::pair{"waveRespawnRed", &s.waveRespawnRed}})
            if (inside(s.navObstacles[i], *point))
                Error(DataFileName(kBattleScenePath), key,
                      "lies inside navObstacles[" + std::to_string(i) +
                          "]: wave units would spawn off the mesh");

    // The farthest any walker is kept from a main target of the given side.
    struct Standoff {
        float distance = 0;
        std::string target;
    };
    auto standoffOf = [&](const std::vector<PlacedObject>& targets) {
        Standoff worst;
        for (const auto& target : targets)
            for (const auto& box : s.navObstacles) {
                if (!inside(box, target.position)) continue;
                // Distance to the nearest face. A target in the middle of a box with half extents
                // 3 and 2 gives min(3, 2) = 2; moved 2.5 along x it gives min(0.5, 2) = 0.5.
                float d = std::min(box.halfExtents[0] - std::abs(target.position[0] - box.center[0]),
                                   box.halfExtents[2] - std::abs(target.position[2] - box.center[2]));
                if (d > worst.distance) worst = {d, target.templateName};
            }
        return worst;
    };
    // Indexed by the walker's side, not the owner's: slot 0 holds the red targets that blue
    // walkers face, slot 1 the blue targets that red walkers face.
    const Standoff standoff[2] = {standoffOf(s.mainTargetsRed), standoffOf(s.mainTargetsBlue)};
    std::set<std::string> reported;
    for (const auto& [name, t] : data_.templates.templates) {
        if (!(Bit(t.kind) & kWalkingKinds)) continue;
        const UnitsOptions* o = data_.FindUnitsOptions(t.unitsOptions);
        // Walkers attack the other side's structures.
        const Standoff& enemy = standoff[t.team == Team::red ? 1 : 0];
        // An empty target name means that no obstacle covers a main target of that side, so
        // nothing holds the walker off. Records that loaded with a fault are skipped because their
        // radius may not be what was written, and a record shared by several templates is reported
        // once.
        if (!o || enemy.target.empty() || reported.count(t.unitsOptions) ||
            faultyUnits_.count(t.unitsOptions))
            continue;
        // With a standoff of 2 and an agent radius of 0.5, the unit needs an attack radius of at
        // least 2.5: exactly 2.5 passes and 2.4 is reported. The fault is filed under the unit
        // record, since the radius is set there.
        const float needed = enemy.distance + t.agentRadius;
        if (o->radius < needed) {
            reported.insert(t.unitsOptions);
            Error(DataFileName(t.unitsOptions), "radius",
                  "'" + name + "' is kept " + FormatNumber(needed) + " from '" + enemy.target +
                      "' by its footprint in navObstacles and its agent radius; with radius " +
                      FormatNumber(o->radius) + " it could never hit it");
        }
    }
}

}  // namespace detail
}  // namespace qb
