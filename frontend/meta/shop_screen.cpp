#include "frontend/meta/shop_screen.h"

#include <algorithm>

#include "frontend/meta/chest_contents.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;
using qb::CurrencyType;

namespace {

constexpr float kSectionTitle = 40;
constexpr float kRowHeight = 170;
constexpr float kOffersHeight = 190;
constexpr float kBadgeStrip = 32, kBadgeWidth = 110, kBadgeHeight = 24;
constexpr float kJumpHeight = 56;
constexpr float kPriceIcon = 22;
// The room a text or a button leaves to its box's edges.
constexpr float kInset = 6;

const char* kSectionNames[] = {"ShopChests", "ShopGold", "ShopSilver", "ShopGems"};
const char* kSectionTitles[] = {"Chests", "Gold", "Silver", "Gems"};

std::string PriceText(int price, CurrencyType currency) {
    return qb::GetPriceAsText(price) + " " + qb::CurrencyDisplayName(currency);
}

ui::Color CurrencyColour(CurrencyType c) {
    switch (c) {
        case CurrencyType::currency_hard:
            return ui::Color::Hex(0x4fb3d9);
        case CurrencyType::currency_soft_core:
            return ui::Color::Hex(0xc9a227);
        case CurrencyType::currency_soft_buildings:
            return ui::Color::Hex(0x9aa5b8);
        default:
            return kGrey;
    }
}

// A slot's share of its row: its items, each as wide as its type says (a big slot's item is
// twice a small one's). An empty slot keeps the room of one item.
float SlotWeight(const qb::Slot& slot) {
    const float perItem = slot.type == qb::SlotType::big ? 2.0f : 1.0f;
    return perItem * float(std::max<size_t>(1, slot.items.size()));
}

}  // namespace

ShopScreen::~ShopScreen() = default;

float ShopScreen::PageWidth() {
    Shell().canvas().Layout();
    const float w = root_ ? root_->rect().w : 0;
    return w > 0 ? w : Shell().canvas().width();
}

void ShopScreen::Build(ui::Element& page) {
    root_ = page.Add<ui::Element>("Shop");
    root_->Stretch();
    // The badges' strip along the top; the shop's page starts below it while a badge shows, so a
    // badge never covers an offer or an item.
    badges_ = root_->Add<ui::Element>("ShopBadges");
    badges_->anchorMin = {0, 0};
    badges_->anchorMax = {1, 0};
    badges_->offsetMin = {0, 0};
    badges_->offsetMax = {0, kBadgeStrip};
    purchased_ = session().shop.OnPurchased.Subscribe([this](int storeId) { OnPurchased(storeId); });
}

void ShopScreen::OnPurchased(int storeId) {
    // A currency pack flies from its buy button; a chest's or an offer's currencies fly from
    // their popup when it reveals them.
    const auto* item = session().shop.FindItem(storeId);
    if (!item || item->options.type != qb::ResourceType::currency || item->options.amount <= 0) return;
    auto it = buy_.find(storeId);
    if (it == buy_.end()) return;
    Shell().canvas().Layout();
    Shell().SpawnCurrencyAnimation(CurrencyType(item->options.id), it->second->rect().Center(), true,
                                   item->options.amount);
}

namespace {
// The price's currency icon at the left of a buy button, the price beside it: the icon names
// the currency, so the text is the number alone.
void AddPriceIcon(ui::Button* buy, const qb::Session& s, int price, CurrencyType currency) {
    const auto view = s.resources.currencyManager.GetCurrencyOptions(currency);
    if (view.sprite_price.empty()) return;
    auto* icon = buy->Add<ui::Image>("PriceIcon");
    icon->Place(0, 0.5f, kPriceIcon, kPriceIcon, 6 + kPriceIcon * 0.5f, 0);
    icon->raycastTarget = false;
    icon->sprite = AssetSprite(view.sprite_price);
    // The price text moves over to make room, and keeps clear of the button's right edge.
    for (const char* name : {"Label", "Price"})
        if (auto* text = dynamic_cast<ui::Text*>(buy->FindChild(name))) {
            text->offsetMin.x = 8 + kPriceIcon;
            text->offsetMax.x = -4;
            text->text = qb::GetPriceAsText(price);
        }
}

// A box centred across its parent, as wide as `width` but never wider than `room`.
void PlaceAcross(ui::Element* e, float room, float width, float ay, float h, float dy) {
    e->Place(0.5f, ay, std::max(0.0f, std::min(width, room)), h, 0, dy);
}
}  // namespace

