/*
 * Draws the chest popup and the first-win reward over the meta screens. ChestPopupView builds its
 * elements once, hidden, and then each frame's Refresh advances the session's chestPopups and
 * copies the current popup's state into them. A tap only goes to chestPopups.Tap(), so the view
 * changes nothing itself and shows the result at a later Refresh. FirstRewardView works the same
 * way from the tutorial's active step, and its button presses the tutorial's own. DescribeReward
 * and RewardPicture give the words and picture for a reward, both when it is revealed and in the
 * summary.
 */
#include "frontend/meta/chest_popup.h"

#include "frontend/meta/chest_contents.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {
// The rows are created once in the constructor and Refresh only fills or hides them, so these are
// also the most rows that can be seen. Entries past them are not drawn. The summary's panel is 520
// high and its last row is centred at 84 + 34 * 11 = 458, so raising the count means raising the
// height as well.
constexpr int kSummaryLines = 12;
constexpr int kContentLines = 11;

// The cast is valid only after the type check on its left, which has to stay first.
bool IsNewHero(const qb::IResource& r) {
    return r.ResourceType() == qb::ResourceType::cards &&
           static_cast<const qb::HeroCard&>(r).cardType == qb::CardType::newHero;
}
}  // namespace

// The meaning of Type() depends on the kind of resource: a currency for money, a chest id for a
// chest. Cards are cast to HeroCard to reach the hero and the card type. A new hero is named
// without an amount.
std::string DescribeReward(const qb::IResource& r, const qb::LootboxesManager& chests) {
    switch (r.ResourceType()) {
        case qb::ResourceType::currency:
            return Amount(r.Amount()) + " " + qb::CurrencyDisplayName(qb::CurrencyType(r.Type()));
        case qb::ResourceType::cards: {
            const auto& card = static_cast<const qb::HeroCard&>(r);
            std::string hero(qb::EnumName(card.hero));
            if (card.cardType == qb::CardType::newHero) return "New hero: " + hero;
            return Amount(card.amount) + " x " + hero + (card.amount == 1 ? " card" : " cards");
        }
        case qb::ResourceType::lootbox: {
            std::string name = chests.GetLootboxesOptions(r.Type()).name;
            return name.empty() ? "Chest" : name;
        }
    }
    // Reached only by a resource type the switch does not handle; the text is then empty.
    return {};
}

std::string RewardPicture(const qb::IResource& r, const qb::Session& session) {
    if (r.ResourceType() == qb::ResourceType::currency) {
        const auto type = qb::CurrencyType(r.Type());
        const auto view = session.resources.currencyManager.GetCurrencyOptions(type);
        // The picture depends on the amount as well as the currency. An empty result means there
        // is no pack picture to use, so the plain icon stands in.
        const std::string pack = qb::GetSpriteByAmount(view.sprite_drop, float(r.Amount()));
        return pack.empty() ? CurrencySprite(type) : AssetSprite(pack);
    }
    return RewardSprite(r);
}

