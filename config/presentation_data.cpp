/*
 * Turns the presentation records into one PresentationData, checking each value as it is read.
 * LoadPresentationData works through the files in a fixed order and hands each to a lambda that
 * fills its own part of the result. Faults go into the shared error list and reading carries on,
 * so one run can report problems from several files. The helpers above it read the name-to-icon
 * sections and the sprites, and check icon names and colours. Whether the result is returned is
 * decided at the very end, by whether that list has grown.
 */
#include "config/presentation_data.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {

// A section of names to icons: each value an icon name.
void ReadNames(ObjectReader& parent, const char* key, std::map<std::string, std::string>& out) {
    // The parent's key is tested before Member is called, so a section that fails here leaves
    // `out` as it was.
    if (!parent.Expect(key)) return;
    ObjectReader r(parent.Member(key));
    if (!r.IsObject()) {
        r.node().Error("expected an object of names to icon names");
        return;
    }
    for (const std::string& name : r.Keys()) {
        std::string icon;
        // A bad entry is skipped rather than ending the section, so the names after it are still
        // checked in the same run.
        if (!r.Required(name, icon)) continue;
        if (!IsIconName(icon)) {
            r.Member(name).Error("'" + icon + "' is not an icon name (lower case words joined by dashes)");
            continue;
        }
        out[name] = icon;
    }
}

