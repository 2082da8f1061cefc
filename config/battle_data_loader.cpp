// Reads the battle's data files into BattleData and checks them, file by file and against each
// other. Files are read in dependency order (unit records, templates, then the records that point
// at them) so that every reference is checked where it is written, with its exact key path.
// Whatever failed to load is remembered, so that one broken file does not drown the report in
// follow-up faults about the things it would have defined.
#include "config/battle_data_loader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

// Readers of small records that the list reader finds by argument-dependent lookup; they must be
// in namespace qb itself for that, so they are file-local by `static` rather than by an unnamed
// namespace.
static bool ReadValue(const JsonNode& node, BoxArea& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    r.Required("center", out.center);
    if (r.Required("halfExtents", out.halfExtents))
        for (size_t i = 0; i < 3; ++i)
            if (out.halfExtents[i] <= 0)
                node.errors().Add(node.file(), node.KeyPath("halfExtents") + "[" + std::to_string(i) + "]",
                                  "must be above 0, got " + FormatNumber(out.halfExtents[i]));
    return true;
}

namespace {

using nlohmann::json;

constexpr unsigned Bit(TemplateKind k) {
    return 1u << static_cast<int>(k);
}
constexpr unsigned kCombatKinds =
    Bit(TemplateKind::Hero) | Bit(TemplateKind::Unit) | Bit(TemplateKind::Tower) | Bit(TemplateKind::Gates);
constexpr unsigned kWalkingKinds = Bit(TemplateKind::Hero) | Bit(TemplateKind::Unit);
constexpr unsigned kArmedKinds = kWalkingKinds | Bit(TemplateKind::Tower);
constexpr unsigned kStructureKinds = Bit(TemplateKind::Tower) | Bit(TemplateKind::Gates);

// Which template keys mean something for which kinds. A key outside its kinds is reported rather
// than ignored: a Gates template with a "projectile" is a misunderstanding worth pointing out.
struct TemplateKey {
    const char* key;
    unsigned kinds;
};
constexpr TemplateKey kTemplateKeys[] = {
    {"team", kCombatKinds},
    {"unitsOptions", kCombatKinds},
    {"hero", Bit(TemplateKind::Hero)},
    {"rarity", Bit(TemplateKind::Hero)},
    {"heroClass", Bit(TemplateKind::Hero)},
    {"orb", Bit(TemplateKind::Hero)},
    {"placingEffect", Bit(TemplateKind::Hero)},
    {"unitClass", kWalkingKinds},
    {"walker", kWalkingKinds},
    {"deathAnimationLength", kWalkingKinds},
    {"agentRadius", kWalkingKinds},
    {"weapon", kArmedKinds},
    {"projectile", kArmedKinds},
    {"additionalProjectile", kArmedKinds},
    {"muzzle", kArmedKinds},
    {"brokenObject", kStructureKinds},
    {"colliderHalfExtents", kStructureKinds},
    {"colliderRadius",
     kWalkingKinds | Bit(TemplateKind::Projectile) | Bit(TemplateKind::Pellet) | Bit(TemplateKind::Orb)},
    {"projectileClass", Bit(TemplateKind::Projectile)},
    {"explosion", Bit(TemplateKind::Projectile)},
    {"effectLiveTime", Bit(TemplateKind::Effect)},
};

bool KeyApplies(std::string_view key, TemplateKind kind) {
    for (const auto& k : kTemplateKeys)
        if (key == k.key) return (k.kinds & Bit(kind)) != 0;
    return true;
}

const std::vector<std::string> kHeroClasses = {"Hero", "Berserker", "Bomber", "Healer", "OrbMaster"};
const std::vector<std::string> kUnitClasses = {"Unit", "Giant", "Manacula", "Shotgun"};
const std::vector<std::string> kWalkers = {"UnitNavMesh", "GiantNavMesh"};
const std::vector<std::string> kWeapons = {"Weapon", "ShotgunWeapon"};
const std::vector<std::string> kProjectileClasses = {"Projectile",        "ProjectilePyroman",
                                                     "ProjectileFreezer", "ProjectileManacula",
                                                     "ProjectileBomber",  "ProjectileHealer"};
const std::vector<std::string> kShapes = {"box",   "capsule", "cylinder", "sphere", "cone",
                                          "tower", "gates",   "ring",     "ruin"};

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// What each hero kind is built from. The behaviour classes must match the kind: a Pyroman that
// fires a plain projectile would burn nobody, a Giant on the ordinary walker would chase units.
struct KindParts {
    const char* heroClass = "Hero";
    const char* unitClass = "Unit";
    const char* walker = "UnitNavMesh";
    const char* weapon = "Weapon";
    const char* projectileClass = nullptr;  // null: a plain Projectile or ProjectileHealer
    bool deploymentBlow = false;
};

KindParts PartsOf(Heroes hero) {
    KindParts p;
    switch (hero) {
        case Heroes::Pyroman:
            p.projectileClass = "ProjectilePyroman";
            break;
        case Heroes::Freezer:
            p.projectileClass = "ProjectileFreezer";
            break;
        case Heroes::Manacula:
            p.unitClass = "Manacula";
            p.projectileClass = "ProjectileManacula";
            p.deploymentBlow = true;
            break;
        case Heroes::Bomber:
            p.heroClass = "Bomber";
            p.projectileClass = "ProjectileBomber";
            break;
        case Heroes::Giant:
            p.unitClass = "Giant";
            p.walker = "GiantNavMesh";
            p.deploymentBlow = true;
            break;
        case Heroes::Shotgun:
            p.unitClass = "Shotgun";
            p.weapon = "ShotgunWeapon";
            break;
        case Heroes::Healer:
            p.heroClass = "Healer";
            break;
        case Heroes::Berserker:
            p.heroClass = "Berserker";
            break;
        case Heroes::OrbMaster:
            p.heroClass = "OrbMaster";
            break;
        default:
            break;
    }
    return p;
}

// How the templates and the catalogue use one unit record; decides which of its numbers must be
// usable (an attack speed of 0 is fine for gates, not for a tower).
struct UnitsUse {
    bool attacks = false;
    bool walks = false;
    std::set<Heroes> heroes;
};

std::string HeroName(Heroes h) {
    return std::string(EnumName(h));
}

class BattleLoader {
public:
    BattleLoader(const engine::AssetProvider& assets, DataErrors& errors)
        : assets_(assets), errors_(errors) {}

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
    // ---- helpers