ChestPopupView::ChestPopupView(qb::Session& session, UIMetaController& shell)
    : session_(session), shell_(shell) {
    // Without a popup layer the popup hangs directly under the canvas root. The root element is a
    // button stretched over everything, so a tap beside the panels counts as well.
    ui::Element* layer = shell.popupLayer ? shell.popupLayer : &shell.canvas().root();
    root = layer->Add<ui::Button>("ChestPopup");
    root->Stretch();
    root->color = ui::Color::Hex(0x000000, 0.78f);
    name_ = AddText(root, "ChestName", 32, kGold, true);
    name_->Place(0.5f, 0, 480, 48, 0, 150);
    picture_ = root->Add<ui::Image>("ChestPicture");
    picture_->Place(0.5f, 0, 200, 170, 0, 290);
    // The picture takes no taps itself, which leaves them to the button it sits on.
    picture_->raycastTarget = false;
    hint_ = AddText(root, "ChestHint", 22, kWhite);
    hint_->Place(0.5f, 1, 480, 36, 0, -150);
    remaining_ = AddText(root, "ChestRemaining", 20, kMuted);
    remaining_->Place(0.5f, 1, 480, 30, 0, -110);

    reward_ = root->Add<ui::Element>("ChestReward");
    reward_->Place(0.5f, 0.5f, 360, 260);
    reward_->color = kPanel;
    reward_->cornerRadius = 20;
    rewardPicture_ = reward_->Add<ui::Image>("RewardPicture");
    rewardPicture_->Place(0.5f, 0, 150, 130, 0, 90);
    rewardPicture_->raycastTarget = false;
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
        const float y = 84 + 34 * float(i);
        auto* picture = summary_->Add<ui::Image>("SummaryPicture" + std::to_string(i));
        picture->Place(0.5f, 0, 30, 30, -170, y);
        picture->raycastTarget = false;
        linePictures_.push_back(picture);
        auto* line = AddText(summary_, "SummaryLine" + std::to_string(i), 19, kWhite);
        line->Place(0.5f, 0, 320, 30, 15, y);
        lines_.push_back(line);
    }
    // What the closed chest can give, with the chances.
    contents_ = root->Add<ui::Element>("ChestContents");
    // The height follows the row count: 40 + 26 * 11 = 326. The vertical position is the panel's
    // centre, 400 + 20 + 143 = 563, so the top edge is at 563 - 163 = 400 and stays there if
    // kContentLines changes.
    contents_->Place(0.5f, 0, 460, 40 + 26 * float(kContentLines), 0, 400 + 20 + 13 * float(kContentLines));
    contents_->color = kPanel;
    contents_->cornerRadius = 14;
    opensAs_ = AddText(contents_, "ContentsOpensAs", 16, kMuted, true);
    opensAs_->Place(0.5f, 0, 430, 24, 0, 18);
    // The three vectors are filled in step: index i in each belongs to the same row. Refresh
    // relies on this when it loops by the size of one of them.
    for (int i = 0; i < kContentLines; ++i) {
        const float y = 44 + 26 * float(i);
        auto* picture = contents_->Add<ui::Image>("ContentPicture" + std::to_string(i));
        picture->raycastTarget = false;
        contentPictures_.push_back(picture);
        auto* text = AddText(contents_, "ContentLine" + std::to_string(i), 16, kWhite);
        text->align = ui::TextAlign::Left;
        contentTexts_.push_back(text);
        auto* chance = AddText(contents_, "ContentChance" + std::to_string(i), 16, kGold, true);
        chance->align = ui::TextAlign::Right;
        chance->Place(1, 0, 80, 24, -52, y);
        contentChances_.push_back(chance);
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
    // Repeated on each frame that shows a popup, so it stays in front of siblings added or raised
    // since.
    root->SetAsLastSibling();
    const auto& chests = session_.resources.lootboxesManager;
    name_->text = p->isOffer ? "Offer" : p->lootboxSetting.name;
    const bool closedChest = !p->opened;
    picture_->SetActive(!p->isOffer && (closedChest || !p->showingSummary));
    const std::string& chestPicture =
        closedChest ? p->lootboxSetting.closedSprite : p->lootboxSetting.openedSprite;
    picture_->sprite =
        chestPicture.empty() ? "lootbox:" + std::to_string(p->lootboxSetting.id) : AssetSprite(chestPicture);
    // After the last reward the next tap shows them all: no "next reward", no "0 more".
    const int left = p->cards - p->currentStep;
    hint_->text = closedChest         ? "Tap to open"
                  : p->showingSummary ? "Tap to close"
                  : left > 0          ? "Tap for the next reward"
                                      : "Tap to see all rewards";
    contents_->SetActive(closedChest && !p->isOffer);
    if (closedChest && !p->isOffer) {
        // Worked out again on each frame while the chest is closed, so the odds follow the
        // collection as it stands.
        const auto contents = DescribeChestContents(chests, &session_.collection, p->lootboxSetting.id);
        opensAs_->text = contents.opensAs.empty() ? "Inside, by chance" : contents.opensAs;
        for (size_t i = 0; i < contentTexts_.size(); ++i) {
            const bool used = i < contents.lines.size();
            contentTexts_[i]->SetActive(used);
            contentChances_[i]->SetActive(used);
            contentPictures_[i]->SetActive(used);
            if (!used) continue;
            const auto& line = contents.lines[i];
            // A heading at the left, what it holds indented under it.
            const float indent = line.heading ? 0 : 26, y = 44 + 26 * float(i);
            contentPictures_[i]->Place(0, 0, 22, 22, 26 + indent, y);
            contentPictures_[i]->sprite = line.sprite;
            // The horizontal position is the text's centre, so the indent changes the width too. A
            // heading is 300 wide around 196, from 46 to 346; an indented line is 274 wide around
            // 209, from 72 to 346. Both end at the same place, clear of the chance column.
            contentTexts_[i]->Place(0, 0, 300 - indent, 24, 46 + indent + (300 - indent) / 2, y);
            contentTexts_[i]->text = line.text;
            contentTexts_[i]->bold = line.heading;
            contentChances_[i]->text = ChanceText(line.percent);
        }
    }
    remaining_->text = p->opened && !p->isOffer && !p->showingSummary && left > 0
                           ? std::to_string(left) + " more"
                           : std::string();
    // A negative shownEntry means no reward is on show. Otherwise it is used directly as an index
    // into boxDrop.
    const bool showReward = p->shownEntry >= 0 && !p->showingSummary;
    reward_->SetActive(showReward);
    if (showReward) {
        const auto& item = *p->boxDrop[size_t(p->shownEntry)];
        rewardText_->text = DescribeReward(item, chests);
        rewardPicture_->sprite = RewardPicture(item, session_);
        rewardNew_->SetActive(IsNewHero(item));
        // A currency flies to its balance once, from its picture, when it is revealed.
        if (coinsPopup_ != popups.opened || coinsFor_ != p->shownEntry) {
            coinsPopup_ = popups.opened;
            coinsFor_ = p->shownEntry;
            if (item.ResourceType() == qb::ResourceType::currency && item.Amount() > 0) {
                // The reward panel may have become active only a few lines above, so the layout is
                // brought up to date before the picture's rectangle is read. Otherwise the coins
                // could start from an old place.
                shell_.canvas().Layout();
                shell_.SpawnCurrencyAnimation(qb::CurrencyType(item.Type()), rewardPicture_->rect().Center(),
                                              true, int(item.Amount()));
            }
        }
    }
    summary_->SetActive(p->showingSummary);
    if (p->showingSummary)
        for (size_t i = 0; i < lines_.size(); ++i) {
            const bool used = i < p->rewardsList.size();
            lines_[i]->SetActive(used);
            linePictures_[i]->SetActive(used);
            if (!used) continue;
            // The summary follows the order of rewardsList, whose entries point back into boxDrop
            // by index. The two lists need not run in the same order.
            const auto& item = *p->boxDrop[size_t(p->rewardsList[i].entry)];
            lines_[i]->text = DescribeReward(item, chests);
            linePictures_[i]->sprite = RewardPicture(item, session_);
        }
}

