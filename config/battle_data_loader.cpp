// The battle data reader, first half: unit records and templates, the checks of both, and the
// entry points. The options records, decks and the scene are in battle_data_records.cpp.
#include "config/battle_data_loader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "config/battle_data_reader.h"
#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace detail {
namespace {

// Which template keys mean something for which kinds. A key outside its kinds is reported rather
// than ignored: a Gates template with a "projectile" is a misunderstanding worth pointing out.
struct TemplateKey {
    // Key name as written in a template; KeyApplies compares it exactly, case included.
    const char* key;
    // Mask with one Bit(TemplateKind) for each kind that may carry the key.
    unsigned kinds;
};
// ReadTemplate uses this table twice: to decide which keys to read, and at its end to report keys
// present on the wrong kind. A new key limited to some kinds needs a row here as well as its read
// there.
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

// A key with no row counts as applying to every kind. That is how "kind", "scale" and "look" pass,
// and also why a forgotten row would let a key go unreported on the wrong kind.
bool KeyApplies(std::string_view key, TemplateKind kind) {
    for (const auto& k : kTemplateKeys)
        if (key == k.key) return (k.kinds & Bit(kind)) != 0;
    return true;
}

// Values accepted for "shape" in a look; a bad value's error message lists them in this order.
const std::vector<std::string> kShapes = {"box",   "capsule", "cylinder", "sphere", "cone",
                                          "tower", "gates",   "ring",     "ruin"};

// The separator goes in only once `out` holds something, so {"box", "ring"} gives "box, ring" and
// an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// Reads a string that must be one of `choices`. After a bad choice the result is false, but `out`
// keeps the rejected text, so later checks such as CheckHeroParts compare against what the file
// says.
bool BattleLoader::ReadChoice(ObjectReader& r, std::string_view key, std::string& out,
                              const std::vector<std::string>& choices, bool required) {
    bool read = required ? r.Required(key, out) : r.Optional(key, out);
    // Only a value that was really read is compared; otherwise the default left in `out` would be
    // held against the list.
    if (read && std::find(choices.begin(), choices.end(), out) == choices.end()) {
        r.Member(key).Error("'" + out + "' is not one of " + Join(choices));
        return false;
    }
    return read;
}

// True when `name` is a template of one of `kinds`; otherwise reports at file/key. When some
// template file did not load, an unknown name may live there, so it is not reported.
bool BattleLoader::CheckTemplateRef(const std::string& file, const std::string& key, const std::string& name,
                                    unsigned kinds, const char* expected) {
    const ObjectTemplate* t = data_.templates.Find(name);
    if (!t) {
        // The result is false even when nothing is reported, so a silent false means "cannot be
        // judged", not "fine".
        if (allTemplatesLoaded_) Error(file, key, "no template named '" + name + "'");
        return false;
    }
    // Bit(t->kind) has a single bit set, so the AND is nonzero exactly when the kind is among
    // those allowed. A reference that accepts several kinds passes their bits ORed together.
    if (!(Bit(t->kind) & kinds)) {
        Error(file, key,
              "'" + name + "' is a " + std::string(EnumName(t->kind)) + " template, expected " + expected);
        return false;
    }
    return true;
}

// Follows the same rule as CheckTemplateRef: a missing record is reported only if all unit files
// loaded. A record with faulty values is still found here, because LoadUnitsOptions stores it
// anyway.
bool BattleLoader::CheckUnitsRef(const std::string& file, const std::string& key, const std::string& path) {
    if (data_.FindUnitsOptions(path)) return true;
    if (allUnitsLoaded_)
        Error(file, key, "no unit record '" + path + "' (expected the file " + DataFileName(path) + ")");
    return false;
}

// A deck: five distinct hero kinds that the catalogue knows, with card levels.
void BattleLoader::ReadDeck(const JsonNode& node, std::vector<HeroesInfoForCore>& out) {
    // Cleared first, so that entries from before cannot survive a node that turns out not to be a
    // list.
    out.clear();
    if (!node.value().is_array()) {
        node.Error(std::string("expected a list of deck entries, got ") + node.value().type_name());
        return;
    }
    // A wrong size does not end the read: the entries present are still checked, so their faults
    // show up in the same run.
    if (node.value().size() != kDeckSize)
        node.Error("a deck holds " + std::to_string(kDeckSize) + " heroes, this one has " +
                   std::to_string(node.value().size()));
    // Hero kind to the index where it first appeared, for the message about a duplicate.
    std::map<Heroes, size_t> seen;
    for (size_t i = 0; i < node.value().size(); ++i) {
        JsonNode element = node.Element(i);
        ObjectReader r(element);
        if (!r.IsObject()) continue;
        HeroesInfoForCore entry;
        bool heroOk = r.Required("hero", entry.hero);
        // The level is read before a bad hero is skipped, so an entry with both values wrong gets
        // both reported.
        r.Required("level", entry.level, Between(1, kHighestCardLevel));
        if (!heroOk) continue;
        // With the same hero at [1] and [3], the error lands on [3] and points back to [1]; the
        // second entry is left out of the deck.
        if (auto it = seen.find(entry.hero); it != seen.end()) {
            r.Member("hero").Error(HeroName(entry.hero) + " is already in this deck at [" +
                                   std::to_string(it->second) + "]");
            continue;
        }
        seen[entry.hero] = i;
        // The catalogue must be loaded before decks are read, or this check is skipped. It is
        // skipped on purpose when the catalogue failed, since each hero would then look unknown.
        if (catalogueLoaded_ && !data_.FindHero(entry.hero))
            r.Member("hero").Error(HeroName(entry.hero) + " has no entry in allHeroesTransforms of " +
                                   DataFileName(kGameOptionsPath));
        out.push_back(entry);
    }
}

// Fills data_.unitsOptions, which CheckTemplates and CheckUnitsOptionsUses look into, so it has to
// run before both.
void BattleLoader::LoadUnitsOptions() {
    for (const auto& path : assets_.List(kUnitsOptionsFolder)) {
        auto value = Load(path);
        if (!value) {
            // From here on CheckUnitsRef stays silent about unknown records: the one it misses may
            // be this file.
            allUnitsLoaded_ = false;
            continue;
        }
        UnitsOptions o;
        o.name = path;
        // The error list is shared by the whole load, so a fault in this record shows only as
        // growth of the count during its read.
        const size_t before = errors_.size();
        ReadUnitsOptions(Root(*value, path), o);
        // A record with a fault keeps its place, so references to it are not reported as missing,
        // but nothing is judged from its numbers: they are not the ones the designer meant.
        if (errors_.size() != before) {
            faultyUnits_.insert(path);
        }
        data_.unitsOptions[path] = std::move(o);
    }
}

// Ranges that hold for every unit record; what a particular use needs on top (an attack speed
// above 0 for whatever attacks) is checked in CheckUnitsOptionsUses.
void BattleLoader::ReadUnitsOptions(const JsonNode& node, UnitsOptions& o) {
    ObjectReader r(node);
    if (!r.IsObject()) return;
    r.Required("hp", o.hp, AboveUpTo(0, kMaxHitPoints));
    r.Required("dmg", o.dmg, UpTo(0, kMaxHitPoints));
    r.Required("attackSpeed", o.attackSpeed, UpTo(0, kMaxRate));
    r.Required("radius", o.radius, UpTo(0, kMaxDistance));
    r.Required("droppedMana", o.droppedMana, UpTo(0, kMaxManaAmount));
    r.Required("metaLevel", o.metaLevel, UpTo(0, kMaxHitPoints));
    r.Required("critChance", o.critChance, Between(0, 1));
    // A percentage, unlike critChance, which is a fraction from 0 to 1: HeroPowerAtCardLevel
    // divides this one by 100 before multiplying the two.
    r.Required("critDamage", o.critDamage, UpTo(0, kMaxPercent));
    r.Required("movementSpeed", o.movementSpeed, UpTo(0, kMaxRate));
    r.Optional("critChanceIfBot", o.critChanceIfBot, Between(0, 1));
    r.Required("heroesPowerScaler", o.heroesPowerScaler, UpTo(0, kMaxFactor));
    r.Required("pyroman_DotTime", o.pyroman_DotTime, UpTo(0, kMaxMatchSeconds));
    r.Required("pyroman_DotTicks", o.pyroman_DotTicks, UpTo(0, kMaxDotTicks));
    r.Required("freezer_debuffDuration", o.freezer_debuffDuration, UpTo(0, kMaxMatchSeconds));
    r.Required("freezer_debuffPower", o.freezer_debuffPower, Between(0, 1));
    r.Required("manacula_manaDrainChance", o.manacula_manaDrainChance, Between(0, 1));
    r.Required("manacula_placingAbilityDmg", o.manacula_placingAbilityDmg, UpTo(0, kMaxHitPoints));
    r.Required("manacula_placingAbilityRadius", o.manacula_placingAbilityRadius, UpTo(0, kMaxDistance));
    // Dividing by the highest merge level keeps the count, multiplied by a merge level up to that
    // one, within kMaxManaAmount.
    r.Required("manacula_manaDrainCount", o.manacula_manaDrainCount,
               UpTo(0, kMaxManaAmount / kMaxMergeLevel));
    r.Optional("healer_check_time", o.healer_check_time, UpTo(0, kMaxMatchSeconds));
    r.Optional("healer_heal_distance", o.healer_heal_distance, UpTo(0, kMaxDistance));
    r.Optional("healer_heal_amount", o.healer_heal_amount, UpTo(0, kMaxHitPoints));
    r.Optional("bomber_bomb_radius", o.bomber_bomb_radius, UpTo(0, kMaxDistance));
    r.Optional("bomber_pushDistance", o.bomber_pushDistance, UpTo(0, kMaxDistance));
    r.Required("giant_placingAbilityDmg", o.giant_placingAbilityDmg, UpTo(0, kMaxHitPoints));
    r.Required("giant_placingAbilityRadius", o.giant_placingAbilityRadius, UpTo(0, kMaxDistance));
    r.Optional("berserker_hpPartLimit", o.berserker_hpPartLimit, UpTo(1, kMaxFactor));
    r.Optional("berserker_attackSpeedCoef", o.berserker_attackSpeedCoef, UpTo(0, kMaxFactor));
    r.Optional("shotgun_scatter", o.shotgun_scatter, Between(0, 180));
    r.Required("orbDamage", o.orbDamage, UpTo(0, kMaxHitPoints));
    r.Required("orbSpeed", o.orbSpeed, UpTo(0, kMaxRate));
    r.Required("secForNewOrb", o.secForNewOrb, UpTo(0, kMaxMatchSeconds));
}

// Notes how a record is used. Several templates may share one record, so the flags are ORed and
// the heroes collected: a record used by one thing that attacks and another that walks must
// satisfy both. Merely having an entry here marks the record as used.
void BattleLoader::UseUnits(const std::string& path, bool attacks, bool walks, std::optional<Heroes> hero) {
    auto& use = unitsUses_[path];
    use.attacks |= attacks;
    use.walks |= walks;
    if (hero) use.heroes.insert(*hero);
}

// Runs after all calls to UseUnits, since it judges each record by its collected uses. The search
// for unused records needs every template file and the catalogue loaded; otherwise the user of a
// record might sit in the part that failed.
void BattleLoader::CheckUnitsOptionsUses() {
    // A record that no template and no catalogue entry names is never read by the game: most
    // likely a misspelt copy of a real one, whose edits would silently have no effect.
    if (allTemplatesLoaded_ && catalogueLoaded_)
        for (const auto& [path, o] : data_.unitsOptions)
            if (!unitsUses_.count(path))
                Error(DataFileName(path), kWholeFileKey,
                      "no template and no catalogue entry uses this unit record (a misspelt name?)");
    for (const auto& [path, use] : unitsUses_) {
        const UnitsOptions* o = data_.FindUnitsOptions(path);
        // A path without a record was dealt with when the reference was checked, and a faulty
        // record already has its own errors. An empty path noted by CheckTemplates also drops out
        // here.
        if (!o || faultyUnits_.count(path)) continue;
        const std::string file = DataFileName(path);
        auto need = [&](bool ok, const char* key, const std::string& why) {
            if (!ok) Error(file, key, why);
        };
        if (use.attacks) {
            need(o->attackSpeed > 0, "attackSpeed",
                 "must be above 0 for something that attacks (the attack interval is 1 / attackSpeed)");
            need(o->radius > 0, "radius", "must be above 0 for something that attacks");
        }
        if (use.walks) need(o->movementSpeed > 0, "movementSpeed", "must be above 0 for a unit that walks");
        // The scaler is a plain factor in HeroPowerAtCardLevel, so 0 would make the hero's power 0
        // whatever its other numbers are.
        if (!use.heroes.empty())
            need(o->heroesPowerScaler > 0, "heroesPowerScaler",
                 "must be above 0 for a hero: the opponent sizes its decks by hero power");
        // On top of the general needs, each hero kind brings its own list of conditions on the
        // record. A record shared by two heroes must meet both lists. A kind without an entry is
        // passed over; CheckHeroParts reports it for templates.
        for (Heroes h : use.heroes)
            if (const HeroKind* kind = FindHeroKind(kinds_, h))
                for (const OptionNeed& n : kind->options) need(n.holds(*o), n.field, n.message);
    }
}

// Only reads and stores. References between templates wait for CheckTemplates, because a template
// may name one from a file that comes later in the list.
void BattleLoader::LoadTemplates() {
    for (const auto& path : assets_.List(kTemplatesFolder)) {
        auto value = Load(path);
        if (!value) {
            allTemplatesLoaded_ = false;
            continue;
        }
        const std::string file = DataFileName(path);
        JsonNode root = Root(*value, path);
        // Checked before the loop below, which takes each member's key as a template name.
        if (!value->is_object()) {
            root.Error("expected an object of templates by name, got " + std::string(value->type_name()));
            allTemplatesLoaded_ = false;
            continue;
        }
        if (value->empty()) {
            // Reported here once, instead of at every reference to a template it should hold.
            root.Error("holds no templates");
            allTemplatesLoaded_ = false;
            continue;
        }
        for (const auto& item : value->items()) {
            const std::string& name = item.key();
            // Names are shared across all template files and the first one loaded wins. The later
            // one is not read at all, so its own faults appear only after it is renamed. Templates
            // that failed to read are not in templateFiles_ and do not block their name.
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
            // Kept in step with data_.templates: CheckTemplates looks up the file of each stored
            // template here to place its errors.
            templateFiles_[name] = file;
            data_.templates.templates[name] = std::move(t);
        }
    }
}

// False only when the template's kind is unknown; other faults are reported and the template
// is kept, so references to it are still checked.
bool BattleLoader::ReadTemplate(const JsonNode& node, ObjectTemplate& t) {
    ObjectReader r(node);
    // A value that is not an object has no kind either, so it gives false as well.
    if (!r.IsObject()) return false;
    if (!r.Required("kind", t.kind)) {
        // Without the kind there is no telling which of the other keys belong, so the reader gives
        // up on the rest of the object.
        r.Abandon();
        return false;
    }
    const TemplateKind kind = t.kind;
    // Keys that do not apply are left unread in the steps below, which lets the loop at the end
    // find and report them.
    auto applies = [kind](const char* key) { return KeyApplies(key, kind); };
    const bool isHero = kind == TemplateKind::Hero;

    if (applies("team")) r.Required("team", t.team);
    if (applies("unitsOptions")) r.Required("unitsOptions", t.unitsOptions);
    if (isHero) {
        // Read into a local because t.hero is optional: if the read fails it stays unset, and
        // CheckTemplates then skips CheckHeroParts.
        Heroes hero{};
        if (r.Required("hero", hero)) t.hero = hero;
        r.Required("rarity", t.rarity);
        ReadChoice(r, "heroClass", t.heroClass, heroClasses_, true);
        r.Optional("orb", t.orb);
        r.Optional("placingEffect", t.placingEffect);
    } else {
        // Here and in the branches like it below, a class name that has no meaning for the kind is
        // emptied, so that no default is mistaken for a choice.
        t.heroClass.clear();
    }
    // One test stands for unitClass, walker, deathAnimationLength and agentRadius, which share
    // kWalkingKinds in the table. If one of them gets a different mask, it needs a test of its
    // own, as colliderRadius has.
    if (applies("unitClass")) {
        ReadChoice(r, "unitClass", t.unitClass, unitClasses_);
        ReadChoice(r, "walker", t.walker, walkers_);
        r.Optional("deathAnimationLength", t.deathAnimationLength, UpTo(0, kMaxMatchSeconds));
        r.Optional("agentRadius", t.agentRadius, AboveUpTo(0, kMaxDistance));
    } else {
        t.unitClass.clear();
        t.walker.clear();
    }
    if (applies("weapon")) {
        ReadChoice(r, "weapon", t.weapon, weapons_);
        r.Required("projectile", t.projectile);
        r.Optional("additionalProjectile", t.additionalProjectile);
        r.Optional("muzzle", t.muzzle);
        // The missing pellet template is reported here; the opposite case, pellets on another
        // weapon, is reported in CheckTemplates.
        if (t.weapon == "ShotgunWeapon" && t.additionalProjectile.empty())
            node.errors().Add(node.file(), node.KeyPath("additionalProjectile"),
                              "a ShotgunWeapon needs its pellet template");
    } else {
        t.weapon.clear();  // gates and props carry no weapon
    }
    if (applies("brokenObject")) {
        r.Required("brokenObject", t.brokenObject);
        // Each of the three extents is checked on its own element, so an error names the index
        // that is out of range.
        if (r.Optional("colliderHalfExtents", t.colliderHalfExtents))
            for (size_t i = 0; i < 3; ++i)
                r.Member("colliderHalfExtents")
                    .Element(i)
                    .CheckLimits(t.colliderHalfExtents[i], AboveUpTo(0, kMaxDistance));
    }
    if (applies("colliderRadius")) r.Optional("colliderRadius", t.colliderRadius, AboveUpTo(0, kMaxDistance));
    if (kind == TemplateKind::Projectile) {
        ReadChoice(r, "projectileClass", t.projectileClass, projectileClasses_);
        r.Optional("explosion", t.explosion);
        // Other projectile classes may name an explosion too, but only this one is refused without
        // it.
        if (t.projectileClass == "ProjectileBomber" && t.explosion.empty())
            node.errors().Add(node.file(), node.KeyPath("explosion"),
                              "a ProjectileBomber needs its explosion effect");
    } else {
        t.projectileClass.clear();
    }
    if (kind == TemplateKind::Effect)
        r.Optional("effectLiveTime", t.effectLiveTime, AboveUpTo(0, kMaxMatchSeconds));
    // Scale has no row in kTemplateKeys and is read for every kind; each axis must be above 0.
    if (r.Optional("scale", t.scale))
        for (size_t i = 0; i < 3; ++i)
            r.Member("scale").Element(i).CheckLimits(t.scale[i], AboveUpTo(0, kMaxFactor));
    if (r.Has("look")) {
        // The nested object is read by ReadLook with its own reader, so this reader has to be told
        // that the key is taken care of.
        r.MarkRead("look");
        ReadLook(r.Member("look"), t.look);
    }

    const std::string kindName(EnumName(kind));
    // Runs after all the reads, when a key that is present, unread and outside its kinds must be
    // misplaced. "orb" in an Effect template, for example, has only the Hero bit in its row and is
    // reported. Marking it read counts it as handled, so this message is the one it gets.
    for (const auto& k : kTemplateKeys) {
        if (r.Has(k.key) && !r.WasRead(k.key) && !applies(k.key)) {
            r.MarkRead(k.key);
            r.Member(k.key).Error("does not apply to a " + kindName + " template");
        }
    }
    return true;
}

void BattleLoader::ReadLook(const JsonNode& node, Look& look) {
    ObjectReader r(node);
    if (!r.IsObject()) return;
    ReadChoice(r, "shape", look.shape, kShapes);
    if (r.Optional("color", look.color)) {
        // "#1a2B3c" passes: seven characters, a leading # and six hex digits of either case.
        // "#fff" fails on its length. The cast matters because std::isxdigit is undefined for
        // negative values, which a plain char can hold.
        bool ok = look.color.size() == 7 && look.color[0] == '#' &&
                  std::all_of(look.color.begin() + 1, look.color.end(),
                              [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (!ok) r.Member("color").Error("expected a colour as #rrggbb, got '" + look.color + "'");
    }
    if (r.Optional("label", look.label) && look.label.size() > 6)
        r.Member("label").Error("a label is drawn on the object: keep it to 6 characters");
    r.Optional("size", look.size, AboveUpTo(0, kMaxDistance));
    r.Optional("height", look.height, AboveUpTo(0, kMaxDistance));
}

// Checks what one template alone cannot show: that its references exist and have the right kind.
// It needs all templates and unit records loaded, and it must run before CheckUnitsOptionsUses,
// which relies on the uses noted here.
void BattleLoader::CheckTemplates() {
    for (const auto& [name, t] : data_.templates.templates) {
        const std::string& file = templateFiles_[name];
        // Errors are placed by template name and field, as in "Name.projectile", within the file
        // that holds the template.
        auto key = [&](const char* field) { return name + "." + field; };
        const unsigned kind = Bit(t.kind);
        if (kind & kCombatKinds) {
            if (!t.unitsOptions.empty()) CheckUnitsRef(file, key("unitsOptions"), t.unitsOptions);
            // Armed kinds count as attacking and walking kinds as walking, which decides whether
            // the record needs an attack speed, radius and movement speed above 0.
            UseUnits(t.unitsOptions, (kind & kArmedKinds) != 0, (kind & kWalkingKinds) != 0, t.hero);
        }
        if ((kind & kArmedKinds) && !t.projectile.empty())
            CheckTemplateRef(file, key("projectile"), t.projectile, Bit(TemplateKind::Projectile),
                             "a Projectile");
        if ((kind & kArmedKinds) && !t.additionalProjectile.empty()) {
            // With another weapon the pellet reference itself is not checked, since the key should
            // not be there at all.
            if (t.weapon != "ShotgunWeapon")
                Error(file, key("additionalProjectile"), "only a ShotgunWeapon fires pellets");
            else
                CheckTemplateRef(file, key("additionalProjectile"), t.additionalProjectile,
                                 Bit(TemplateKind::Pellet), "a Pellet");
        }
        if ((kind & kStructureKinds) && !t.brokenObject.empty())
            CheckTemplateRef(file, key("brokenObject"), t.brokenObject, Bit(TemplateKind::Prop), "a Prop");
        if (t.kind == TemplateKind::Projectile && !t.explosion.empty())
            CheckTemplateRef(file, key("explosion"), t.explosion, Bit(TemplateKind::Effect), "an Effect");
        if (t.kind == TemplateKind::Hero) {
            if (!t.orb.empty()) CheckTemplateRef(file, key("orb"), t.orb, Bit(TemplateKind::Orb), "an Orb");
            if (!t.placingEffect.empty())
                CheckTemplateRef(file, key("placingEffect"), t.placingEffect, Bit(TemplateKind::Effect),
                                 "an Effect");
            // Needs the hero kind to choose what to compare with; an unset one means its read
            // failed.
            if (t.hero) CheckHeroParts(file, name, t);
        }
    }
}

// Compares a hero template with the row of its kind in kinds_, which names the classes the hero
// must be built from. The caller must make sure t.hero is set, as it is dereferenced at once.
void BattleLoader::CheckHeroParts(const std::string& file, const std::string& name, const ObjectTemplate& t) {
    const Heroes hero = *t.hero;
    const std::string kindName = HeroName(hero);
    const HeroKind* kind = FindHeroKind(kinds_, hero);
    if (!kind) {
        // A kind the game has no entry for has no class to be built from.
        Error(file, name + ".hero", "a " + kindName + " has no entry among the hero kinds, so no class");
        return;
    }
    const HeroKind& parts = *kind;
    // The names must match exactly. An empty name in the row therefore means the template's field
    // must be empty too.
    auto expect = [&](const char* field, const std::string& actual, std::string_view wanted) {
        if (actual != wanted)
            Error(file, name + "." + field,
                  "a " + kindName + " needs " + field + " " + std::string(wanted) + ", got " +
                      (actual.empty() ? "none" : actual));
    };
    expect("heroClass", t.heroClass, parts.heroClass);
    expect("unitClass", t.unitClass, parts.unitClass);
    expect("walker", t.walker, parts.walker);
    expect("weapon", t.weapon, parts.weapon);
    // A missing projectile or one of another kind has already been through CheckTemplateRef, so it
    // is passed over here instead of being reported twice.
    if (const ObjectTemplate* p = data_.templates.Find(t.projectile);
        p && p->kind == TemplateKind::Projectile) {
        bool plain = p->projectileClass == "Projectile" || p->projectileClass == "ProjectileHealer";
        const bool own = !parts.projectileClass.empty();
        // A row that names a projectile class accepts that class alone; a row that leaves it empty
        // accepts Projectile or ProjectileHealer. If the row says ProjectileBomber, a plain
        // Projectile is refused.
        bool ok = own ? p->projectileClass == parts.projectileClass : plain;
        if (!ok)
            Error(file, name + ".projectile",
                  "a " + kindName + " must fire " +
                      (own ? "a " + std::string(parts.projectileClass)
                           : std::string("a plain Projectile or ProjectileHealer")) +
                      ", '" + t.projectile + "' is a " + p->projectileClass);
    }
    // The two conditions are independent, so a Common hero without a placing effect gets both
    // errors.
    if (parts.deploymentBlow) {
        if (t.rarity == Rarity::Common)
            Error(file, name + ".rarity",
                  "a Common " + kindName + " gets no deployment blow; make it Rare or rarer");
        if (t.placingEffect.empty())
            Error(file, name + ".placingEffect",
                  "a " + kindName + " needs the ring effect of its deployment blow");
    }
    if (parts.orbs && t.orb.empty()) Error(file, name + ".orb", "a " + kindName + " needs its orb template");
}

}  // namespace detail

// Gives asset paths, not file names, with the fixed records first. The two folders are the ones
// LoadUnitsOptions and LoadTemplates list, so a new fixed record or folder has to be added here as
// well.
std::vector<std::string> BattleDataFiles(const engine::AssetProvider& assets) {
    std::vector<std::string> files = {kGameOptionsPath,          kUpgradeOptionsPath,
                                      kUpgradesByRowOptionsPath, kHeroParametersByUpgradeOptionsPath,
                                      kDeckPatternsOptionsPath,  kBattleScenePath};
    for (const auto& path : assets.List(kUnitsOptionsFolder)) files.push_back(path);
    for (const auto& path : assets.List(kTemplatesFolder)) files.push_back(path);
    return files;
}

// Scales the product of damage, attack speed and hit points by the average gain from critical
// hits. A hero missing from the catalogue, or one whose unit record is missing, has power 0.
float HeroPowerAtCardLevel(const BattleData& data, Heroes hero, int level) {
    const HeroesTransforms* entry = data.FindHero(hero);
    if (!entry) return 0;
    const UnitsOptions* o = data.FindUnitsOptions(entry->unitOptions);
    if (!o) return 0;
    float damageDelta = 0, hpDelta = 0;
    for (const auto& upgrade : data.heroParametersByUpgradeOptions.heroUpgrades) {
        if (upgrade.hero != hero) continue;
        // Deltas add up over the levels from 0 to `level`, both included. With +2 damage at level
        // 2 and +3 at level 3, level 2 gives +2 and level 3 gives +5.
        for (const auto& p : upgrade.parameters)
            if (p.level >= 0 && p.level <= level) damageDelta += p.damageDelta, hpDelta += p.hpDelta;
        // Only the first entry for the hero counts; a second one would not be added.
        break;
    }
    // With scaler 1, damage 10 + 2, attack speed 2, hit points 100 + 10, critDamage 100 and
    // critChance 0.2: 12 * 2 * 110 = 2640, times 1.2 gives 3168.
    return o->heroesPowerScaler * (o->dmg + damageDelta) * o->attackSpeed * (o->hp + hpDelta) *
           (1 + o->critDamage / 100 * o->critChance);
}

// Each call builds its own loader, because the load flags, noted uses and faulty records are its
// members and must start afresh for each run.
std::optional<BattleData> LoadBattleData(const engine::AssetProvider& assets, DataErrors& errors) {
    return detail::BattleLoader(assets, errors).Run();
}

// The span does not own the table, so the caller must keep the hero kinds alive for the whole
// call.
std::optional<BattleData> LoadBattleData(const engine::AssetProvider& assets, DataErrors& errors,
                                         std::span<const HeroKind> kinds) {
    return detail::BattleLoader(assets, errors, kinds).Run();
}

std::optional<BattleData> LoadShippedData(const std::string& dir, std::string* error) {
    engine::AssetProvider assets(dir.empty() ? engine::AssetProvider::DefaultRoot()
                                             : std::filesystem::path(dir));
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);
    // `error` may be null when the caller wants no text, and it is left untouched on success.
    if (!data && error) {
        // Fault lines are appended, so the caller should pass an empty string to get them alone.
        for (const auto& e : errors.all()) *error += e.ToString() + "\n";
        // If the load failed without recording a fault, the text is replaced by one that names the
        // folder, so the caller still has something to print.
        if (errors.empty()) *error = "cannot load the battle data from " + assets.root().string() + "\n";
    }
    return data;
}

}  // namespace qb