void ShopScreen::ScrollTo(float position) {
    if (!scroll || !content_) return;
    float h = content_->offsetMax.y - content_->offsetMin.y;
    float v = scroll->rect().h;
    scroll->SetScroll({0, (1 - position) * std::max(0.0f, h - v)});
}

void ShopScreen::BuildOffers() {
    auto& shop = session().shop;
    offersRow = content_->Add<ui::Element>("OffersRow");
    offersRow->anchorMin = {0, 0};
    offersRow->anchorMax = {1, 0};
    offersRow->offsetMin = {10, 8};
    offersRow->offsetMax = {-10, 8 + kOffersHeight - 12};
    const int n = int(shop.offers.size());
    const float boxW = n > 0 ? (PageWidth() - 20) / float(n) - 8 : 0;
    for (int i = 0; i < n; ++i) {
        const auto& offer = shop.offers[size_t(i)];
        const int id = offer.options.StoreId;
        auto* box = offersRow->Add<ui::Element>("Offer" + std::to_string(id));
        box->anchorMin = {float(i) / float(n), 0};
        box->anchorMax = {float(i + 1) / float(n), 1};
        box->offsetMin = {4, 0};
        box->offsetMax = {-4, 0};
        box->color = ui::Color::Hex(0x5a3d7a);
        box->cornerRadius = 14;
        auto* title = AddText(box, "Label", 17, kGold, true);
        PlaceAcross(title, boxW - 2 * kInset, 200, 0, 26, 18);
        title->text = offer.options.Label;
        // One line per content, its picture at the left edge and its text in the rest; the
        // lines stop above the buy button.
        const float buyTop = kOffersHeight - 12 - 48;
        float y = 46;
        int line = 0;
        for (const auto& r : offer.ResourcesList) {
            if (y + 11 > buyTop) break;
            auto* picture = box->Add<ui::Image>("GivesPicture" + std::to_string(line));
            picture->Place(0, 0, 20, 20, kInset + 10, y);
            picture->raycastTarget = false;
            picture->sprite = RewardPicture(*r, session());
            auto* t = AddText(box, "Gives" + std::to_string(line++), 13, kWhite);
            t->anchorMin = {0, 0};
            t->anchorMax = {1, 0};
            t->offsetMin = {kInset + 24, y - 10};
            t->offsetMax = {-kInset, y + 10};
            t->text = DescribeReward(*r, session().resources.lootboxesManager);
            y += 22;
        }
        auto* buy = AddButton(box, "BuyOffer" + std::to_string(id),
                              PriceText(offer.options.Price, offer.options.PriceCurrencyType), kGreen, 16);
        PlaceAcross(buy, boxW - 2 * kInset, 150, 1, 40, -28);
        AddPriceIcon(buy, session(), offer.options.Price, offer.options.PriceCurrencyType);
        buy_[id] = buy;
        subs_.push_back(buy->onClick.Subscribe([this, id] { session().shop.BuyItem(id); }));
    }
    offersRow->SetActive(shop.offersRowVisible);
}