FirstRewardView::FirstRewardView(qb::Session& session, UIMetaController& shell) : session_(session) {
    ui::Element* layer = shell.popupLayer ? shell.popupLayer : &shell.canvas().root();
    root = layer->Add<ui::Element>("FirstReward");
    root->Place(0.5f, 0.5f, 400, 380, 0, 40);
    root->color = kPanel;
    root->cornerRadius = 20;
    root->raycastTarget = true;
    auto* title = AddText(root, "FirstRewardTitle", 26, kGold, true);
    title->Place(0.5f, 0, 360, 40, 0, 36);
    title->text = "Your first victory!";
    picture_ = root->Add<ui::Image>("FirstRewardPicture");
    picture_->Place(0.5f, 0, 170, 150, 0, 150);
    picture_->raycastTarget = false;
    name_ = AddText(root, "FirstRewardName", 22, kWhite, true);
    name_->Place(0.5f, 0, 360, 34, 0, 250);
    get = AddButton(root, "GetReward", "GET", kGreen, 24);
    get->Place(0.5f, 1, 200, 64, 0, -52);
    // The guide's scene button: the same press as the autoplay's, under the same lock.
    tap_ = get->onClick.Subscribe([this] {
        // The lookup may find no such button, and the tap then does nothing. The reward itself is
        // left to the tutorial's button.
        if (auto* b = session_.tutorial.FindButton("GetReward")) b->Press();
    });
    root->SetActive(false);
}

void FirstRewardView::Refresh() {
    const auto& t = session_.tutorial;
    // All three conditions are checked afresh each frame, so the panel disappears by itself when
    // the step moves on. No tap handler has to hide it.
    const bool shown =
        !t.isTutorialFinished && t.activeStep() == qb::StepId::getReward && session_.meta.loadFinished;
    if (root->activeSelf() != shown) root->SetActive(shown);
    // Taps are open again each frame; the tutorial's view then locks it when its step holds it.
    get->interactable = true;
    if (!shown) return;
    root->SetAsLastSibling();
    const auto* table = session_.resources.lootboxesManager.lootboxesOptions;
    // Without a chest table the id falls back to 0. The same id is used for the settings and for
    // the fallback picture name.
    const int id = table ? table->tutorialLootboxId : 0;
    const qb::LootboxSettings box = session_.resources.lootboxesManager.GetLootboxesOptions(id);
    picture_->sprite =
        box.closedSprite.empty() ? "lootbox:" + std::to_string(id) : AssetSprite(box.closedSprite);
    name_->text = box.name;
}

}  // namespace frontend
