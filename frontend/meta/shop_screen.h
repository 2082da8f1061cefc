// The shop screen: the row of one-time offers, the jump buttons, then the four sections (chests,
// gold, silver, gems), each item in its fixed slot with its label, what it gives and its price.
// Built once per meta scene from the shop the meta load built; a buy button goes to the shop's
// own operation, as the autoplay does. The chest popup and the offer popup, which a purchase or
// any other reward opens, are drawn over the meta screens by `ChestPopupView`.
//
// Element names a test may look for: Shop, ShopScroll, OffersRow, Offer<storeId> with
// BuyOffer<storeId>, ShopJumpChests / ShopJumpGold / ShopJumpSilver / ShopJumpGems, sections
// ShopChests / ShopGold / ShopSilver / ShopGems, ShopItem<storeId> with its Picture, Buy<storeId>
// (its Price text and PriceIcon) and its Label and Gives texts, ShopBadges (one FreeBadge<i> per
// "FREE" badge). An offer lists its contents as Gives<i> with GivesPicture<i>.
//
// A currency pack bought flies as coins from its buy button to its balance; what a chest or an
// offer gives flies from the popup that reveals it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/event.h"
#include "frontend/meta/chest_popup.h"
#include "frontend/meta/meta_screen.h"

namespace frontend {

class ShopScreen : public MetaScreen {
public:
    using MetaScreen::MetaScreen;
    ~ShopScreen() override;
    void Build(engine::ui::Element& page) override;
    void Refresh(float dt) override;

    engine::ui::ScrollView* scroll = nullptr;
    engine::ui::Element* offersRow = nullptr;
    ChestPopupView* popup() { return popup_.get(); }
    FirstRewardView* firstReward() { return firstReward_.get(); }

    // The jump buttons' scroll positions (1 the top, 0 the bottom).
    void ScrollTo(float position);

private:
    void BuildSections(engine::ui::Element* content, float top);
    void BuildOffers();
    // The shop page's width in pixels, which the items' sizes follow.
    float PageWidth();
    engine::ui::Element* root_ = nullptr;
    engine::ui::Element* content_ = nullptr;
    engine::ui::Element* badges_ = nullptr;
    int builtFor_ = -1;  // the shop build the elements show
    std::vector<engine::Subscription> subs_;
    std::map<int, engine::ui::Button*> buy_;
    void OnPurchased(int storeId);
    std::unique_ptr<ChestPopupView> popup_;
    std::unique_ptr<FirstRewardView> firstReward_;
    engine::Subscription purchased_;
};

}  // namespace frontend