void ShopScreen::BuildSections(ui::Element* content, float top) {
    auto& shop = session().shop;
    auto* jumps = content->Add<ui::Element>("ShopJumps");
    jumps->anchorMin = {0, 0};
    jumps->anchorMax = {1, 0};
    jumps->offsetMin = {10, top};
    jumps->offsetMax = {-10, top + kJumpHeight - 10};
    const char* jumpNames[] = {"ShopJumpChests", "ShopJumpGold", "ShopJumpSilver", "ShopJumpGems"};
    const float jumpTo[] = {qb::ShopScroll::kChests, qb::ShopScroll::kGold, qb::ShopScroll::kSilver,
                            qb::ShopScroll::kGems};
    for (int i = 0; i < 4; ++i) {
        auto* b = AddButton(jumps, jumpNames[i], kSectionTitles[i], kPanelLight, 16);
        b->anchorMin = {float(i) / 4, 0};
        b->anchorMax = {float(i + 1) / 4, 1};
        b->offsetMin = {3, 0};
        b->offsetMax = {-3, 0};
        float to = jumpTo[i];
        subs_.push_back(b->onClick.Subscribe([this, to] { ScrollTo(to); }));
    }
    top += kJumpHeight;

    const std::vector<qb::Slot>* sections[] = {&shop.slotManager.lootBoxSection,
                                               &shop.slotManager.goldSection, &shop.slotManager.silverSection,
                                               &shop.slotManager.gemsSection};
    for (int s = 0; s < 4; ++s) {
        auto* title = AddText(content, std::string(kSectionNames[s]) + "Title", 22, kWhite, true);
        title->anchorMin = {0, 0};
        title->anchorMax = {1, 0};
        title->offsetMin = {16, top};
        title->offsetMax = {-16, top + kSectionTitle};
        title->align = ui::TextAlign::Left;
        title->text = kSectionTitles[s];
        top += kSectionTitle;
        auto* row = content->Add<ui::Element>(kSectionNames[s]);
        row->anchorMin = {0, 0};
        row->anchorMax = {1, 0};
        row->offsetMin = {10, top};
        row->offsetMax = {-10, top + kRowHeight - 10};
        top += kRowHeight;
        // Slots share the row by what they hold: an item of a big slot is twice as wide as one
        // of a small slot, so a small slot of two items is as wide as a big one.
        const auto& slots = *sections[s];
        float total = 0;
        for (const auto& slot : slots) total += SlotWeight(slot);
        float at = 0;
        for (size_t k = 0; k < slots.size(); ++k) {
            const auto& slot = slots[k];
            const float w = SlotWeight(slot);
            auto* place = row->Add<ui::Element>("Slot" + std::to_string(k));
            place->anchorMin = {at / total, 0};
            place->anchorMax = {(at + w) / total, 1};
            at += w;
            const int items = int(slot.items.size());
            // What an item's texts and button have across, inside the box's margins.
            const float room =
                total > 0 && items > 0 ? (PageWidth() - 20) * w / total / float(items) - 6 - 2 * kInset : 0;
            for (int i = 0; i < items; ++i) {
                const auto& item = shop.shopItems[size_t(slot.items[size_t(i)])];
                const int id = item.options.storeId;
                auto* box = place->Add<ui::Element>("ShopItem" + std::to_string(id));
                box->anchorMin = {float(i) / float(items), 0};
                box->anchorMax = {float(i + 1) / float(items), 1};
                box->offsetMin = {3, 0};
                box->offsetMax = {-3, 0};
                box->color = slot.type == qb::SlotType::big ? kPanelLight : kPanel;
                box->cornerRadius = 12;
                auto* label = AddText(box, "Label", 15, kWhite, true);
                PlaceAcross(label, room, 200, 0, 28, 18);
                label->text = item.options.label;
                auto* picture = box->Add<ui::Image>("Picture");
                picture->Place(0.5f, 0, 60, 52, 0, 64);
                picture->raycastTarget = false;
                picture->sprite = item.picture.empty() ? std::string() : AssetSprite(item.picture);
                auto* gives = AddText(box, "Gives", 14,
                                      item.options.type == qb::ResourceType::lootbox
                                          ? kGold
                                          : CurrencyColour(CurrencyType(item.options.id)));
                PlaceAcross(gives, room, 200, 1, 20, -58);
                if (item.options.type == qb::ResourceType::lootbox) {
                    // What the chest gives at its best, from its table against this collection.
                    const std::string brief = DescribeChestContents(session().resources.lootboxesManager,
                                                                    &session().collection, item.options.id)
                                                  .brief;
                    gives->text = brief.empty() ? "Chest" : brief;
                } else {
                    gives->text = Amount(item.options.amount) + " " +
                                  qb::CurrencyDisplayName(CurrencyType(item.options.id));
                }
                auto* buy =
                    AddButton(box, "Buy" + std::to_string(id),
                              PriceText(item.options.price, item.options.priceCurrencyType), kGreen, 15);
                PlaceAcross(buy, room, 150, 1, 36, -26);
                auto* price = buy->FindChild("Label");
                if (price) price->name = "Price";
                AddPriceIcon(buy, session(), item.options.price, item.options.priceCurrencyType);
                buy_[id] = buy;
                subs_.push_back(buy->onClick.Subscribe([this, id] { session().shop.BuyItem(id); }));
            }
        }
    }
    content->offsetMax.y = top + 20;
}