    std::optional<json> Load(const std::string& path) { return LoadJsonAsset(assets_, path, errors_); }

    JsonNode Root(const json& value, const std::string& path) {
        return JsonNode(value, DataFileName(path), "", errors_);
    }

    void Error(const std::string& file, const std::string& key, const std::string& message) {
        errors_.Add(file, key, message);
    }

    bool ReadChoice(ObjectReader& r, std::string_view key, std::string& out,
                    const std::vector<std::string>& choices, bool required = false) {
        bool read = required ? r.Required(key, out) : r.Optional(key, out);
        if (read && std::find(choices.begin(), choices.end(), out) == choices.end()) {
            r.Member(key).Error("'" + out + "' is not one of " + Join(choices));
            return false;
        }
        return read;
    }

    // True when `name` is a template of one of `kinds`; otherwise reports at file/key. When some
    // template file did not load, an unknown name may live there, so it is not reported.
    bool CheckTemplateRef(const std::string& file, const std::string& key, const std::string& name,
                          unsigned kinds, const char* expected) {
        const ObjectTemplate* t = data_.templates.Find(name);
        if (!t) {
            if (allTemplatesLoaded_) Error(file, key, "no template named '" + name + "'");
            return false;
        }
        if (!(Bit(t->kind) & kinds)) {
            Error(
                file, key,
                "'" + name + "' is a " + std::string(EnumName(t->kind)) + " template, expected " + expected);
            return false;
        }
        return true;
    }

    bool CheckUnitsRef(const std::string& file, const std::string& key, const std::string& path) {
        if (data_.FindUnitsOptions(path)) return true;
        if (allUnitsLoaded_)
            Error(file, key, "no unit record '" + path + "' (expected the file " + DataFileName(path) + ")");
        return false;
    }

    // A deck: five distinct hero kinds that the catalogue knows, with card levels.
    void ReadDeck(const JsonNode& node, std::vector<HeroesInfoForCore>& out) {
        out.clear();
        if (!node.value().is_array()) {
            node.Error(std::string("expected a list of deck entries, got ") + node.value().type_name());
            return;
        }
        if (node.value().size() != kDeckSize)
            node.Error("a deck holds " + std::to_string(kDeckSize) + " heroes, this one has " +
                       std::to_string(node.value().size()));
        std::map<Heroes, size_t> seen;
        for (size_t i = 0; i < node.value().size(); ++i) {
            JsonNode element = node.Element(i);
            ObjectReader r(element);
            if (!r.IsObject()) continue;
            HeroesInfoForCore entry;
            bool heroOk = r.Required("hero", entry.hero);
            r.Required("level", entry.level, Between(1, kHighestCardLevel));
            if (!heroOk) continue;
            if (auto it = seen.find(entry.hero); it != seen.end()) {
                r.Member("hero").Error(HeroName(entry.hero) + " is already in this deck at [" +
                                       std::to_string(it->second) + "]");
                continue;
            }
            seen[entry.hero] = i;
            if (catalogueLoaded_ && !data_.FindHero(entry.hero))
                r.Member("hero").Error(HeroName(entry.hero) + " has no entry in allHeroesTransforms of " +
                                       DataFileName(kGameOptionsPath));
            out.push_back(entry);
        }
    }

    // ---- unit records

    void LoadUnitsOptions() {
        for (const auto& path : assets_.List(kUnitsOptionsFolder)) {
            auto value = Load(path);
            if (!value) {
                allUnitsLoaded_ = false;
                continue;
            }
            UnitsOptions o;
            o.name = path;
            ReadUnitsOptions(Root(*value, path), o);
            data_.unitsOptions[path] = std::move(o);
        }
    }

    // Ranges that hold for every unit record; what a particular use needs on top (an attack speed
    // above 0 for whatever attacks) is checked in CheckUnitsOptionsUses.
    static void ReadUnitsOptions(const JsonNode& node, UnitsOptions& o) {
        ObjectReader r(node);
        if (!r.IsObject()) return;
        const Limits none = AtLeast(0);
        r.Required("hp", o.hp, Above(0));
        r.Required("dmg", o.dmg, none);
        r.Required("attackSpeed", o.attackSpeed, none);
        r.Required("radius", o.radius, none);
        r.Required("droppedMana", o.droppedMana, none);
        r.Required("metaLevel", o.metaLevel, none);
        r.Required("critChance", o.critChance, Between(0, 1));
        r.Required("critDamage", o.critDamage, none);
        r.Required("movementSpeed", o.movementSpeed, none);
        r.Optional("critChanceIfBot", o.critChanceIfBot, Between(0, 1));
        r.Required("heroesPowerScaler", o.heroesPowerScaler, none);
        r.Required("pyroman_DotTime", o.pyroman_DotTime, none);
        r.Required("pyroman_DotTicks", o.pyroman_DotTicks, none);
        r.Required("freezer_debuffDuration", o.freezer_debuffDuration, none);
        r.Required("freezer_debuffPower", o.freezer_debuffPower, Between(0, 1));
        r.Required("manacula_manaDrainChance", o.manacula_manaDrainChance, Between(0, 1));
        r.Required("manacula_placingAbilityDmg", o.manacula_placingAbilityDmg, none);
        r.Required("manacula_placingAbilityRadius", o.manacula_placingAbilityRadius, none);
        r.Required("manacula_manaDrainCount", o.manacula_manaDrainCount, none);
        r.Optional("healer_check_time", o.healer_check_time, none);
        r.Optional("healer_heal_distance", o.healer_heal_distance, none);
        r.Optional("healer_heal_amount", o.healer_heal_amount, none);
        r.Optional("bomber_bomb_radius", o.bomber_bomb_radius, none);
        r.Optional("bomber_pushDistance", o.bomber_pushDistance, none);
        r.Required("giant_placingAbilityDmg", o.giant_placingAbilityDmg, none);
        r.Required("giant_placingAbilityRadius", o.giant_placingAbilityRadius, none);
        r.Optional("berserker_hpPartLimit", o.berserker_hpPartLimit, AtLeast(1));
        r.Optional("berserker_attackSpeedCoef", o.berserker_attackSpeedCoef, none);
        r.Optional("shotgun_scatter", o.shotgun_scatter, Between(0, 180));
        r.Required("orbDamage", o.orbDamage, none);
        r.Required("orbSpeed", o.orbSpeed, none);
        r.Required("secForNewOrb", o.secForNewOrb, none);
    }

