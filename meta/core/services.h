// The game's service registry: one instance per service interface. Daily deals, the
// notifications and the analytics reach their collaborators here rather than through the meta
// controller. A Mediator is a scene object that offers itself as a service while it exists.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/asset_source.h"
#include "config/meta_options.h"
#include "engine/assets.h"
#include "meta/core/save.h"

namespace qb {

class ServicesContainer {
public:
    template <typename T>
    void RegisterSingle(T* service) {
        slots_[typeid(T)] = service;
    }
    // Empties the slot of T, whoever registered last.
    template <typename T>
    void UnregisterSingle(T*) {
        slots_.erase(typeid(T));
    }
    template <typename T>
    T* Single() const {
        auto it = slots_.find(typeid(T));
        return it == slots_.end() ? nullptr : static_cast<T*>(it->second);
    }

private:
    std::map<std::type_index, void*> slots_;
};

class AssetProvider : public IAssetProvider {
public:
    explicit AssetProvider(std::filesystem::path root) : assets_(std::move(root)) {}
    std::optional<nlohmann::json> Load(const std::string& path) const override;
    const engine::AssetProvider& engineAssets() const { return assets_; }

private:
    engine::AssetProvider assets_;
};

class SaveManager;

struct HeroCardRewardConfig {
    std::string Name;
    Heroes Id = Heroes::Tank;
    std::string Icon;
    int CardsAmount = 0;
    int CardsAmountForUpdate = 0;
};

class IStaticDataService {
public:
    virtual ~IStaticDataService() = default;
    virtual std::vector<HeroesCollectionData> GetHeroesCollection() const = 0;
    virtual HeroesCollectionData GetHeroCollectionData(Heroes id) const = 0;
    virtual HeroCardRewardConfig GetHeroConfig(Heroes id) const = 0;
};

// Answers questions about heroes from the configuration and the saved profile; it reads the
// profile each time, so it sees a cloud reload at once.
class StaticDataService : public IStaticDataService {
public:
    // `profile`: whose saved collection the answers read (none: nothing is found).
    StaticDataService(const IAssetProvider& assets, const SaveManager* profile);
    std::vector<HeroesCollectionData> GetHeroesCollection() const override;
    HeroesCollectionData GetHeroCollectionData(Heroes id) const override;
    HeroCardRewardConfig GetHeroConfig(Heroes id) const override;

    // Hero names from the card looks, once those exist.
    std::map<Heroes, std::string> heroNames;

private:
    const HeroesCollectionData* Saved(Heroes id) const;
    const SaveManager* profile_;
    MetaResourcesOptions _metaResourcesOptions;
    CardsUpgradeOptions _cardsUpgradeOptions;
};

class Services {
public:
    // Creates the standard services, in their fixed order; the static data answers from
    // `profile`'s collection.
    Services(std::filesystem::path dataRoot, const SaveManager* profile);

    template <typename T>
    void RegisterSingle(T* service) {
        _container.RegisterSingle<T>(service);
    }
    template <typename T>
    void UnregisterSingle(T* service) {
        _container.UnregisterSingle<T>(service);
    }
    template <typename T>
    T* Single() const {
        return _container.Single<T>();
    }

private:
    ServicesContainer _container;
    std::unique_ptr<AssetProvider> assetProvider_;
    std::unique_ptr<StaticDataService> staticData_;
};

// A scene object that is a service of interface I in `services` while it lives.
template <typename I>
class Mediator : public I {
public:
    explicit Mediator(Services& services) : services_(services) { services_.RegisterSingle<I>(this); }
    ~Mediator() override { services_.UnregisterSingle<I>(this); }
    Mediator(const Mediator&) = delete;
    Mediator& operator=(const Mediator&) = delete;

private:
    Services& services_;
};

}  // namespace qb
