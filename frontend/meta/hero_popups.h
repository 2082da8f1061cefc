// The hero info popup and the upgrade popup. The info popup covers the screen it was opened from
// (cards, fight or village): name, level, description, the card, the faction, four parameters
// with the next level's gains, the price and the upgrade button, which asks the collection for the
// upgrade. Every upgrade of a hero opens the upgrade popup with the gains just made, over the area
// the last info popup covered; its first tap skips its opening, the next closes it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "config/battle_types.h"
#include "engine/event.h"
#include "engine/ui/ui.h"

namespace qb {
class Session;
}

namespace frontend {

struct Card;

class HeroPopups {
public:
    // Which screen the info popup covers.
    enum class Tab { Cards = 0, Fight = 1, Village = 2 };
    static constexpr float kAppearSeconds = 0.5f;
    static constexpr int kUpgradeTaps = 2;

    // `layer` is an element over every screen (the popups are its children); the areas are
    // given per tab with SetArea, else the layer's own rectangle is used.
    HeroPopups(engine::ui::Element* layer, qb::Session& session);
    ~HeroPopups();
    HeroPopups(const HeroPopups&) = delete;
    HeroPopups& operator=(const HeroPopups&) = delete;

    void SetArea(Tab tab, const engine::ui::Element* area) { areas_[size_t(tab)] = area; }

    void OpenHeroInfoPopup(qb::Heroes hero, Tab tab);
    void OpenHeroUpgradePopup(qb::Heroes hero);
    void CloseInfo();
    void CloseUpgrade();
    // A hero popup is open (a card tap then does nothing but mark its card seen).
    bool IsOpen() const { return info != nullptr || upgrade != nullptr; }
    // Once a frame: the upgrade popup's opening, the info popup's figures.
    void Update(float dt);
    // Told when a popup opens (false) and when the last one closes (true): the shell's swipes.
    std::function<void(bool)> onSwipeAllowed;

    // The open info popup's parts, for the window and for tests.
    engine::ui::Element* info = nullptr;
    std::optional<qb::Heroes> infoHero;
    Tab infoTab = Tab::Cards;
    engine::ui::Text *infoName = nullptr, *infoLevel = nullptr, *infoDescription = nullptr,
                     *infoFaction = nullptr, *infoPrice = nullptr;
    // Health, damage, attack speed, critical damage: the value and the next level's gain.
    std::array<engine::ui::Text*, 4> infoValues{}, infoGains{};
    engine::ui::Button* upgradeButton = nullptr;
    engine::ui::Button* infoClose = nullptr;
    // "HeroPopUpUpgradeAvaliable" or "HeroPopUpUpgradeUnavaliable", as the popup shows it.
    std::string upgradeLook;

    // The open upgrade popup's parts.
    engine::ui::Button* upgrade = nullptr;
    std::optional<qb::Heroes> upgradeHero;
    engine::ui::Text* upgradeName = nullptr;
    std::array<engine::ui::Text*, 4> upgradeValues{}, upgradeGains{};
    int upgradeStepCounter = 0;
    float upgradeAppearing = 0;  // seconds of the opening left

private:
    engine::ui::Rect AreaOf(Tab tab) const;
    void PlaceOver(engine::ui::Element* popup, const engine::ui::Rect& area);
    void RedrawInfo();
    void TapUpgrade();
    void SwipeState();

    engine::ui::Element* layer_;
    qb::Session& session_;
    std::array<const engine::ui::Element*, 3> areas_{};
    engine::ui::Rect lastArea_{};
    bool haveLastArea_ = false;
    engine::Subscription upgraded_, upgradeClick_, closeClick_, upgradeTap_;
    Card* infoCard_ = nullptr;
    Card* upgradeCard_ = nullptr;
};

}  // namespace frontend