    void UseUnits(const std::string& path, bool attacks, bool walks, std::optional<Heroes> hero) {
        auto& use = unitsUses_[path];
        use.attacks |= attacks;
        use.walks |= walks;
        if (hero) use.heroes.insert(*hero);
    }

    void CheckUnitsOptionsUses() {
        for (const auto& [path, use] : unitsUses_) {
            const UnitsOptions* o = data_.FindUnitsOptions(path);
            if (!o) continue;
            const std::string file = DataFileName(path);
            auto need = [&](bool ok, const char* key, const std::string& why) {
                if (!ok) Error(file, key, why);
            };
            auto has = [&](Heroes h) { return use.heroes.count(h) > 0; };
            if (use.attacks) {
                need(o->attackSpeed > 0, "attackSpeed",
                     "must be above 0 for something that attacks (the attack interval is 1 / attackSpeed)");
                need(o->radius > 0, "radius", "must be above 0 for something that attacks");
            }
            if (use.walks)
                need(o->movementSpeed > 0, "movementSpeed", "must be above 0 for a unit that walks");
            if (!use.heroes.empty())
                need(o->heroesPowerScaler > 0, "heroesPowerScaler",
                     "must be above 0 for a hero: the opponent sizes its decks by hero power");
            if (has(Heroes::Pyroman)) {
                need(o->pyroman_DotTime >= 1, "pyroman_DotTime",
                     "a Pyroman's burn must last at least 1 second");
                need(o->pyroman_DotTicks >= 1, "pyroman_DotTicks", "a Pyroman's burn needs at least 1 tick");
            }
            if (has(Heroes::Freezer)) {
                need(o->freezer_debuffDuration > 0, "freezer_debuffDuration", "a Freezer's freeze must last");
                need(o->freezer_debuffPower > 0, "freezer_debuffPower",
                     "must be above 0: a frozen target with attack speed 0 would never attack again");
            }
            if (has(Heroes::Manacula)) {
                need(o->manacula_manaDrainChance > 0, "manacula_manaDrainChance",
                     "a Manacula must drain mana");
                need(o->manacula_manaDrainCount > 0, "manacula_manaDrainCount", "a Manacula must drain mana");
                need(o->manacula_placingAbilityDmg > 0, "manacula_placingAbilityDmg",
                     "a Manacula's deployment blow must deal damage");
                need(o->manacula_placingAbilityRadius > 0, "manacula_placingAbilityRadius",
                     "a Manacula's deployment blow must reach");
            }
            if (has(Heroes::Giant)) {
                need(o->giant_placingAbilityDmg > 0, "giant_placingAbilityDmg",
                     "a Giant's deployment blow must deal damage");
                need(o->giant_placingAbilityRadius > 0, "giant_placingAbilityRadius",
                     "a Giant's deployment blow must reach");
            }
            if (has(Heroes::Healer)) {
                need(o->healer_check_time > 0, "healer_check_time",
                     "a Healer must scan at intervals above 0");
                need(o->healer_heal_distance > 0, "healer_heal_distance", "a Healer must reach its allies");
                need(o->healer_heal_amount > 0, "healer_heal_amount", "a Healer must heal");
            }
            if (has(Heroes::Bomber))
                need(o->bomber_bomb_radius > 0, "bomber_bomb_radius", "a Bomber's blast must reach");
            if (has(Heroes::Shotgun))
                need(o->shotgun_scatter > 0, "shotgun_scatter", "a Shotgun's pellets must fan out");
            if (has(Heroes::OrbMaster)) {
                need(o->orbDamage > 0, "orbDamage", "an OrbMaster's orbs must deal damage");
                need(o->orbSpeed > 0, "orbSpeed", "an OrbMaster's orbs must circle");
                need(o->secForNewOrb > 0, "secForNewOrb", "an OrbMaster needs time between orbs");
            }
        }
    }

    // ---- templates

    void LoadTemplates() {
        for (const auto& path : assets_.List(kTemplatesFolder)) {
            auto value = Load(path);
            if (!value) {
                allTemplatesLoaded_ = false;
                continue;
            }
            const std::string file = DataFileName(path);
            JsonNode root = Root(*value, path);
            if (!value->is_object()) {
                root.Error("expected an object of templates by name, got " + std::string(value->type_name()));
                allTemplatesLoaded_ = false;
                continue;
            }
            for (const auto& item : value->items()) {
                const std::string& name = item.key();
                if (auto it = templateFiles_.find(name); it != templateFiles_.end()) {
                    Error(file, name, "template name already used in " + it->second);
                    continue;
                }
                ObjectTemplate t;
                t.name = name;
                if (!ReadTemplate(root.Member(name), t)) {
                    allTemplatesLoaded_ = false;  // its references cannot be judged
                    continue;
                }
                templateFiles_[name] = file;
                data_.templates.templates[name] = std::move(t);
            }
        }
    }

