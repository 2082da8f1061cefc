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

}  // namespace

bool IsIconName(const std::string& name) {
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::vector<std::string> PresentationDataFiles() {
    return {kPicturesPath, kCrowdPath};
}

std::optional<PresentationData> LoadPresentationData(const engine::AssetProvider& assets,
                                                     DataErrors& errors) {
    const size_t before = errors.size();
    PresentationData d;
    if (auto value = LoadJsonAsset(assets, kPicturesPath, errors)) {
        JsonNode root(*value, DataFileName(kPicturesPath), "", errors);
        ObjectReader r(root);
        if (!r.IsObject()) {
            root.Error("expected an object");
        } else {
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
            ReadNames(r, "units", d.pictures.units);
            ReadNames(r, "structures", d.pictures.structures);
            ReadNames(r, "projectiles", d.pictures.projectiles);
            ReadNames(r, "ui", d.pictures.ui);
        }
    }
    if (auto value = LoadJsonAsset(assets, kCrowdPath, errors)) {
        JsonNode root(*value, DataFileName(kCrowdPath), "", errors);
        ObjectReader r(root);
        if (!r.IsObject()) {
            root.Error("expected an object");
        } else {
            CrowdOptions& c = d.crowd;
            r.Required("maxFloatingNumbers", c.maxFloatingNumbers, AtLeast(1));
            r.Required("mergeSeconds", c.mergeSeconds, AtLeast(0));
            r.Required("crowdUnits", c.crowdUnits, AtLeast(1));
            r.Required("levelsInCrowd", c.levelsInCrowd);
        }
    }
    if (errors.size() != before) return std::nullopt;
    return d;
}

}  // namespace qb
