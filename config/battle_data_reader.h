// The battle data reader shared by battle_data_loader.cpp (unit records, templates) and
// battle_data_records.cpp (the options records, decks and the scene). Internal to config/.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/battle_data.h"
#include "config/battle_data_loader.h"
#include "config/hero_kinds.h"
#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb::detail {

using nlohmann::json;

constexpr unsigned Bit(TemplateKind k) {
    return 1u << static_cast<int>(k);
}
constexpr unsigned kCombatKinds =
    Bit(TemplateKind::Hero) | Bit(TemplateKind::Unit) | Bit(TemplateKind::Tower) | Bit(TemplateKind::Gates);
constexpr unsigned kWalkingKinds = Bit(TemplateKind::Hero) | Bit(TemplateKind::Unit);
constexpr unsigned kArmedKinds = kWalkingKinds | Bit(TemplateKind::Tower);
constexpr unsigned kStructureKinds = Bit(TemplateKind::Tower) | Bit(TemplateKind::Gates);

// Upper bounds of the battle's numbers. Each sits far above any sensible tuning and below where
// the value breaks a match: mana amounts whose sums could wrap, timers and rates that would let a
// match run forever or fire every frame, sizes the navigation grid cannot hold, growth that
// overflows the hit points of a merged hero.
inline constexpr double kMaxMatchSeconds = 3600;  // any duration or timer
inline constexpr double kMinTimerSeconds = 0.05;  // a repeating timer: three frames at 60 a second
inline constexpr double kMaxManaAmount = 100000;  // one mana amount: a tick, a price, a drop
inline constexpr double kMaxStartMana = 1000000;
inline constexpr double kMaxHitPoints = 1e7;      // also damage, heals and per-level growth
inline constexpr double kMaxRate = 100;           // attacks and orbit turns per second, speeds
inline constexpr double kMaxFactor = 100;         // growth factors and coefficients
inline constexpr double kMaxDistance = 500;       // world units: radii, pushes
inline constexpr double kMaxFieldHalfSize = 100;  // the walkers' grid has ten cells a unit
inline constexpr double kMaxPercent = 100000;     // critical damage and deck power, in percent
inline constexpr int kMaxMergeLevel = 20;         // hit points multiply by ~3.1 a level
inline constexpr int kMaxDotTicks = 1000;

inline Limits UpTo(double min, double max) {
    return Between(min, max);
}
inline Limits AboveUpTo(double min, double max) {
    return {min, max, true, false};
}

inline std::string HeroName(Heroes h) {
    return std::string(EnumName(h));
}

// How the templates and the catalogue use one unit record; decides which of its numbers must be
// usable (an attack speed of 0 is fine for gates, not for a tower).
struct UnitsUse {
    bool attacks = false;
    bool walks = false;
    std::set<Heroes> heroes;
};

// Reads every battle file in dependency order (unit records, templates, then the records that
// point at them), so that each reference is checked where it is written, with its exact key path.
// What failed to load is remembered, so that one broken file does not drown the report in
// follow-up faults about the things it would have defined.
class BattleLoader {
public:
    BattleLoader(const engine::AssetProvider& assets, DataErrors& errors,
                 std::span<const HeroKind> kinds = HeroKinds())
        : assets_(assets),
          errors_(errors),
          kinds_(kinds),
          heroClasses_(PartChoices(kinds, &HeroKind::heroClass)),
          unitClasses_(PartChoices(kinds, &HeroKind::unitClass)),
          walkers_(PartChoices(kinds, &HeroKind::walker)),
          weapons_(PartChoices(kinds, &HeroKind::weapon)),
          projectileClasses_(ProjectileClassChoices(kinds)) {}
    std::optional<BattleData> Run() {
        size_t before = errors_.size();
        LoadUnitsOptions();
        LoadTemplates();
        CheckTemplates();
        LoadGameOptions();
        LoadGrowth();
        LoadUpgradeOptions();
        LoadRows();
        LoadDeckPatterns();
        LoadScene();
        CheckUnitsOptionsUses();
        CheckAcrossFiles();
        if (errors_.size() != before) return std::nullopt;
        return std::move(data_);
    }

private:
    // helpers
    std::optional<json> Load(const std::string& path) { return LoadJsonAsset(assets_, path, errors_); }
    JsonNode Root(const json& value, const std::string& path) {
        return JsonNode(value, DataFileName(path), "", errors_);
    }
    void Error(const std::string& file, const std::string& key, const std::string& message) {
        errors_.Add(file, key, message);
    }
    bool ReadChoice(ObjectReader& r, std::string_view key, std::string& out,
                    const std::vector<std::string>& choices, bool required = false);
    bool CheckTemplateRef(const std::string& file, const std::string& key, const std::string& name,
                          unsigned kinds, const char* expected);
    bool CheckUnitsRef(const std::string& file, const std::string& key, const std::string& path);
    void ReadDeck(const JsonNode& node, std::vector<HeroesInfoForCore>& out);

