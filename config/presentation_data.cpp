/*
 * Loads the pictures, the crowd display limits and the hero card texts into one PresentationData.
 * The section readers store entries that pass their checks and report the others by key, going on
 * to the next entry so that one run shows as many faults as possible. LoadPresentationData then
 * turns names into enum values where the key must be a hero or a faction, and returns nothing if
 * the error list grew along the way.
 */
#include "config/presentation_data.h"

#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {

// A section of names to icons: each value an icon name.
void ReadNames(ObjectReader& parent, const char* key, std::map<std::string, std::string>& out) {
    if (!parent.Expect(key)) return;
    ObjectReader r(parent.Member(key));
    if (!r.IsObject()) {
        r.node().Error("expected an object of names to icon names");
        return;
    }
    // The names come from the data itself and are not checked here; a caller that needs known
    // names, as for heroes, tests them afterwards.
    for (const std::string& name : r.Keys()) {
        std::string icon;
        if (!r.Required(name, icon)) continue;
        if (!IsIconName(icon)) {
            r.Member(name).Error("'" + icon + "' is not an icon name (lower case words joined by dashes)");
            continue;
        }
        out[name] = icon;
    }
}

// The search starts at index 1 to step over the '#'. So #1a2B3c passes in either case of letters,
// while the short form #fff already fails on its length.
bool IsHexColour(const std::string& hex) {
    return hex.size() == 7 && hex[0] == '#' &&
           hex.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// The pictures of asset paths: each an object with its icon and its colour.
void ReadSprites(ObjectReader& parent, std::map<std::string, SpritePicture>& out) {
    // Optional: a data copy from before the shop had pictures still loads.
    if (!parent.Has("sprites")) return;
    // The section is fetched through Member rather than Required, so it has to be marked as read
    // by hand. The same goes for each picture below.
    parent.MarkRead("sprites");
    ObjectReader r(parent.Member("sprites"));
    if (!r.IsObject()) {
        r.node().Error("expected an object of asset paths to pictures");
        return;
    }
    for (const std::string& name : r.Keys()) {
        ObjectReader p(r.Member(name));
        r.MarkRead(name);
        if (!p.IsObject()) {
            p.node().Error("expected an object with \"icon\" and \"color\"");
            continue;
        }
        SpritePicture picture;
        // Both keys are read before either result is tested, so a picture that lacks both gets
        // both faults at once.
        const bool hasIcon = p.Required("icon", picture.icon);
        const bool hasColour = p.Required("color", picture.color);
        if (!hasIcon || !hasColour) continue;
        if (!IsIconName(picture.icon)) {
            p.Member("icon").Error("'" + picture.icon +
                                   "' is not an icon name (lower case words joined by dashes)");
            continue;
        }
        if (!IsHexColour(picture.color)) {
            p.Member("color").Error("'" + picture.color + "' is not a colour (#rrggbb)");
            continue;
        }
        out[name] = picture;
    }
}

}  // namespace

bool IsIconName(const std::string& name) {
    // The empty test must stand first, since front and back are undefined on an empty string. With
    // the loop below, sword-2 passes, while Sword and -sword do not.
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::vector<std::string> PresentationDataFiles() {
    // The same three files that LoadPresentationData opens; keep the two in step.
    return {kPicturesPath, kCrowdPath, kHeroCardsPath};
}

std::optional<PresentationData> LoadPresentationData(const engine::AssetProvider& assets,
                                                     DataErrors& errors) {
    const size_t before = errors.size();
    PresentationData d;
    LoadObjectFile(assets, kPicturesPath, errors, [&](ObjectReader& r) {
        // ReadNames fills maps keyed by string, so the heroes land in a temporary map and are
        // moved over under their enum value.
        std::map<std::string, std::string> heroes;
        ReadNames(r, "heroes", heroes);
        for (const auto& [name, icon] : heroes) {
            auto kind = EnumFromName<Heroes>(name);
            if (!kind) {
                errors.Add(DataFileName(kPicturesPath), "heroes." + name,
                           "'" + name + "' is not one of " +
                               EnumChoices(EnumNames<Heroes>::names, EnumNames<Heroes>::count));
                continue;
            }
            d.pictures.heroes[*kind] = icon;
        }
        // Every hero kind needs its picture: a card without one could not be told apart.
        if (r.WasRead("heroes"))
            for (int i = 0; i < EnumNames<Heroes>::count; ++i)
                if (!d.pictures.heroes.contains(Heroes(i)))
                    errors.Add(DataFileName(kPicturesPath),
                               "heroes." + std::string(EnumNames<Heroes>::names[i]),
                               "missing: every hero kind needs a picture");
        // These four sections keep their string keys, and no list of expected names is applied to
        // them.
        ReadNames(r, "units", d.pictures.units);
        ReadNames(r, "structures", d.pictures.structures);
        ReadNames(r, "projectiles", d.pictures.projectiles);
        ReadNames(r, "ui", d.pictures.ui);
        ReadSprites(r, d.pictures.sprites);
    });
    LoadObjectFile(assets, kCrowdPath, errors, [&](ObjectReader& r) {
        CrowdOptions& c = d.crowd;
        r.Required("maxFloatingNumbers", c.maxFloatingNumbers, AtLeast(1));
        // Zero is allowed here, unlike the two counts around it, which must be at least 1.
        r.Required("mergeSeconds", c.mergeSeconds, AtLeast(0));
        r.Required("crowdUnits", c.crowdUnits, AtLeast(1));
        r.Required("levelsInCrowd", c.levelsInCrowd);
    });
    LoadObjectFile(assets, kHeroCardsPath, errors, [&](ObjectReader& r) {
        if (r.Expect("factionColors")) {
            ObjectReader colours(r.Member("factionColors"));
            for (const std::string& name : colours.Keys()) {
                std::string hex;
                if (!colours.Required(name, hex)) continue;
                auto faction = EnumFromName<Faction>(name);
                const bool isHex = IsHexColour(hex);
                // One fault per entry at most: an unknown faction is reported before its colour is
                // judged, and only a known faction with a good colour is stored.
                if (!faction)
                    colours.Member(name).Error(
                        "'" + name + "' is not one of " +
                        EnumChoices(EnumNames<Faction>::names, EnumNames<Faction>::count));
                else if (!isHex)
                    colours.Member(name).Error("'" + hex + "' is not a colour (#rrggbb)");
                else
                    d.heroCards.factionColors[*faction] = hex;
            }
        }
        if (r.Expect("heroes")) {
            ObjectReader heroes(r.Member("heroes"));
            for (const std::string& name : heroes.Keys()) {
                auto kind = EnumFromName<Heroes>(name);
                if (!kind) {
                    heroes.Member(name).Error(
                        "'" + name + "' is not one of " +
                        EnumChoices(EnumNames<Heroes>::names, EnumNames<Heroes>::count));
                    continue;
                }
                // Each hero is opened through Member, so the key is marked by hand once its name
                // is known to be valid.
                heroes.MarkRead(name);
                ObjectReader h(heroes.Member(name));
                HeroCardText text;
                h.Required("heroName", text.heroName);
                h.Required("heroDescription", text.heroDescription);
                // Stored even if one of the texts failed to read; the count below then refuses the
                // whole result, so a partial text never leaves this function.
                d.heroCards.heroes[*kind] = text;
            }
        }
    });
    // Compared with the count at entry, because the list may already hold faults from other
    // loaders.
    if (errors.size() != before) return std::nullopt;
    return d;
}

}  // namespace qb