// Accepts exactly seven characters, a '#' and six hex digits of either case: "#12ab9F" passes,
// while "#fff" fails on its length and "#12ab9g" on its last character. The search starts at index
// 1 because the '#' itself is not in the digit set.
bool IsHexColour(const std::string& hex) {
    return hex.size() == 7 && hex[0] == '#' &&
           hex.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// The pictures of asset paths: each an object with its icon and its colour.
void ReadSprites(ObjectReader& parent, std::map<std::string, SpritePicture>& out) {
    // Optional: a data copy from before the shop had pictures still loads.
    if (!parent.Has("sprites")) return;
    // The section was found with Has and not Expect, so it is marked as read by hand; the same
    // goes for each entry below, which is fetched through Member.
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
        // Both keys are read before either result is tested. Joining the two calls with || would
        // skip the colour whenever the icon failed, and its fault would only show up on the next
        // run.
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

// Allows lower case letters, digits and inner dashes, so "crossed-swords" passes while "Crossed"
// and "swords-" fail. The empty test has to come first, because front() and back() are undefined
// on an empty string.
bool IsIconName(const std::string& name) {
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Lists all five assets, including the motion and tips files that the loader can do without.
std::vector<std::string> PresentationDataFiles() {
    return {kPicturesPath, kCrowdPath, kHeroCardsPath, kMotionPath, kTipsPath};
}

std::optional<PresentationData> LoadPresentationData(const engine::AssetProvider& assets,
                                                     DataErrors& errors) {
    // The caller's list may already hold faults from other records, so the starting size is kept
    // and only growth beyond it counts against this load.
    const size_t before = errors.size();
    PresentationData d;
    LoadObjectFile(assets, kPicturesPath, errors, [&](ObjectReader& r) {
        // The section is read with plain string keys first, since ReadNames knows nothing of hero
        // kinds; the loop below then converts each key to its enum value.
        std::map<std::string, std::string> heroes;
        ReadNames(r, "heroes", heroes);
        for (const auto& [name, icon] : heroes) {
            // A misspelt kind is reported here, and the kind it was meant for is then reported
            // again as missing by the check below. An entry dropped for a bad icon name also
            // counts as missing there.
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
        ReadNames(r, "units", d.pictures.units);
        ReadNames(r, "structures", d.pictures.structures);
        ReadNames(r, "projectiles", d.pictures.projectiles);
        ReadNames(r, "ui", d.pictures.ui);
        ReadSprites(r, d.pictures.sprites);
    });
    LoadObjectFile(assets, kCrowdPath, errors, [&](ObjectReader& r) {
        CrowdOptions& c = d.crowd;
        r.Required("maxFloatingNumbers", c.maxFloatingNumbers, AtLeast(1));
        r.Required("mergeSeconds", c.mergeSeconds, AtLeast(0));
        r.Required("crowdUnits", c.crowdUnits, AtLeast(1));
        r.Required("levelsInCrowd", c.levelsInCrowd);
        // The token scales are optional, so a file without them keeps the defaults of
        // CrowdOptions.
        r.Optional("heroTokenScale", c.heroTokenScale, Between(0.5, 6));
        r.Optional("unitTokenScale", c.unitTokenScale, Between(0.5, 6));
    });
    LoadObjectFile(assets, kHeroCardsPath, errors, [&](ObjectReader& r) {
        if (r.Expect("factionColors")) {
            ObjectReader colours(r.Member("factionColors"));
            for (const std::string& name : colours.Keys()) {
                std::string hex;
                if (!colours.Required(name, hex)) continue;
                auto faction = EnumFromName<Faction>(name);
                const bool isHex = IsHexColour(hex);
                // An unknown faction is reported ahead of a bad colour, so an entry gives one of
                // these two faults at most, and only an entry with neither is stored.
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
                heroes.MarkRead(name);
                ObjectReader h(heroes.Member(name));
                HeroCardText text;
                h.Required("heroName", text.heroName);
                h.Required("heroDescription", text.heroDescription);
                // The format is checked only when the key was read. An absent colour stays empty,
                // which would fail the hex test although it is allowed and means the faction's
                // colour.
                if (h.Optional("color", text.color) && !IsHexColour(text.color))
                    h.Member("color").Error("'" + text.color + "' is not a colour (#rrggbb)");
                h.Optional("role", text.role);
                if (h.Optional("outline", text.outline) &&
                    std::find(std::begin(kHeroOutlines), std::end(kHeroOutlines), text.outline) ==
                        std::end(kHeroOutlines))
                    h.Member("outline").Error("'" + text.outline +
                                              "' is not an outline (circle, square, "
                                              "diamond, hexagon, octagon or pentagon)");
                // Stored even if a field above was faulty; that does no harm, since any fault
                // added makes the whole load return nothing.
                d.heroCards.heroes[*kind] = text;
            }
        }
    });
    // Newer files: a data copy from before them plays with the defaults.
    if (std::filesystem::exists(assets.FileOf(kMotionPath)))
        LoadObjectFile(assets, kMotionPath, errors, [&](ObjectReader& r) {
            MotionOptions& m = d.motion;
            // Ranges shared by several fields below. Both start at 0 because a zero is how the
            // data turns a motion off.
            const Limits seconds = Between(0, 10), pixels = Between(0, 40);
            r.Required("walkBobPixels", m.walkBobPixels, pixels);
            r.Required("walkBobPerSecond", m.walkBobPerSecond, Between(0, 20));
            r.Required("attackLungePixels", m.attackLungePixels, pixels);
            r.Required("hitFlashSeconds", m.hitFlashSeconds, seconds);
            r.Required("deathFadeSeconds", m.deathFadeSeconds, seconds);
            r.Required("trailSeconds", m.trailSeconds, Between(0, 1));
            r.Required("mergeBurstSeconds", m.mergeBurstSeconds, seconds);
            r.Required("gateShakePixels", m.gateShakePixels, pixels);
            r.Required("gateShakeSeconds", m.gateShakeSeconds, seconds);
            r.Required("manaFullSeconds", m.manaFullSeconds, seconds);
            r.Required("resultBannerSeconds", m.resultBannerSeconds, seconds);
            // The camera settings sit inside the motion file but fill a separate part of the
            // result, so without that file both keep their defaults.
            if (r.Expect("camera")) {
                ObjectReader c(r.Member("camera"));
                CameraFramingOptions& f = d.camera;
                // The upper limit stops short of 90, so the camera can't be set to look straight
                // down.
                c.Required("pitchDegrees", f.pitchDegrees, Between(20, 89));
                c.Required("minSpan", f.minSpan, Between(4, 200));
                c.Required("aheadMargin", f.aheadMargin, Between(0, 50));
                c.Required("behindMargin", f.behindMargin, Between(0, 50));
                c.Required("followSeconds", f.followSeconds, seconds);
                c.Required("topMarginPixels", f.topMarginPixels, Between(0, 400));
            }
        });
    // Only absence is forgiven: a tips file that exists is checked in full, and a fault in it
    // fails the load like any other.
    if (std::filesystem::exists(assets.FileOf(kTipsPath)))
        LoadObjectFile(assets, kTipsPath, errors, [&](ObjectReader& r) {
            TipsOptions& t = d.tips;
            r.Required("rolesUntilFights", t.rolesUntilFights, Between(0, 1000));
            r.Required("buyHint", t.buyHint);
            r.Required("releaseHint", t.releaseHint);
            r.Required("mergeHint", t.mergeHint);
            if (r.Expect("defeatTips")) {
                JsonNode list = r.Member("defeatTips");
                if (!list.value().is_array()) {
                    list.Error("expected a list of {\"when\", \"text\"}");
                } else {
                    for (size_t i = 0; i < list.value().size(); ++i) {
                        ObjectReader e(list.Element(i));
                        DefeatTip tip;
                        // Unlike the sprites, this stops at the first key that fails, so `text` is
                        // not looked at when `when` is faulty.
                        if (!e.Required("when", tip.when) || !e.Required("text", tip.text)) continue;
                        if (std::find(std::begin(kDefeatTipConditions), std::end(kDefeatTipConditions),
                                      tip.when) == std::end(kDefeatTipConditions)) {
                            e.Member("when").Error("'" + tip.when + "' is not a condition the battle knows");
                            continue;
                        }
                        // Tips keep their order in the file, and that order matters because the
                        // first one whose condition holds is shown: an "always" entry hides those
                        // after it.
                        t.defeatTips.push_back(std::move(tip));
                    }
                }
            }
        });
    // One new fault discards everything read, including the parts that were fine, so a caller
    // never gets a partly filled record.
    if (errors.size() != before) return std::nullopt;
    return d;
}

}  // namespace qb