    // unit records
    void LoadUnitsOptions();
    static void ReadUnitsOptions(const JsonNode& node, UnitsOptions& o);
    void UseUnits(const std::string& path, bool attacks, bool walks, std::optional<Heroes> hero);
    void CheckUnitsOptionsUses();

    // templates
    void LoadTemplates();
    bool ReadTemplate(const JsonNode& node, ObjectTemplate& t);
    void ReadLook(const JsonNode& node, Look& look);
    void CheckTemplates();
    void CheckHeroParts(const std::string& file, const std::string& name, const ObjectTemplate& t);

    // GameOptions
    void LoadGameOptions();
    void ReadCatalogue(const JsonNode& list);
    void CheckCatalogueTemplate(const JsonNode& entry, const char* key, const std::string& name, Team team,
                                const HeroesTransforms& h);

    // per-card-level growth
    void LoadGrowth();
    bool ReadLevels(const JsonNode& list, std::vector<ParametersByLevel>& out);

    // UpgradeOptions and row bonuses
    void LoadUpgradeOptions();
    void LoadRows();

    // the opponent's deck patterns, brackets and predefined decks
    void LoadDeckPatterns();
    // Reads a required list of objects, calling `read` for each element that is an object.
    template <typename F>
    void ForEachElement(ObjectReader& r, const char* key, F read) {
        if (!r.Expect(key)) return;
        JsonNode list = r.Member(key);
        if (!list.value().is_array()) {
            list.Error(std::string("expected a list, got ") + list.value().type_name());
            return;
        }
        for (size_t i = 0; i < list.value().size(); ++i) {
            JsonNode element = list.Element(i);
            ObjectReader e(element);
            if (e.IsObject()) read(element, e);
        }
    }
    void CheckPatternBuildable(const std::string& key, const std::string& file, const DeckPatterns& p);
    void CheckBracketsReachable(const std::string& file);

    // the battle scene
    void LoadScene();
    void CheckOnHalf(const JsonNode& node, const Vec3Data& p, Team team);
    void ReadMainTargets(ObjectReader& r, const char* key, Team team, std::vector<PlacedObject>& out,
                         bool fieldOk);
    void ReadCamera(ObjectReader& r, const char* key, CameraViewpoint& out);

    // checks between files
    void CheckAcrossFiles();
    void CheckReachAtStructures();

    const engine::AssetProvider& assets_;
    DataErrors& errors_;
    // The hero kinds, and the class names data may use: each one some kind uses.
    std::span<const HeroKind> kinds_;
    std::vector<std::string> heroClasses_, unitClasses_, walkers_, weapons_, projectileClasses_;
    BattleData data_;
    std::map<std::string, std::string> templateFiles_;  // template name -> data file defining it
    std::map<std::string, UnitsUse> unitsUses_;
    std::set<std::string> faultyUnits_;  // unit records that loaded with a fault
    bool allUnitsLoaded_ = true;
    bool allTemplatesLoaded_ = true;
    bool catalogueLoaded_ = false;
    bool growthLoaded_ = false;
    bool upgradeBuffTimeOk_ = false;
    bool sceneTimerOk_ = false;
    bool sceneLoaded_ = false;
};

}  // namespace qb::detail
