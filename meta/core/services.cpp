/*
 * Loads JSON assets and answers questions about heroes by joining two static tables with the
 * player's saved collection. The tables are read once, at construction, while the profile is
 * looked up again on each call, so answers follow its changes. Services builds both objects, owns
 * them and registers them under their interfaces.
 */
#include "meta/core/services.h"

#include "config/data_errors.h"
#include "config/json_reader.h"
#include "config/meta_data.h"
#include "engine/log.h"
#include "meta/core/save_manager.h"

namespace qb {

std::optional<nlohmann::json> AssetProvider::Load(const std::string& path) const {
    std::string error;
    auto value = assets_.Load(path, &error);
    if (!value) engine::log::Error("Asset " + path + ": " + error);
    return value;
}

// Each table loads on its own: if one is missing or rejected, its options keep their defaults and
// the other is still read.
StaticDataService::StaticDataService(const IAssetProvider& assets, const SaveManager* profile)
    : profile_(profile) {
    DataErrors errors;
    if (auto v = assets.Load(kMetaResourcesPath))
        if (auto r = ReadMetaResourcesOptions(*v, DataFileName(kMetaResourcesPath), errors))
            _metaResourcesOptions = *r;
    if (auto v = assets.Load(kCardsUpgradePath))
        if (auto r = ReadCardsUpgradeOptions(*v, DataFileName(kCardsUpgradePath), errors))
            _cardsUpgradeOptions = *r;
    for (const auto& e : errors.all()) engine::log::Error(e.ToString());
}

// The pointer leads into the current save's collection, so use it at once: a replaced save or a
// changed list can leave it dangling.
const HeroesCollectionData* StaticDataService::Saved(Heroes id) const {
    if (!profile_) return nullptr;
    for (const auto& h : profile_->save->heroesCollection)
        if (h.hero == id) return &h;
    return nullptr;
}

std::vector<HeroesCollectionData> StaticDataService::GetHeroesCollection() const {
    return profile_ ? profile_->save->heroesCollection : std::vector<HeroesCollectionData>{};
}

HeroesCollectionData StaticDataService::GetHeroCollectionData(Heroes id) const {
    HeroesCollectionData d;
    d.hero = id;
    if (const auto* saved = Saved(id)) {
        d.level = saved->level;
        d.cardsAmount = saved->cardsAmount;
    }
    // Both flags are cleared whatever the save holds; only level and card count carry over.
    d.inDeck = false;
    d.newFlag = false;
    return d;
}

HeroCardRewardConfig StaticDataService::GetHeroConfig(Heroes id) const {
    HeroCardRewardConfig c;
    c.Id = id;
    if (auto it = heroNames.find(id); it != heroNames.end()) c.Name = it->second;
    for (const auto& v : _metaResourcesOptions.heroesCardsViewList)
        if (v.hero == id) {
            c.Icon = v.heroSprite;
            break;
        }
    const auto* saved = Saved(id);
    c.CardsAmount = saved ? saved->cardsAmount : 0;
    // A hero saved at level 3 looks up the requirement for level 4, an unsaved one that for level
    // 1. With no matching row, CardsAmountForUpdate keeps its default.
    int nextLevel = (saved ? saved->level : 0) + 1;
    for (const auto& u : _cardsUpgradeOptions.cardsUpgrade) {
        if (u.hero != id) continue;
        for (const auto& l : u.levelRequirements)
            if (l.level == nextLevel) c.CardsAmountForUpdate = l.cardsRequired;
        break;
    }
    return c;
}

Services::Services(std::filesystem::path dataRoot, const SaveManager* profile) {
    // Must come first, since the static data service loads its tables through this provider while
    // being constructed.
    assetProvider_ = std::make_unique<AssetProvider>(std::move(dataRoot));
    _container.RegisterSingle<IAssetProvider>(assetProvider_.get());
    // The analytics service registers here once it is a service of its own.
    staticData_ = std::make_unique<StaticDataService>(*assetProvider_, profile);
    _container.RegisterSingle<IStaticDataService>(staticData_.get());
    // Then the daily deals' UI factory and the notifications service, which come with them.
}

}  // namespace qb
