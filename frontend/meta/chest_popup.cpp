#include "frontend/meta/chest_popup.h"

#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {
constexpr int kSummaryLines = 12;

ui::Color RewardColour(const qb::IResource& r) {
    if (r.ResourceType() == qb::ResourceType::currency) {
        switch (qb::CurrencyType(r.Type())) {
            case qb::CurrencyType::currency_hard:
                return ui::Color::Hex(0x4fb3d9);
            case qb::CurrencyType::currency_soft_core:
                return ui::Color::Hex(0xc9a227);
            default:
                return ui::Color::Hex(0x9aa5b8);
        }
    }
    if (r.ResourceType() == qb::ResourceType::lootbox) return ui::Color::Hex(0x8a5a2b);
    return ui::Color::Hex(0x4c6bb3);
}
}  // namespace

std::string DescribeReward(const qb::IResource& r, const qb::LootboxesManager& chests) {
    switch (r.ResourceType()) {
        case qb::ResourceType::currency:
            return Amount(r.Amount()) + " " + qb::CurrencyDisplayName(qb::CurrencyType(r.Type()));
        case qb::ResourceType::cards: {
            const auto& card = static_cast<const qb::HeroCard&>(r);
            std::string hero(qb::EnumName(card.hero));
            if (card.cardType == qb::CardType::newHero) return "New hero: " + hero;
            return Amount(card.amount) + " x " + hero + " cards";
        }
        case qb::ResourceType::lootbox: {
            std::string name = chests.GetLootboxesOptions(r.Type()).name;
            return name.empty() ? "Chest" : name;
        }
    }
    return {};
}

ChestPopupView::ChestPopupView(qb::Session& session, UIMetaController& shell)
    : session_(session), shell_(shell) {
    ui::Element* layer = shell.popupLayer ? shell.popupLayer : &shell.canvas().root();
    root = layer->Add<ui::Button>("ChestPopup");
    root->Stretch();
    root->color = ui::Color::Hex(0x000000, 0.78f);
    name_ = AddText(root, "ChestName", 32, kGold, true);
    name_->Place(0.5f, 0, 480, 48, 0, 150);
    picture_ = root->Add<ui::Element>("ChestPicture");
    picture_->Place(0.5f, 0, 200, 150, 0, 290);
    picture_->color = ui::Color::Hex(0x8a5a2b);
    picture_->cornerRadius = 18;
    hint_ = AddText(root, "ChestHint", 22, kWhite);
    hint_->Place(0.5f, 1, 480, 36, 0, -150);
    remaining_ = AddText(root, "ChestRemaining", 20, kMuted);
    remaining_->Place(0.5f, 1, 480, 30, 0, -110);

    reward_ = root->Add<ui::Element>("ChestReward");
    reward_->Place(0.5f, 0.5f, 360, 260);
    reward_->color = kPanel;
    reward_->cornerRadius = 20;
    rewardPicture_ = reward_->Add<ui::Element>("RewardPicture");
    rewardPicture_->Place(0.5f, 0, 140, 120, 0, 80);
    rewardPicture_->cornerRadius = 16;
    rewardText_ = AddText(reward_, "RewardText", 24, kWhite, true);
    rewardText_->Place(0.5f, 1, 340, 40, 0, -50);
    rewardNew_ = AddText(reward_, "RewardNew", 22, ui::Color::Hex(0x2b2b2b), true);
    rewardNew_->Place(1, 0, 90, 34, -50, 22);
    rewardNew_->color = kGold;
    rewardNew_->cornerRadius = 12;
    rewardNew_->text = "NEW";

    summary_ = root->Add<ui::Element>("ChestSummary");
    summary_->Place(0.5f, 0.5f, 420, 520);
    summary_->color = kPanel;
    summary_->cornerRadius = 20;
    auto* title = AddText(summary_, "SummaryTitle", 28, kGold, true);
    title->Place(0.5f, 0, 380, 44, 0, 36);
    title->text = "You got";
    for (int i = 0; i < kSummaryLines; ++i) {
        auto* line = AddText(summary_, "SummaryLine" + std::to_string(i), 19, kWhite);
        line->Place(0.5f, 0, 380, 30, 0, 84 + 34 * float(i));
        lines_.push_back(line);
    }
    root->SetActive(false);
    tap_ = root->onClick.Subscribe([this] { session_.chestPopups.Tap(); });
    // Swipes stay off by themselves while an element of the popup layer is shown.
}

ChestPopupView::~ChestPopupView() = default;

void ChestPopupView::Refresh(float dt) {
    auto& popups = session_.chestPopups;
    // Popups show only while the meta scene holds the profile.
    if (session_.meta.loadFinished) popups.Update(dt);
    const qb::BoxPopUp* p = session_.meta.loadFinished ? popups.current() : nullptr;
    root->SetActive(p != nullptr);
    if (!p) return;
    root->SetAsLastSibling();
    const auto& chests = session_.resources.lootboxesManager;
    name_->text = p->isOffer ? "Offer" : p->lootboxSetting.name;
    const bool closedChest = !p->opened;
    picture_->SetActive(!p->isOffer && (closedChest || !p->showingSummary));
    picture_->color = closedChest ? ui::Color::Hex(0x8a5a2b) : ui::Color::Hex(0xc9a227);
    hint_->text = closedChest         ? "Tap to open"
                  : p->showingSummary ? "Tap to close"
                                      : "Tap for the next reward";
    remaining_->text = p->opened && !p->isOffer && !p->showingSummary
                           ? std::to_string(p->cards - p->currentStep) + " more"
                           : std::string();
    const bool showReward = p->shownEntry >= 0 && !p->showingSummary;
    reward_->SetActive(showReward);
    if (showReward) {
        const auto& item = *p->boxDrop[size_t(p->shownEntry)];
        rewardText_->text = DescribeReward(item, chests);
        rewardPicture_->color = RewardColour(item);
        rewardNew_->SetActive(item.ResourceType() == qb::ResourceType::cards &&
                              static_cast<const qb::HeroCard&>(item).cardType == qb::CardType::newHero);
    }
    summary_->SetActive(p->showingSummary);
    if (p->showingSummary)
        for (size_t i = 0; i < lines_.size(); ++i) {
            const bool used = i < p->rewardsList.size();
            lines_[i]->SetActive(used);
            if (used) lines_[i]->text = DescribeReward(*p->boxDrop[size_t(p->rewardsList[i].entry)], chests);
        }
}

}  // namespace frontend
