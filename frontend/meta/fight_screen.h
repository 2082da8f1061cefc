// The fight screen, in the middle of the five: who the player is (name, rating, league), the
// fights so far, the deck with its card levels and the FIGHT button, whose meaning belongs to
// whoever runs the scenes.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "engine/event.h"
#include "frontend/meta/meta_screen.h"

namespace qb {
class HeroCollectionManager;
struct HeroesCollectionData;
}  // namespace qb

namespace frontend {

// The deck in its slots' order, as the cards screen lays it out: the fight screen's cards and
// their taps follow it, so both screens list the deck alike.
std::vector<const qb::HeroesCollectionData*> DeckInSlotOrder(const qb::HeroCollectionManager& collection);

class FightScreen : public MetaScreen {
public:
    static constexpr int kDeckSlots = 5;
    using MetaScreen::MetaScreen;

    void Build(engine::ui::Element& page) override;
    void Refresh(float dt) override;

    // Pressed FIGHT; it only reacts once the meta scene has loaded the profile and no load is
    // running, since the figures shown before that are not the player's yet.
    std::function<void()> onFight;

    engine::ui::Text* playerName = nullptr;
    engine::ui::Text* ratingText = nullptr;  // "Rating 120  ·  Straw League"
    engine::ui::Text* fightCount = nullptr;
    // Above the fight button: "Checking the day…" while the fight waits for the server's time,
    // else that the last battle was counted as a loss.
    engine::ui::Text* notice = nullptr;
    std::array<engine::ui::Element*, kDeckSlots> deckCards{};
    std::array<engine::ui::Text*, kDeckSlots> deckNames{}, deckLevels{};
    std::array<engine::ui::Image*, kDeckSlots> deckPortraits{};
    engine::ui::Button* fightButton = nullptr;
    // The feedback popup (its gift dot shows while the social page's reward is unclaimed) and
    // the settings.
    engine::ui::Button* feedbackButton = nullptr;
    engine::ui::Element* feedbackGift = nullptr;
    engine::ui::Button* settingsButton = nullptr;
    std::function<void()> onSettings;

private:
    engine::Subscription fightSub_, feedbackSub_, settingsSub_;
};

}  // namespace frontend