    // False only when the template's kind is unknown; other faults are reported and the template
    // is kept, so references to it are still checked.
    bool ReadTemplate(const JsonNode& node, ObjectTemplate& t) {
        ObjectReader r(node);
        if (!r.IsObject()) return false;
        if (!r.Required("kind", t.kind)) return false;
        const TemplateKind kind = t.kind;
        auto applies = [kind](const char* key) { return KeyApplies(key, kind); };
        const bool isHero = kind == TemplateKind::Hero;

        if (applies("team")) r.Required("team", t.team);
        if (applies("unitsOptions")) r.Required("unitsOptions", t.unitsOptions);
        if (isHero) {
            Heroes hero{};
            if (r.Required("hero", hero)) t.hero = hero;
            r.Required("rarity", t.rarity);
            ReadChoice(r, "heroClass", t.heroClass, kHeroClasses);
            r.Optional("orb", t.orb);
            r.Optional("placingEffect", t.placingEffect);
        } else {
            t.heroClass.clear();
        }
        if (applies("unitClass")) {
            ReadChoice(r, "unitClass", t.unitClass, kUnitClasses);
            ReadChoice(r, "walker", t.walker, kWalkers);
            r.Optional("deathAnimationLength", t.deathAnimationLength, AtLeast(0));
            r.Optional("agentRadius", t.agentRadius, Above(0));
        } else {
            t.unitClass.clear();
            t.walker.clear();
        }
        if (applies("weapon")) {
            ReadChoice(r, "weapon", t.weapon, kWeapons);
            r.Required("projectile", t.projectile);
            r.Optional("additionalProjectile", t.additionalProjectile);
            r.Optional("muzzle", t.muzzle);
            if (t.weapon == "ShotgunWeapon" && t.additionalProjectile.empty())
                node.errors().Add(node.file(), node.KeyPath("additionalProjectile"),
                                  "a ShotgunWeapon needs its pellet template");
        } else {
            t.weapon.clear();  // gates and props carry no weapon
        }
        if (applies("brokenObject")) {
            r.Required("brokenObject", t.brokenObject);
            if (r.Optional("colliderHalfExtents", t.colliderHalfExtents))
                for (size_t i = 0; i < 3; ++i)
                    if (t.colliderHalfExtents[i] <= 0)
                        node.errors().Add(node.file(),
                                          node.KeyPath("colliderHalfExtents") + "[" + std::to_string(i) + "]",
                                          "must be above 0, got " + FormatNumber(t.colliderHalfExtents[i]));
        }
        if (applies("colliderRadius")) r.Optional("colliderRadius", t.colliderRadius, Above(0));
        if (kind == TemplateKind::Projectile) {
            ReadChoice(r, "projectileClass", t.projectileClass, kProjectileClasses);
            r.Optional("explosion", t.explosion);
            if (t.projectileClass == "ProjectileBomber" && t.explosion.empty())
                node.errors().Add(node.file(), node.KeyPath("explosion"),
                                  "a ProjectileBomber needs its explosion effect");
        } else {
            t.projectileClass.clear();
        }
        if (kind == TemplateKind::Effect) r.Optional("effectLiveTime", t.effectLiveTime, Above(0));
        if (r.Optional("scale", t.scale))
            for (size_t i = 0; i < 3; ++i)
                if (t.scale[i] <= 0)
                    node.errors().Add(node.file(), node.KeyPath("scale") + "[" + std::to_string(i) + "]",
                                      "must be above 0, got " + FormatNumber(t.scale[i]));
        if (r.Has("look")) {
            r.MarkRead("look");
            ReadLook(r.Member("look"), t.look);
        }

        const std::string kindName(EnumName(kind));
        for (const auto& k : kTemplateKeys) {
            if (r.Has(k.key) && !r.WasRead(k.key) && !applies(k.key)) {
                r.MarkRead(k.key);
                r.Member(k.key).Error("does not apply to a " + kindName + " template");
            }
        }
        return true;
    }