void ShopScreen::Refresh(float dt) {
    auto& s = session();
    SetChestPictures(s.resources.lootboxesManager.lootboxesOptions);
    // The popup goes to the shell's popup layer, which exists once every screen is built.
    if (!popup_ && Shell().popupLayer) {
        popup_ = std::make_unique<ChestPopupView>(s, Shell());
        firstReward_ = std::make_unique<FirstRewardView>(s, Shell());
    }
    if (firstReward_) firstReward_->Refresh();
    if (popup_) popup_->Refresh(dt);
    if (!root_) return;
    if (builtFor_ != s.shop.builds) {
        // The meta load built the shop again: its items and offers are drawn anew.
        subs_.clear();
        buy_.clear();
        if (scroll) scroll->Destroy();
        scroll = root_->Add<ui::ScrollView>("ShopScroll");
        scroll->Stretch();
        badges_->SetAsLastSibling();
        content_ = scroll->content();
        builtFor_ = s.shop.builds;
        BuildOffers();
        BuildSections(content_, s.shop.offersRowVisible ? kOffersHeight : 0);
    }
    // Offers bought since: gone at once.
    if (offersRow) {
        for (size_t i = 0; i < offersRow->ChildCount(); ++i) {
            auto* box = offersRow->Child(i);
            int id = std::atoi(box->name.c_str() + 5);
            box->SetActive(s.shop.FindOffer(id) != nullptr);
        }
        offersRow->SetActive(s.shop.offersRowVisible);
    }
    for (auto& [id, button] : buy_) {
        const auto* item = s.shop.FindItem(id);
        const auto* offer = item ? nullptr : s.shop.FindOffer(id);
        if (!item && !offer) continue;
        const int64_t price = item ? item->options.price : offer->options.Price;
        CurrencyType currency = item ? item->options.priceCurrencyType : offer->options.PriceCurrencyType;
        button->color = s.resources.Get(currency) >= price ? kGreen : kGrey;
    }
    // The "FREE" badges other screens raise.
    const auto& shown = s.shop.notifications.badges();
    size_t i = 0;
    for (const auto& [text, order] : shown) {
        std::string name = "FreeBadge" + std::to_string(i);
        auto* badge = static_cast<ui::Text*>(badges_->FindChild(name));
        if (!badge) {
            badge = AddText(badges_, name, 16, ui::Color::Hex(0x2b2b2b), true);
            badge->color = kGold;
            badge->cornerRadius = 10;
            // From the right edge leftwards, one beside the other.
            const float right = 10 + (kBadgeWidth + 8) * float(i);
            badge->anchorMin = badge->anchorMax = {1, 0.5f};
            badge->offsetMin = {-right - kBadgeWidth, -kBadgeHeight / 2};
            badge->offsetMax = {-right, kBadgeHeight / 2};
        }
        badge->text = text;
        badge->SetActive(true);
        ++i;
        (void)order;
    }
    for (size_t k = i; k < badges_->ChildCount(); ++k) {
        auto* child = badges_->Child(k);
        if (child->name.rfind("FreeBadge", 0) == 0) child->SetActive(false);
    }
    if (scroll) scroll->offsetMin.y = i > 0 ? kBadgeStrip : 0;
}

}  // namespace frontend