    void ReadLook(const JsonNode& node, Look& look) {
        ObjectReader r(node);
        if (!r.IsObject()) return;
        ReadChoice(r, "shape", look.shape, kShapes);
        if (r.Optional("color", look.color)) {
            bool ok = look.color.size() == 7 && look.color[0] == '#' &&
                      std::all_of(look.color.begin() + 1, look.color.end(),
                                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            if (!ok) r.Member("color").Error("expected a colour as #rrggbb, got '" + look.color + "'");
        }
        if (r.Optional("label", look.label) && look.label.size() > 6)
            r.Member("label").Error("a label is drawn on the object: keep it to 6 characters");
        r.Optional("size", look.size, Above(0));
        r.Optional("height", look.height, Above(0));
    }

    void CheckTemplates() {
        for (const auto& [name, t] : data_.templates.templates) {
            const std::string& file = templateFiles_[name];
            auto key = [&](const char* field) { return name + "." + field; };
            const unsigned kind = Bit(t.kind);
            if (kind & kCombatKinds) {
                if (!t.unitsOptions.empty()) CheckUnitsRef(file, key("unitsOptions"), t.unitsOptions);
                UseUnits(t.unitsOptions, (kind & kArmedKinds) != 0, (kind & kWalkingKinds) != 0, t.hero);
            }
            if ((kind & kArmedKinds) && !t.projectile.empty())
                CheckTemplateRef(file, key("projectile"), t.projectile, Bit(TemplateKind::Projectile),
                                 "a Projectile");
            if ((kind & kArmedKinds) && !t.additionalProjectile.empty()) {
                if (t.weapon != "ShotgunWeapon")
                    Error(file, key("additionalProjectile"), "only a ShotgunWeapon fires pellets");
                else
                    CheckTemplateRef(file, key("additionalProjectile"), t.additionalProjectile,
                                     Bit(TemplateKind::Pellet), "a Pellet");
            }
            if ((kind & kStructureKinds) && !t.brokenObject.empty())
                CheckTemplateRef(file, key("brokenObject"), t.brokenObject, Bit(TemplateKind::Prop),
                                 "a Prop");
            if (t.kind == TemplateKind::Projectile && !t.explosion.empty())
                CheckTemplateRef(file, key("explosion"), t.explosion, Bit(TemplateKind::Effect), "an Effect");
            if (t.kind == TemplateKind::Hero) {
                if (!t.orb.empty())
                    CheckTemplateRef(file, key("orb"), t.orb, Bit(TemplateKind::Orb), "an Orb");
                if (!t.placingEffect.empty())
                    CheckTemplateRef(file, key("placingEffect"), t.placingEffect, Bit(TemplateKind::Effect),
                                     "an Effect");
                if (t.hero) CheckHeroParts(file, name, t);
            }
        }
    }

    void CheckHeroParts(const std::string& file, const std::string& name, const ObjectTemplate& t) {
        const Heroes hero = *t.hero;
        const KindParts parts = PartsOf(hero);
        const std::string kindName = HeroName(hero);
        auto expect = [&](const char* field, const std::string& actual, const char* wanted) {
            if (actual != wanted)
                Error(file, name + "." + field,
                      "a " + kindName + " needs " + field + " " + wanted + ", got " +
                          (actual.empty() ? "none" : actual));
        };
        expect("heroClass", t.heroClass, parts.heroClass);
        expect("unitClass", t.unitClass, parts.unitClass);
        expect("walker", t.walker, parts.walker);
        expect("weapon", t.weapon, parts.weapon);
        if (const ObjectTemplate* p = data_.templates.Find(t.projectile);
            p && p->kind == TemplateKind::Projectile) {
            bool plain = p->projectileClass == "Projectile" || p->projectileClass == "ProjectileHealer";
            bool ok = parts.projectileClass ? p->projectileClass == parts.projectileClass : plain;
            if (!ok)
                Error(file, name + ".projectile",
                      "a " + kindName + " must fire " +
                          (parts.projectileClass ? std::string("a ") + parts.projectileClass
                                                 : std::string("a plain Projectile or ProjectileHealer")) +
                          ", '" + t.projectile + "' is a " + p->projectileClass);
        }
        if (parts.deploymentBlow) {
            if (t.rarity == Rarity::Common)
                Error(file, name + ".rarity",
                      "a Common " + kindName + " gets no deployment blow; make it Rare or rarer");
            if (t.placingEffect.empty())
                Error(file, name + ".placingEffect",
                      "a " + kindName + " needs the ring effect of its deployment blow");
        }
        if (t.heroClass == "OrbMaster" && t.orb.empty())
            Error(file, name + ".orb", "an OrbMaster needs its orb template");
    }

    // ---- GameOptions

    void LoadGameOptions() {
        auto value = Load(kGameOptionsPath);
        if (!value) return;
        const std::string file = DataFileName(kGameOptionsPath);
        JsonNode root = Root(*value, kGameOptionsPath);
        ObjectReader r(root);
        if (!r.IsObject()) return;
        GameOptions& g = data_.gameOptions;
        r.Optional("maxHeroLevel", g.maxHeroLevel, AtLeast(1));
        r.Optional("startManaCount", g.startManaCount, AtLeast(0));
        r.Optional("manaPerTime", g.manaPerTime, AtLeast(1));
        r.Optional("manaTime", g.manaTime, Above(0));
        r.Optional("heroPrice", g.heroPrice, AtLeast(1));
        r.Optional("tickTime", g.tickTime, AtLeast(0));
        r.Optional("buyCoolDown", g.buyCoolDown, AtLeast(0));
        bool deltaOk = r.Optional("coolDownDeltaByUpgrade", g.coolDownDeltaByUpgrade, AtLeast(0));
        r.Optional("searchingRadius", g.searchingRadius, Above(0));
        if (deltaOk && g.buyCoolDown - kCastleUpgradeCount * g.coolDownDeltaByUpgrade < 0)
            r.Member("coolDownDeltaByUpgrade")
                .Error("four castle upgrades would take buyCoolDown (" + FormatNumber(g.buyCoolDown) +
                       ") below 0");

        if (r.Has("allHeroesTransforms")) {
            r.MarkRead("allHeroesTransforms");
            ReadCatalogue(r.Member("allHeroesTransforms"));
        }
        catalogueLoaded_ = true;
        for (int i = 0; i < kHeroKindCount; ++i) {
            auto hero = static_cast<Heroes>(i);
            if (!data_.FindHero(hero))
                Error(file, "allHeroesTransforms", "no catalogue entry for " + HeroName(hero));
        }

        for (auto [key, team, list] : {std::tuple{"waveRed", Team::red, &g.waveRed},
                                       std::tuple{"waveBlue", Team::blue, &g.waveBlue}}) {
            if (!r.Optional(key, *list) && r.Has(key)) continue;  // its type fault is reported
            if (list->empty()) {
                Error(file, key, "no wave units: this side's gates would send no waves");
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                const std::string k = std::string(key) + "[" + std::to_string(i) + "]";
                if (CheckTemplateRef(file, k, (*list)[i], Bit(TemplateKind::Unit), "a Unit (wave unit)")) {
                    const ObjectTemplate* t = data_.templates.Find((*list)[i]);
                    if (t->team != team)
                        Error(file, k, "'" + t->name + "' is a " + std::string(EnumName(t->team)) + " unit");
                }
            }
        }

        bool costsRead = r.Optional("castleUpgradeCosts", g.castleUpgradeCosts);
        for (size_t i = 0; i < g.castleUpgradeCosts.size(); ++i)
            if (g.castleUpgradeCosts[i] < 1)
                Error(file, "castleUpgradeCosts[" + std::to_string(i) + "]",
                      "must be at least 1, got " + std::to_string(g.castleUpgradeCosts[i]));
        if ((costsRead || !r.Has("castleUpgradeCosts")) && g.castleUpgradeCosts.size() != kCastleUpgradeCount)
            Error(file, "castleUpgradeCosts",
                  "needs " + std::to_string(kCastleUpgradeCount) + " prices, for castle levels 1 to 4; has " +
                      std::to_string(g.castleUpgradeCosts.size()));

        if (r.Has("aiBaseDeck")) {
            r.MarkRead("aiBaseDeck");
            ReadDeck(r.Member("aiBaseDeck"), g.aiBaseDeck);
        } else {
            Error(file, "aiBaseDeck",
                  "the opponent needs a base deck of " + std::to_string(kDeckSize) + " heroes");
        }
    }

    void ReadCatalogue(const JsonNode& list) {
        if (!list.value().is_array()) {
            list.Error(std::string("expected a list, got ") + list.value().type_name());
            return;
        }
        auto& catalogue = data_.gameOptions.allHeroesTransforms;
        std::map<Heroes, size_t> seen;
        for (size_t i = 0; i < list.value().size(); ++i) {
            JsonNode element = list.Element(i);
            ObjectReader r(element);
            if (!r.IsObject()) continue;
            HeroesTransforms h;
            bool heroOk = r.Required("hero", h.hero);
            bool blueOk = r.Required("heroTransformBlue", h.heroTransformBlue);
            bool redOk = r.Required("heroTransformRed", h.heroTransformRed);
            r.Required("faction", h.faction);
            bool unitsOk = r.Required("unitOptions", h.unitOptions);
            r.Required("heroRole", h.heroRole);
            r.Required("availableForAiRating", h.availableForAiRating, AtLeast(0));
            if (!heroOk) continue;
            if (auto it = seen.find(h.hero); it != seen.end()) {
                r.Member("hero").Error(HeroName(h.hero) +
                                       " already has a catalogue entry at allHeroesTransforms[" +
                                       std::to_string(it->second) + "]");
                continue;
            }
            seen[h.hero] = i;
            if (unitsOk && CheckUnitsRef(element.file(), element.KeyPath("unitOptions"), h.unitOptions))
                UseUnits(h.unitOptions, true, true, h.hero);
            if (blueOk)
                CheckCatalogueTemplate(element, "heroTransformBlue", h.heroTransformBlue, Team::blue, h);
            if (redOk) CheckCatalogueTemplate(element, "heroTransformRed", h.heroTransformRed, Team::red, h);
            catalogue.push_back(std::move(h));
        }
    }

    void CheckCatalogueTemplate(const JsonNode& entry, const char* key, const std::string& name, Team team,
                                const HeroesTransforms& h) {
        const std::string path = entry.KeyPath(key);
        if (!CheckTemplateRef(entry.file(), path, name, Bit(TemplateKind::Hero), "a Hero")) return;
        const ObjectTemplate* t = data_.templates.Find(name);
        if (t->team != team)
            Error(entry.file(), path,
                  "'" + name + "' is a " + std::string(EnumName(t->team)) + " hero, expected " +
                      std::string(EnumName(team)));
        if (t->hero && *t->hero != h.hero)
            Error(entry.file(), path,
                  "'" + name + "' is a " + HeroName(*t->hero) + ", expected " + HeroName(h.hero));
        if (!h.unitOptions.empty() && t->unitsOptions != h.unitOptions)
            Error(entry.file(), path,
                  "'" + name + "' uses " + t->unitsOptions + " but the catalogue says " + h.unitOptions);
    }

    // ---- per-card-level growth

    void LoadGrowth() {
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
            if (e.Expect("parameters"))
                complete = ReadLevels(e.Member("parameters"), upgrade.parameters) && complete;
            else
                complete = false;
            if (!heroOk) {
                complete = false;
                continue;
            }
            if (auto it = seen.find(upgrade.hero); it != seen.end()) {
                e.Member("hero").Error(HeroName(upgrade.hero) + " already has its growth at heroUpgrades[" +
                                       std::to_string(it->second) + "]");
                continue;
            }
            seen[upgrade.hero] = i;
            upgrades.push_back(std::move(upgrade));
        }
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
    bool ReadLevels(const JsonNode& list, std::vector<ParametersByLevel>& out) {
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
            bool levelOk = r.Required("level", p.level, Between(0, kHighestCardLevel));
            ok = r.Required("damageDelta", p.damageDelta, AtLeast(0)) && ok;
            ok = r.Required("hpDelta", p.hpDelta, AtLeast(0)) && ok;
            if (!levelOk) {
                ok = false;
                continue;
            }
            if (auto it = seen.find(p.level); it != seen.end()) {
                r.Member("level").Error("level " + std::to_string(p.level) + " is already at parameters[" +
                                        std::to_string(it->second) + "]");
                ok = false;
                continue;
            }
            seen[p.level] = j;
            out.push_back(p);
        }
        std::string missing;
        for (int level = 1; level <= kHighestCardLevel; ++level)
            if (!seen.count(level)) missing += (missing.empty() ? "" : ", ") + std::to_string(level);
        if (!missing.empty()) {
            list.Error("no entry for level " + missing + "; every card level 1 to " +
                       std::to_string(kHighestCardLevel) + " needs one");
            ok = false;
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
        return ok;
    }

    // ---- UpgradeOptions and row bonuses

    void LoadUpgradeOptions() {
        auto value = Load(kUpgradeOptionsPath);
        if (!value) return;
        ObjectReader r(Root(*value, kUpgradeOptionsPath));
        if (!r.IsObject()) return;
        UpgradeOptions& u = data_.upgradeOptions;
        r.Required("WaveHpByTimesAdd", u.WaveHpByTimesAdd, AtLeast(0));
        r.Required("WaveDmgByTimesAdd", u.WaveDmgByTimesAdd, AtLeast(0));
        r.Required("WaveAttackSpeedByTimesAdd", u.WaveAttackSpeedByTimesAdd, AtLeast(0));
        r.Required("WaveDmgCoef", u.WaveDmgCoef, Above(0));
        r.Required("WaveAttackSpeedCoef", u.WaveAttackSpeedCoef, Above(0));
        r.Required("TowerDmgCoefAdd", u.TowerDmgCoefAdd, Above(0));
        r.Required("TowerAttackSpeedCoef", u.TowerAttackSpeedCoef, Above(0));
        r.Required("TowerRadiusDelta", u.TowerRadiusDelta, AtLeast(0));
        r.Required("towerBuffTimeFirst", u.towerBuffTimeFirst, AtLeast(0));
        r.Required("towerBuffTimeSecond", u.towerBuffTimeSecond, AtLeast(0));
        upgradeBuffTimeOk_ = r.Required("buffManaTime", u.buffManaTime, AtLeast(0));
        // The boost divides the mana interval; above 1 it would slow the mana down instead.
        r.Required("manaBuffTimeCoef", u.manaBuffTimeCoef, Limits{0.0, 1.0, true, false});
    }

    void LoadRows() {
        auto value = Load(kUpgradesByRowOptionsPath);
        if (!value) return;
        ObjectReader r(Root(*value, kUpgradesByRowOptionsPath));
        if (!r.IsObject()) return;
        auto& rows = data_.upgradesByRowOptions;
        if (r.Expect("rowUpgrades")) {
            ObjectReader u(r.Member("rowUpgrades"));
            if (u.IsObject()) {
                u.Required("addDmgCoefFirstRow", rows.rowUpgrades.addDmgCoefFirstRow, Above(0));
                u.Required("addHpCoefSecondRow", rows.rowUpgrades.addHpCoefSecondRow, Above(0));
                u.Required("addAttackSpeedCoefThirdRow", rows.rowUpgrades.addAttackSpeedCoefThirdRow,
                           Above(0));
                u.Required("addMovementSpeedCoefThirdRow", rows.rowUpgrades.addMovementSpeedCoefThirdRow,
                           Above(0));
            }
        }
        if (r.Expect("rowSprites")) {
            ObjectReader s(r.Member("rowSprites"));
            if (s.IsObject() && s.Required("spitesForRow", rows.rowSprites.spitesForRow) &&
                rows.rowSprites.spitesForRow.size() != kBoardRows)
                s.Member("spitesForRow")
                    .Error("needs one image per board row (" + std::to_string(kBoardRows) + "), has " +
                           std::to_string(rows.rowSprites.spitesForRow.size()));
        }
    }

    // ---- the opponent's deck patterns, brackets and predefined decks

    void LoadDeckPatterns() {
        auto value = Load(kDeckPatternsOptionsPath);
        if (!value) return;
        const std::string file = DataFileName(kDeckPatternsOptionsPath);
        ObjectReader r(Root(*value, kDeckPatternsOptionsPath));
        if (!r.IsObject()) return;
        auto& d = data_.deckPatternsOptions;
        ForEachElement(r, "teamPatterns", [&](const JsonNode& element, ObjectReader& e) {
            DeckPatterns p;
            bool minOk = e.Required("ratingMin", p.ratingMin, AtLeast(0));
            bool patternOk = e.Required("pattern", p.pattern);
            if (patternOk && p.pattern.size() != kDeckSize)
                e.Member("pattern").Error("a pattern holds " + std::to_string(kDeckSize) +
                                          " roles, this one has " + std::to_string(p.pattern.size()));
            else if (patternOk && minOk && catalogueLoaded_)
                CheckPatternBuildable(element.KeyPath("pattern"), element.file(), p);
            d.teamPatterns.push_back(std::move(p));
        });
        if (r.Has("teamPatterns") && std::none_of(d.teamPatterns.begin(), d.teamPatterns.end(),
                                                  [](const auto& p) { return p.ratingMin <= 0; }))
            Error(file, "teamPatterns",
                  "no pattern allows rating 0: new players would always meet the base deck");

        bool bracketsOk = true;
        ForEachElement(r, "decksPowersRatingPercent", [&](const JsonNode& element, ObjectReader& e) {
            DeckPowersDeltaByRating b;
            bool ratingOk = e.Required("rating", b.rating, AtLeast(1));
            bracketsOk = e.Required("deltaPercent", b.deltaPercent, AtLeast(0)) && ratingOk && bracketsOk;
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
                if (auto it = indices.find(p.index); it != indices.end())
                    e.Member("index").Error("index " + std::to_string(p.index) +
                                            " is already used by predefinedDecks[" +
                                            std::to_string(it->second) + "]");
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

    // At its lowest rating a pattern must find a distinct hero for each role among the kinds the
    // opponent may draw by then; otherwise that stretch of ratings gets the base deck.
    void CheckPatternBuildable(const std::string& key, const std::string& file, const DeckPatterns& p) {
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
    void CheckBracketsReachable(const std::string& file) {
        if (!catalogueLoaded_ || !growthLoaded_ || !allUnitsLoaded_) return;
        for (const auto& h : data_.gameOptions.allHeroesTransforms)
            if (!data_.FindUnitsOptions(h.unitOptions)) return;  // reported at the catalogue
        const auto& base = data_.gameOptions.aiBaseDeck;
        if (base.size() != kDeckSize) return;
        double basePower = 0;
        for (const auto& entry : base) basePower += HeroPowerAtCardLevel(data_, entry.hero, 1);
        if (basePower <= 0) return;
        std::vector<double> top;
        for (const auto& h : data_.gameOptions.allHeroesTransforms)
            top.push_back(HeroPowerAtCardLevel(data_, h.hero, kHighestCardLevel));
        if (top.size() < kDeckSize) return;
        std::sort(top.begin(), top.end());
        double weakest = 0;
        for (int i = 0; i < kDeckSize; ++i) weakest += top[i];
        const double reachablePercent = 100.0 * weakest / basePower;
        const auto& brackets = data_.deckPatternsOptions.decksPowersRatingPercent;
        for (size_t i = 0; i < brackets.size(); ++i)
            if (brackets[i].deltaPercent > reachablePercent)
                Error(file, "decksPowersRatingPercent[" + std::to_string(i) + "].deltaPercent",
                      "asks for " + FormatNumber(brackets[i].deltaPercent) +
                          "% of the base deck's power, but the weakest five heroes reach only " +
                          FormatNumber(std::floor(reachablePercent)) + "% at card level " +
                          std::to_string(kHighestCardLevel) +
                          "; the opponent's level search would never end");
    }

    // ---- the battle scene

    void LoadScene() {
        auto value = Load(kBattleScenePath);
        if (!value) return;
        ObjectReader r(Root(*value, kBattleScenePath));
        if (!r.IsObject()) return;
        BattleSceneData& s = data_.scene;
        sceneTimerOk_ = r.Required("endsInTimer", s.endsInTimer, Above(0));
        r.Required("respawnTime", s.respawnTime, Above(0));
        r.Required("unitSpawnTime", s.unitSpawnTime, AtLeast(0));
        bool fieldOk = r.Required("fieldHalfWidth", s.fieldHalfWidth, Above(0));
        fieldOk = r.Required("fieldHalfLength", s.fieldHalfLength, Above(0)) && fieldOk;
        ReadMainTargets(r, "mainTargetsBlue", Team::blue, s.mainTargetsBlue, fieldOk);
        ReadMainTargets(r, "mainTargetsRed", Team::red, s.mainTargetsRed, fieldOk);
        for (auto [key, team, point] : {std::tuple{"waveRespawnBlue", Team::blue, &s.waveRespawnBlue},
                                        std::tuple{"waveRespawnRed", Team::red, &s.waveRespawnRed}})
            if (r.Required(key, *point) && fieldOk) CheckOnHalf(r.Member(key), *point, team);
        if (r.Required("restrictions", s.restrictions) && s.restrictions.empty())
            r.Member("restrictions")
                .Error("the field needs its \"Restriction\" walls, or pushes can leave it");
        r.Optional("navObstacles", s.navObstacles);
        ReadCamera(r, "blueTeamCameraPos", s.blueTeamCameraPos);
        ReadCamera(r, "redTeamCameraPos", s.redTeamCameraPos);
    }

    // Inside the field and on the side's own half (blue z <= 0, red z >= 0).
    void CheckOnHalf(const JsonNode& node, const Vec3Data& p, Team team) {
        const auto& s = data_.scene;
        if (std::abs(p[0]) > s.fieldHalfWidth || std::abs(p[2]) > s.fieldHalfLength)
            node.Error("lies outside the field");
        else if ((team == Team::blue && p[2] > 0) || (team == Team::red && p[2] < 0))
            node.Error(std::string("lies on the other side's half (") +
                       (team == Team::blue ? "blue is z <= 0" : "red is z >= 0") + ")");
    }

    void ReadMainTargets(ObjectReader& r, const char* key, Team team, std::vector<PlacedObject>& out,
                         bool fieldOk) {
        if (!r.Expect(key)) return;
        JsonNode list = r.Member(key);
        if (!list.value().is_array()) {
            list.Error(std::string("expected a list, got ") + list.value().type_name());
            return;
        }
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
            out.push_back(std::move(p));
        }
    }

    void ReadCamera(ObjectReader& r, const char* key, CameraViewpoint& out) {
        if (!r.Expect(key)) return;
        ObjectReader c(r.Member(key));
        if (!c.IsObject()) return;
        bool ok = c.Required("position", out.position);
        ok = c.Required("target", out.target) && ok;
        c.Required("fovY", out.fovY, Limits{0.0, 180.0, true, true});
        if (ok && out.position == out.target)
            c.node().Error("the camera's position and target are the same point");
    }

    // ---- checks between files

    void CheckAcrossFiles() {
        if (upgradeBuffTimeOk_ && sceneTimerOk_ &&
            data_.upgradeOptions.buffManaTime > data_.scene.endsInTimer)
            Error(DataFileName(kUpgradeOptionsPath), "buffManaTime",
                  "the mana boost would be on from the start: the match lasts " +
                      FormatNumber(data_.scene.endsInTimer) + " s (endsInTimer in " +
                      DataFileName(kBattleScenePath) + ")");
    }

    const engine::AssetProvider& assets_;
    DataErrors& errors_;
    BattleData data_;
    std::map<std::string, std::string> templateFiles_;  // template name -> data file defining it
    std::map<std::string, UnitsUse> unitsUses_;
    bool allUnitsLoaded_ = true;
    bool allTemplatesLoaded_ = true;
    bool catalogueLoaded_ = false;
    bool growthLoaded_ = false;
    bool upgradeBuffTimeOk_ = false;
    bool sceneTimerOk_ = false;
};

}  // namespace

std::vector<std::string> BattleDataFiles(const engine::AssetProvider& assets) {
    std::vector<std::string> files = {kGameOptionsPath,          kUpgradeOptionsPath,
                                      kUpgradesByRowOptionsPath, kHeroParametersByUpgradeOptionsPath,
                                      kDeckPatternsOptionsPath,  kBattleScenePath};
    for (const auto& path : assets.List(kUnitsOptionsFolder)) files.push_back(path);
    for (const auto& path : assets.List(kTemplatesFolder)) files.push_back(path);
    return files;
}

float HeroPowerAtCardLevel(const BattleData& data, Heroes hero, int level) {
    const HeroesTransforms* entry = data.FindHero(hero);
    if (!entry) return 0;
    const UnitsOptions* o = data.FindUnitsOptions(entry->unitOptions);
    if (!o) return 0;
    float damageDelta = 0, hpDelta = 0;
    for (const auto& upgrade : data.heroParametersByUpgradeOptions.heroUpgrades) {
        if (upgrade.hero != hero) continue;
        for (const auto& p : upgrade.parameters)
            if (p.level >= 0 && p.level <= level) damageDelta += p.damageDelta, hpDelta += p.hpDelta;
        break;
    }
    return o->heroesPowerScaler * (o->dmg + damageDelta) * o->attackSpeed * (o->hp + hpDelta) *
           (1 + o->critDamage / 100 * o->critChance);
}

std::optional<BattleData> LoadBattleData(const engine::AssetProvider& assets, DataErrors& errors) {
    return BattleLoader(assets, errors).Run();
}

}  // namespace qb
